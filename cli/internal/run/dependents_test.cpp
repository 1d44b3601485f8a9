#include "cli/internal/run/dependents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/internal/log/log.h"
#include "cli/internal/run/run_testing.h"
#include "support/fs/fs.h"
#include "support/process/process.h"

namespace dependents_test {

namespace run = cli::run;
namespace stdfs = std::filesystem;
using cli::run::testing::ReadText;

// A project with a source "api" (with an output) and dependents; child runs go to a script
// that records its working directory and arguments.
class Dependents : public cli::run::testing::Project {
 protected:
  void SetUp() override {
    Project::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Write("api.yaml", "openapi: 3.0.3\ninfo:\n  title: A\n  version: 1.0.0\npaths: {}\n");
    record_ = dir_ + "/record.txt";
    // As a clone command it also makes the directory it is given last.
    // One line per call: the directory, then each argument in angle brackets.
    Write("bin/recorder", "#!/bin/sh\n{ printf '%s' \"$(pwd)\"; for a; do printf ' <%s>' \"$a\"; done; echo; } >> " +
                              record_ + "\nfor a; do last=$a; done\ncase \"$last\" in */deps/*) mkdir -p \"$last\";; esac\n");
    stdfs::permissions(dir_ + "/bin/recorder", stdfs::perms::owner_all);
    saved_ = run::GetDependentHooks();
    run::SetDependentHooks({.Confirm = [this](const std::string& q, bool) {
                              questions_.push_back(q);
                              bool a = answers_.empty() ? false : answers_.front();
                              if (!answers_.empty()) answers_.erase(answers_.begin());
                              return a;
                            },
                            .Executable = dir_ + "/bin/recorder"});
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    run::SetDependentHooks(saved_);
    Project::TearDown();
  }
  void Workflow(const std::string& dependents) {
    Write(".vantorel/workflow.yaml",
          "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: api.yaml\n    output: out/api.yaml\n"
          "  bare:\n    inputs:\n      - location: api.yaml\ntargets: {}\ndependents:\n" +
              dependents);
  }
  std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  support::Context C() {
    return cli::log::WithLogger(support::Context(), cli::log::New().WithWriter([this](std::string_view t) { log_ += t; }));
  }

  std::string record_;
  std::string log_;
  std::vector<bool> answers_;
  std::vector<std::string> questions_;
  run::DependentHooks saved_;
};

TEST_F(Dependents, RefusedArguments) {
  Workflow("  one:\n    location: ../one\n");
  const struct {
    std::string source;
    std::vector<std::string> flags;
    std::string want;
  } cases[] = {
      {"api", {"--dependent=x"}, "dependent flag must be removed"},
      {"api", {"--skip-compile", "--source=other"}, "source flag must be removed"},
      {"api", {"--source"}, "source flag must be removed"},
      {"", {}, "source must be specified"},
      // A value that merely holds the word is no such flag.
      {"bare", {"--repo=https://x/source", "--set-version=dependent"}, "source bare must have an output location specified"},
      {"nope", {}, "source nope must have an output location specified"},
  };
  for (const auto& c : cases) {
    support::Error err = run::RunDependent(C(), c.source, "all", c.flags);
    ASSERT_TRUE(err) << c.want;
    EXPECT_EQ(err.Message(), c.want);
  }
  EXPECT_FALSE(stdfs::exists(record_)) << "nothing was built";
  EXPECT_EQ(run::RunDependent(C(), "api", "two", {}).Message(), "dependent two not found");
}

TEST_F(Dependents, AllDependentsRunInTheirDirectoriesWithTheSourceOutput) {
  Workflow("  d1:\n    location: deps/d1\n  d2:\n    location: deps/d2\n  d3:\n    location: deps/d3\n");
  for (const char* d : {"deps/d1", "deps/d2", "deps/d3"}) stdfs::create_directories(dir_ + "/" + d);
  // A value with blanks stays one argument; the shown line masks a URL's secrets.
  ASSERT_FALSE(run::RunDependent(C(), "api", "all",
                                 {"--skip-compile", "--set-version=1.0 beta", "--repo=https://u:tok3n@example.com/r"}));
  const std::string out = dir_ + "/out/api.yaml";
  const std::string rest = " <--skip-compile> <--set-version=1.0 beta> <--repo=https://u:tok3n@example.com/r>";
  EXPECT_EQ(Lines(record_), (std::vector<std::string>{
                                dir_ + " <run> <--source=api>",
                                dir_ + "/deps/d1 <run> <--source-location=" + out + ">" + rest,
                                dir_ + "/deps/d2 <run> <--source-location=" + out + ">" + rest,
                                dir_ + "/deps/d3 <run> <--source-location=" + out + ">" + rest,
                            }));
  EXPECT_EQ(log_.find("tok3n"), std::string::npos) << log_;
  EXPECT_NE(log_.find("'--set-version=1.0 beta' --repo=https://REDACTED@example.com/r"), std::string::npos) << log_;
}

TEST_F(Dependents, MissingDirectories) {
  Workflow("  plain:\n    location: deps/plain\n  cloned:\n    location: deps/cloned\n    cloneCommand: " + dir_ +
           "/bin/recorder a;b $(touch " + dir_ + "/pwned)\n");
  // No clone command: skipped with a line.
  ASSERT_FALSE(run::RunDependent(C(), "api", "plain", {}));
  EXPECT_NE(log_.find("Location " + dir_ + "/deps/plain does not exist and no clone command specified for dependent plain"),
            std::string::npos)
      << log_;

  // Declined, then the local file accepted.
  answers_ = {false, true};
  support::Error err = run::RunDependent(C(), "api", "cloned", {});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "failed to process dependent cloned: location " + dir_ +
                               "/deps/cloned does not exist and user declined to clone");
  ASSERT_EQ(questions_.size(), 2u);
  EXPECT_EQ(questions_[0], "Would you like to clone the repository to " + dir_ + "/deps/cloned?");
  const std::string local = ReadText(dir_ + "/.vantorel/workflow.local.yaml");
  EXPECT_EQ(local.rfind("# Local Workflow Configuration Override File\n# \n", 0), 0u) << local;
  EXPECT_NE(local.find("# vantorelVersion: \"1.234.0\"\n\n# workflowVersion: 1.0.0\n# sources:\n#   api:\n"),
            std::string::npos)
      << local;
  // The exact command line was shown before the question.
  EXPECT_NE(log_.find("The clone command to run: " + dir_ + "/bin/recorder 'a;b' '$(touch' '" + dir_ + "/pwned)' " + dir_ +
                      "/deps/cloned"),
            std::string::npos)
      << log_;

  // A second offer of the local file never overwrites it.
  EXPECT_EQ(run::CreateWorkflowLocalFile(dir_).Message(),
            "workflow.local.yaml already exists at " + dir_ + "/.vantorel/workflow.local.yaml");
  EXPECT_EQ(ReadText(dir_ + "/.vantorel/workflow.local.yaml"), local);

  // Accepted: the words reach the program as they are, no shell runs them.
  answers_ = {true};
  ASSERT_FALSE(run::RunDependent(C(), "api", "cloned", {}));
  const auto lines = Lines(record_);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      dir_ + " <a;b> <$(touch> <" + dir_ + "/pwned)> <" + dir_ + "/deps/cloned>"),
            lines.end());
  EXPECT_FALSE(stdfs::exists(dir_ + "/pwned"));
}

TEST_F(Dependents, OffATerminalEveryAnswerIsNo) {
  run::SetDependentHooks({.Confirm = nullptr, .Executable = dir_ + "/bin/recorder"});
  Workflow("  cloned:\n    location: deps/cloned\n    cloneCommand: git clone\n");
  support::Error err = run::RunDependent(C(), "api", "cloned", {});
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("user declined to clone"), std::string::npos);
  EXPECT_FALSE(stdfs::exists(dir_ + "/.vantorel/workflow.local.yaml"));
  EXPECT_FALSE(stdfs::exists(dir_ + "/deps/cloned"));
}

TEST_F(Dependents, ClonesFromALocalBareRepository) {
  if (!support::process::LookPath("git")) GTEST_SKIP() << "git is not installed";
  const std::string seed = dir_ + "/seed", bare = dir_ + "/remote.git";
  auto git = [&](std::vector<std::string> args, const std::string& cwd) {
    support::process::Command c{.Program = "git", .Args = std::move(args), .Dir = cwd};
    c.Env = {"GIT_AUTHOR_NAME=t", "GIT_AUTHOR_EMAIL=t@example.com", "GIT_COMMITTER_NAME=t",
             "GIT_COMMITTER_EMAIL=t@example.com", "HOME=" + dir_};
    auto r = support::process::Run(c);
    ASSERT_TRUE(r.has_value()) << r.error().Message();
  };
  stdfs::create_directories(seed);
  git({"init", "-q"}, seed);
  std::ofstream(seed + "/README.md") << "sdk\n";
  git({"add", "README.md"}, seed);
  git({"commit", "-q", "-m", "first"}, seed);
  git({"clone", "-q", "--bare", seed, bare}, dir_);
  Workflow("  sdk:\n    location: deps/sdk\n    cloneCommand: git clone -q " + bare + "\n");
  answers_ = {true};
  ASSERT_FALSE(run::RunDependent(C(), "api", "sdk", {})) << log_;
  EXPECT_EQ(ReadText(dir_ + "/deps/sdk/README.md"), "sdk\n");
  EXPECT_NE(log_.find("Successfully ran git clone -q " + bare + " => " + dir_ + "/deps/sdk"), std::string::npos) << log_;
  const auto lines = Lines(record_);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], dir_ + "/deps/sdk <run> <--source-location=" + dir_ + "/out/api.yaml>");

  // Only spaces: no command, after the parent directory was made.
  support::Error empty = run::cloneRepository(C(), "   ", dir_ + "/fresh/x");
  EXPECT_EQ(empty.Message(), "empty clone command");
  EXPECT_TRUE(stdfs::is_directory(dir_ + "/fresh"));
}

TEST(CommentOut, Lines) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"a: 1\n\n  b: 2\n", "# a: 1\n\n#   b: 2\n"},
      {"", ""},
      {"x", "# x"},
      {"  \t\nk: v", "  \t\n# k: v"},
  };
  for (const auto& c : cases) EXPECT_EQ(run::commentOutYAMLContent(c.in), c.want) << c.in;
}

}  // namespace dependents_test
