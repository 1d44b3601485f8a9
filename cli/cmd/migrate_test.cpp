// The hidden `migrate` command through the built executable: no login, not listed, and on a
// terminal (tmux) the legacy project's three files as the migration writes them.
#include "cli/cmd/migrate.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "cli/internal/charm/testdata/tmux.h"
#include "config/workflow/load.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"

namespace migrate_cmd_test {
namespace {

namespace stdfs = std::filesystem;
namespace wf = ::config::workflow;

// Reads in binary mode so that a test can compare a file byte for byte with its fixture. A file
// that cannot be opened reads as empty text.
std::string Fixture(const std::string& name) {
  std::ifstream in(support::testing::SourcePath("cli/internal/migrate/testdata/" + name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a folder with a project in `repo` and a separate `home`, so neither the user's
// settings nor another test's files play a part.
class MigrateCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` writes the final name over the six X characters, so the template must be a
    // writable array.
    char tmpl[] = "/tmp/migrate-cmd-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    stdfs::create_directories(dir_ + "/repo/.github/workflows");
    stdfs::create_directories(dir_ + "/home/.vantorel");
    // No key and no platform: the command must not sign in.
    env_ = {"HOME=" + dir_ + "/home", "GITHUB_ACTIONS=", "CI=", "VANTOREL_ENVIRONMENT=", "VANTOREL_API_KEY=", "CLI_RUNTIME=",
            "VANTOREL_SERVER_URL=http://127.0.0.1:9"};
  }
  void TearDown() override { stdfs::remove_all(dir_); }
  void Put(const std::string& name, const std::string& text) {
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the command starts.
    std::ofstream(dir_ + "/repo/.github/workflows/" + name) << text;
  }
  std::string Get(const std::string& rel) {
    std::ifstream in(dir_ + "/repo/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
  // Not const: the terminal test adds its own variables before it starts the session.
  std::vector<std::string> env_;
};

TEST_F(MigrateCommand, HiddenAndNeverWaitsWithoutATerminal) {
  auto help = support::testing::RunBinary({"--help"}, env_, dir_);
  ASSERT_EQ(help.ExitCode, 0) << help.Stderr;
  // Searches both streams, so the result does not depend on which one the help goes to.
  EXPECT_EQ((help.Stdout + help.Stderr).find("migrate"), std::string::npos);

  // The target names are asked: without a terminal the command fails at once, writing nothing.
  Put("sdk_generation.yaml", Fixture("generation_direct.yaml"));
  // The time limit turns a command that waits for an answer into a failure instead of a hanging
  // test.
  auto out = support::testing::RunBinary({"migrate", "-d", "repo"}, env_, dir_, std::chrono::seconds(60));
  EXPECT_EQ(out.ExitCode, 1) << out.Stderr;
  EXPECT_FALSE(stdfs::exists(dir_ + "/repo/.vantorel/workflow.yaml"));
  EXPECT_EQ(Get(".github/workflows/sdk_generation.yaml"), Fixture("generation_direct.yaml"));

  // A project that has a workflow file already is refused, from the current directory by default.
  stdfs::create_directories(dir_ + "/repo/.vantorel");
  std::ofstream(dir_ + "/repo/.vantorel/workflow.yaml") << "workflowVersion: 1.0.0\n";
  auto refused = support::testing::RunBinary({"migrate"}, env_, dir_ + "/repo");
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_NE(refused.Stderr.find("a workflow.yaml file already exists in the .vantorel directory. Aborting migration"),
            std::string::npos)
      << refused.Stderr;
}

TEST_F(MigrateCommand, PullRequestProjectOnATerminal) {
  if (!support::process::LookPath("tmux")) GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it)";
  // A workflow that has nothing to do with the product; the last check expects it unchanged.
  Put("a_other.yaml", "name: unrelated\n");
  Put("sdk_generation.yaml", Fixture("generation_pr.yaml"));
  Put("sdk_publish.yaml", Fixture("publishing.yaml"));
  env_.insert(env_.end(), {"TERM=xterm-256color", "NO_COLOR="});
  cli::testing::Tmux t(env_);
  t.Start("cd " + cli::testing::Quote(dir_) + " && " + cli::testing::Quote(support::testing::Binary().string()) + " migrate -d repo");
  // The prompts are expected in this order. Each one is awaited before the name is typed, so that
  // the keys do not land in an earlier prompt.
  for (const auto& [language, name] : std::vector<std::pair<std::string, std::string>>{
           {"go", "go-sdk"}, {"java", "java-sdk"}, {"python", "py"}, {"typescript", "ts"}}) {
    ASSERT_TRUE(t.WaitForText("Choose a name to identify your " + language + " generation target")) << t.Screen();
    t.Type(name);
    t.Keys({"Enter"});
  }
  // The files may be read only after the command has ended, so this wait stands before all the
  // checks below.
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();

  auto loaded = wf::Load(dir_ + "/repo");
  ASSERT_TRUE(loaded.has_value()) << loaded.error().Message();
  const wf::Workflow& w = loaded->Workflow;
  // Validate returns an error, so false means that the workflow is valid for these four languages.
  EXPECT_FALSE(w.Validate({"go", "java", "python", "typescript"}));
  EXPECT_EQ(w.Version, "1.0.0");
  const wf::Source& s = w.Sources.at("my-source");
  ASSERT_EQ(s.Inputs.size(), 2u);
  EXPECT_EQ(s.Inputs[0].Location.str(), "https://example.com/a.yaml");
  EXPECT_EQ(s.Inputs[0].Auth->Secret, "$openapi_doc_auth_token");
  // The typed name `py` becomes the key of the target, while its output folder keeps the name of
  // the language.
  EXPECT_EQ(w.Targets.at("py").Output, "./python-sdk");
  EXPECT_EQ(w.Targets.at("py").Publishing->PyPi->Token, "$PYPI_TOKEN");
  EXPECT_TRUE(w.Targets.at("java-sdk").Publishing->Java->UseSonatypeLegacy);
  // Publishing is optional for a target: Python and Java have it here, Go has none.
  EXPECT_FALSE(w.Targets.at("go-sdk").Publishing.has_value());

  const std::string gen = Get(".github/workflows/sdk_generation.yaml");
  EXPECT_NE(gen.find("uses: vantorel-dev/sdk-generation-action/.github/workflows/workflow-executor.yaml@v15"), std::string::npos) << gen;
  // The spaces and the line end belong to the check: they fix the indent and make sure that
  // nothing follows `pr`.
  EXPECT_NE(gen.find("            mode: pr\n"), std::string::npos) << gen;
  EXPECT_NE(gen.find("vantorel_version: latest"), std::string::npos);
  const std::string pub = Get(".github/workflows/sdk_publish.yaml");
  // The quotes matter, because YAML would read a bare 8.0 as a number and not as text.
  EXPECT_NE(pub.find("dotnet_version: \"8.0\""), std::string::npos) << pub;
  EXPECT_NE(pub.find("sdk-publish.yaml@v15"), std::string::npos);
  EXPECT_EQ(Get(".github/workflows/a_other.yaml"), "name: unrelated\n");
}

}  // namespace
}  // namespace migrate_cmd_test
