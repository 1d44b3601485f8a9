// `vantorel run` over workflows with targets, through the fixture CLI (`vantorel_fixture`: the
// CLI with the generator pipeline's fixture target "fixture") against a fake platform service on
// 127.0.0.1, with a home and a project of its own.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/cmd/run_parallel.h"
#include "cli/cmd/testdata/local_platform_env.h"
#include "cli/internal/charm/testdata/tmux.h"
#include "core/auth/fakes_for_test.h"
#include "support/fs/fs.h"
#include "support/process/process.h"
#include "support/testing/testdata.h"

namespace run_targets_test {

namespace fs = support::fs;
namespace stdfs = std::filesystem;
namespace pfake = core::auth::testfakes;
using namespace std::chrono_literals;

constexpr int kLocalPort = cli::testing::kLocalPlatformPort;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

stdfs::path FixtureBinary() {
  const char* build = std::getenv("VANTOREL_BUILD_DIR");
  return build ? stdfs::path(build) / "vantorel_fixture" : stdfs::path();
}

constexpr const char* kGood =
    "openapi: 3.0.3\ninfo:\n  title: Pets\n  version: 1.0.0\npaths:\n"
    "  /pets:\n    get:\n      operationId: listPets\n      tags: [pets]\n      responses:\n"
    "        \"200\":\n          description: ok\n"
    "  /stores:\n    get:\n      operationId: listStores\n      tags: [stores]\n      responses:\n"
    "        \"200\":\n          description: ok\n";
// No title: an error finding of the lint.
constexpr const char* kBad = "openapi: 3.0.3\ninfo:\n  version: 1.0.0\npaths: {}\n";

constexpr const char* kWorkflow =
    "workflowVersion: 1.0.0\n"
    "sources:\n"
    "  pets:\n    inputs:\n      - location: api.yaml\n"
    "  broken:\n    inputs:\n      - location: bad.yaml\n"
    "targets:\n"
    "  a:\n    target: fixture\n    source: pets\n    output: sdk-a\n"
    "  b:\n    target: fixture\n    source: pets\n    output: sdk-b\n"
    "  c:\n    target: fixture\n    source: broken\n    output: sdk-c\n";

// The children of every thread of a process.
std::vector<int> Descendants(int pid) {
  std::vector<int> out;
  std::error_code ec;
  for (const auto& task : stdfs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "children");
    for (int c; in >> c;) out.push_back(c);
  }
  return out;
}

class RunTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!stdfs::exists(FixtureBinary())) GTEST_SKIP() << "vantorel_fixture is not built";
    if (!platform_.Started()) GTEST_SKIP() << "port " << kLocalPort << " is taken on 127.0.0.1";
    platform_.AddKey("key", "ws-1", "acme", "payments");
    auto dir = fs::OS().MkdirTemp("", "run-targets-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/home/.vantorel"));
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/project/.vantorel"));
    Write("api.yaml", kGood);
    Write("bad.yaml", kBad);
    Write(".vantorel/workflow.yaml", kWorkflow);
  }
  void TearDown() override {
    if (!dir_.empty()) (void)fs::OS().RemoveAll(dir_);
  }
  std::string Project(const std::string& rel) const { return dir_ + "/project/" + rel; }
  void Write(const std::string& rel, const std::string& text) {
    stdfs::create_directories(stdfs::path(Project(rel)).parent_path());
    std::ofstream(Project(rel)) << text;
  }
  std::vector<std::string> Env(std::vector<std::string> extra = {}) const {
    extra.insert(extra.begin(), "VANTOREL_PARALLEL_TARGETS=3");
    return cli::testing::LocalPlatformEnv(dir_ + "/home", std::move(extra));
  }
  support::process::Output Run(std::vector<std::string> args, std::vector<std::string> extraEnv = {}) {
    args.insert(args.begin(), "run");
    args.push_back("--pinned");
    support::process::Command c{.Program = FixtureBinary().string(), .Args = std::move(args), .Dir = dir_ + "/project"};
    c.Env = Env(std::move(extraEnv));
    c.Timeout = 120s;
    auto out = support::process::Run(c);
    if (out) return *out;
    const auto* failed = support::As<support::process::Output>(out.error());
    EXPECT_NE(failed, nullptr) << out.error().Message();
    return failed ? *failed : support::process::Output{};
  }
  pfake::FakePlatform platform_{kLocalPort};
  std::string dir_;
};

TEST_F(RunTargets, OneTargetGeneratesWithLockFilesAndASecondRunChangesNothing) {
  auto first = Run({"--target", "a"});
  ASSERT_EQ(first.ExitCode, 0) << first.Stdout << first.Stderr;
  EXPECT_TRUE(stdfs::exists(Project("sdk-a/.vantorel/gen.lock"))) << first.Stderr;
  EXPECT_TRUE(stdfs::exists(Project("sdk-a/README.md")));
  const std::string lock = ReadFile(Project(".vantorel/workflow.lock"));
  EXPECT_NE(lock.find("targets:\n    a:\n        source: pets"), std::string::npos) << lock;
  const std::string all = first.Stdout + first.Stderr;
  EXPECT_NE(all.find("SDK for fixture generated successfully"), std::string::npos) << all;
  // The plain step lines, in order.
  const std::size_t target = all.find("» Target: a...");
  const std::size_t genYaml = all.find("» Validating gen.yaml...");
  const std::size_t generating = all.find("» Generating Fixture SDK...");
  ASSERT_NE(target, std::string::npos) << all;
  EXPECT_LT(target, genYaml);
  EXPECT_LT(genYaml, generating);
  EXPECT_FALSE(stdfs::exists(Project(".vantorel/temp")));

  // A workflow run always generates, and so raises the SDK's release version (gen.lock and the
  // README show it); the other generated files and the workflow's lock stay the same.
  const std::string pets = ReadFile(Project("sdk-a/src/pets/listPets.md"));
  ASSERT_FALSE(pets.empty());
  auto second = Run({"--target", "a"});
  ASSERT_EQ(second.ExitCode, 0) << second.Stderr;
  EXPECT_EQ(ReadFile(Project(".vantorel/workflow.lock")), lock);
  EXPECT_EQ(ReadFile(Project("sdk-a/src/pets/listPets.md")), pets);
}

TEST_F(RunTargets, ParallelTargetsReportInSelectionOrderAndKeepEachOthersLockEntries) {
  auto out = Run({"--parallel", "--target", "a,b,c"});
  EXPECT_EQ(out.ExitCode, 1) << out.Stdout << out.Stderr;
  const std::string all = out.Stdout + out.Stderr;
  const std::size_t a = all.find("=== Target: a ("), b = all.find("=== Target: b ("), c = all.find("=== Target: c (");
  ASSERT_NE(a, std::string::npos) << all;
  ASSERT_NE(b, std::string::npos) << all;
  ASSERT_NE(c, std::string::npos) << all;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_NE(all.find("1 of 3 targets failed"), std::string::npos) << all;
  EXPECT_NE(all.find("Target c failed"), std::string::npos);
  // Every child started before the first ended.
  const std::size_t firstEnd = all.find("] completed (");
  for (const char* t : {"  [a] started", "  [b] started", "  [c] started"}) {
    EXPECT_LT(all.find(t), firstEnd) << t << "\n" << all;
  }
  const std::string lock = ReadFile(Project(".vantorel/workflow.lock"));
  EXPECT_NE(lock.find("    a:\n        source: pets"), std::string::npos) << lock;
  EXPECT_NE(lock.find("    b:\n        source: pets"), std::string::npos) << lock;
  EXPECT_EQ(lock.find("    c:\n        source: broken"), std::string::npos) << lock;
  EXPECT_TRUE(stdfs::exists(Project("sdk-a/README.md")));
  EXPECT_TRUE(stdfs::exists(Project("sdk-b/README.md")));
}

TEST_F(RunTargets, AParallelChildLeavesTheSharedTemporaryDirectory) {
  Write(".vantorel/temp/sibling.yaml", "in use\n");
  auto child = Run({"--target=a", "--output=console"}, {"VANTOREL_PARALLEL_CHILD=1"});
  ASSERT_EQ(child.ExitCode, 0) << child.Stderr;
  EXPECT_EQ(ReadFile(Project(".vantorel/temp/sibling.yaml")), "in use\n");
  auto alone = Run({"--target=a"});
  ASSERT_EQ(alone.ExitCode, 0) << alone.Stderr;
  EXPECT_FALSE(stdfs::exists(Project(".vantorel/temp")));
}

TEST_F(RunTargets, ParallelSelectionsAreCheckedBeforeAnythingStarts) {
  auto unknown = Run({"--parallel", "--target", "a,x"});
  EXPECT_EQ(unknown.ExitCode, 1);
  EXPECT_NE((unknown.Stdout + unknown.Stderr).find("target \"x\" is not defined in the workflow"), std::string::npos)
      << unknown.Stderr;
  Write(".vantorel/workflow.yaml", std::string(kWorkflow) + "  d:\n    target: fixture\n    source: pets\n    output: sdk-a/\n");
  auto shared = Run({"--parallel", "--target", "a,d"});
  EXPECT_EQ(shared.ExitCode, 1);
  EXPECT_NE((shared.Stdout + shared.Stderr).find("write to the same output directory"), std::string::npos)
      << shared.Stderr;
  EXPECT_FALSE(stdfs::exists(Project("sdk-a")));
}

TEST_F(RunTargets, InterruptingAParallelRunLeavesNoChild) {
  // The toy tool chain's compile step sleeps, so the children are still running when the
  // parent is interrupted.
  const std::string bin = dir_ + "/bin";
  ASSERT_FALSE(fs::OS().MkdirAll(bin));
  const std::string tool =
      "#!/bin/sh\nif [ \"$1\" = \"--version\" ]; then echo \"toy 1.4.0\"; exit 0; fi\nsleep 30\n";
  ASSERT_FALSE(fs::OS().WriteFile(bin + "/toy-compile", tool, 0755));
  ASSERT_FALSE(fs::OS().WriteFile(bin + "/toy-lint", tool, 0755));
  const char* path = std::getenv("PATH");
  support::process::Command c{.Program = FixtureBinary().string(),
                              .Args = {"run", "--pinned", "--parallel", "--target", "a,b"},
                              .Dir = dir_ + "/project"};
  c.Env = Env({"TOY_TOOLS=", "PATH=" + bin + ":" + (path ? path : "")});
  auto parent = support::process::Start(std::move(c));
  ASSERT_TRUE(parent.has_value()) << parent.error().Message();
  const int pid = (*parent)->Pid();
  // Wait until both children run.
  std::vector<int> children;
  for (int i = 0; i < 400 && children.size() < 2; ++i) {
    std::this_thread::sleep_for(50ms);
    children = Descendants(pid);
  }
  ASSERT_EQ(children.size(), 2u);
  std::this_thread::sleep_for(500ms);
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  auto waited = (*parent)->Wait();
  EXPECT_FALSE(waited.has_value());
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = true;
    for (int child : children) gone = gone && ::kill(child, 0) != 0;
    if (!gone) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(gone) << "a child outlived the interrupted parent";
  for (int child : children) (void)::kill(child, SIGKILL);
}

TEST_F(RunTargets, InGitHubActionsTheStepSummaryHoldsTheTargetsSteps) {
  const std::string summary = dir_ + "/summary.md";
  auto gha = Run({"--target", "a"}, {"GITHUB_ACTIONS=true", "GITHUB_STEP_SUMMARY=" + summary});
  ASSERT_EQ(gha.ExitCode, 0) << gha.Stdout << gha.Stderr;
  const std::string text = ReadFile(summary);
  EXPECT_NE(text.find("# Generation Workflow Summary"), std::string::npos) << text;
  EXPECT_NE(text.find("[\"Generating Fixture SDK\"]"), std::string::npos) << text;
  EXPECT_NE(text.find("(\"Setup Environment\"):::success"), std::string::npos) << text;
}

// The project is a git work tree whose "origin" is a local bare repository, and the target's
// gen.yaml keeps custom code: the program's own custom-code services record a pristine snapshot
// per generation on origin and merge the user's edits into the next one.
class RunTargetsWithCustomCode : public RunTargets {
 protected:
  void SetUp() override {
    if (!support::process::LookPath("git")) GTEST_SKIP() << "git is not installed";
    RunTargets::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(stdfs::create_directories(dir_ + "/origin.git"));
    Git(dir_ + "/origin.git", {"init", "--bare", "-q"});
    Git(Project(""), {"init", "-q", "-b", "main"});
    Git(Project(""), {"remote", "add", "origin", dir_ + "/origin.git"});
    Write("sdk-a/.vantorel/gen.yaml",
          "configVersion: 2.0.0\ngeneration:\n  persistentEdits:\n    enabled: \"true\"\n");
  }
  static std::vector<std::string> Identity() {
    return {"GIT_CONFIG_NOSYSTEM=1", "GIT_AUTHOR_NAME=T", "GIT_AUTHOR_EMAIL=t@example.com", "GIT_COMMITTER_NAME=T",
            "GIT_COMMITTER_EMAIL=t@example.com"};
  }
  std::string Git(const std::string& dir, std::vector<std::string> args) {
    support::process::Command c{.Program = "git", .Args = std::move(args), .Dir = dir};
    c.Env = Identity();
    c.Env.push_back("HOME=" + dir_ + "/home");
    auto out = support::process::Run(c);
    EXPECT_TRUE(out) << out.error().Message();
    std::string text = out ? out->Stdout : "";
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  support::process::Output RunWithCustomCode() {
    std::vector<std::string> env = Identity();
    env.push_back("FIXTURE_CUSTOM_CODE=real");
    return Run({"--target", "a"}, env);
  }
  std::string GenerationID() {
    const std::string lock = ReadFile(Project("sdk-a/.vantorel/gen.lock"));
    const std::size_t at = lock.find("generation_id: ");
    return at == std::string::npos ? "" : lock.substr(at + 15, 36);
  }
};

TEST_F(RunTargetsWithCustomCode, AHandEditSurvivesTheNextRun) {
  auto first = RunWithCustomCode();
  ASSERT_EQ(first.ExitCode, 0) << first.Stdout << first.Stderr;
  const std::string gen1 = GenerationID();
  ASSERT_EQ(gen1.size(), 36u) << ReadFile(Project("sdk-a/.vantorel/gen.lock"));
  const std::string commit1 = Git(dir_ + "/origin.git", {"rev-parse", "refs/vantorel/gen/" + gen1});
  const std::string page = ReadFile(Project("sdk-a/src/pets/listPets.md"));
  ASSERT_NE(page.find("@generated-id: "), std::string::npos) << page;

  // The user commits the SDK and edits a page's heading; the document gains a summary there.
  Git(Project(""), {"add", "-A"});
  Git(Project(""), {"commit", "-q", "-m", "sdk"});
  std::string edited = page;
  edited.replace(edited.find("# listPets\n"), 11, "# listPets (hand-edited)\n");
  Write("sdk-a/src/pets/listPets.md", edited);
  std::string doc = kGood;
  doc.replace(doc.find("      tags: [pets]\n"), 19, "      tags: [pets]\n      summary: Lists the pets.\n");
  Write("api.yaml", doc);

  auto second = RunWithCustomCode();
  ASSERT_EQ(second.ExitCode, 0) << second.Stdout << second.Stderr;
  const std::string merged = ReadFile(Project("sdk-a/src/pets/listPets.md"));
  EXPECT_NE(merged.find("# listPets (hand-edited)\n"), std::string::npos) << merged;
  EXPECT_NE(merged.find("Lists the pets."), std::string::npos) << merged;
  EXPECT_EQ(merged.find("<<<<<<<"), std::string::npos) << merged;
  const std::string gen2 = GenerationID();
  ASSERT_EQ(gen2.size(), 36u);
  EXPECT_NE(gen2, gen1);
  const std::string commit2 = Git(dir_ + "/origin.git", {"rev-parse", "refs/vantorel/gen/" + gen2});
  EXPECT_EQ(Git(dir_ + "/origin.git", {"log", "-1", "--format=%P", commit2}), commit1);
  EXPECT_EQ(Git(Project(""), {"ls-files", "-u"}), "");
}

// A terminal of its own (tmux) for the fixture CLI in the project.
class RunTargetsOnATerminal : public RunTargets {
 protected:
  void SetUp() override {
    if (!support::process::LookPath("tmux")) GTEST_SKIP() << "tmux is not installed";
    if (!support::process::LookPath("git")) GTEST_SKIP() << "git is not installed";
    RunTargets::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    support::process::Command init{.Program = "git", .Args = {"init", "-q"}, .Dir = dir_ + "/project"};
    ASSERT_TRUE(support::process::Run(init).has_value());
  }
  std::vector<std::string> TermEnv(std::vector<std::string> extra = {}) const {
    std::vector<std::string> env = Env(std::move(extra));
    env.push_back("TERM=xterm-256color");
    env.erase(std::remove(env.begin(), env.end(), std::string("NO_COLOR=1")), env.end());
    return env;
  }
  std::string Command(const std::string& args) const {
    return "cd " + cli::testing::Quote(Project("")) + " && " + cli::testing::Quote(FixtureBinary().string()) +
           " run --pinned " + args;
  }
  // Kills what the pane's shell left running, by process id.
  static void KillDescendants(int pid) {
    for (int child : Descendants(pid)) {
      KillDescendants(child);
      (void)::kill(child, SIGKILL);
    }
  }
};

TEST_F(RunTargetsOnATerminal, TheTreeIsDrawnLiveAndAsksTheCustomCodeQuestion) {
  // An output folder inside the git work tree gets the custom-code preparation.
  stdfs::create_directories(Project("sdk-a"));
  cli::testing::Tmux t(TermEnv({"FIXTURE_CUSTOM_CODE=1"}));
  t.Start(Command("--target a"));
  t.Resize(100, 80);
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return s.find("Hand edits were found") != std::string::npos; }, false,
                        60s))
      << t.Screen();
  t.Keys({"y", "Enter"});
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return s.find("[exit ") != std::string::npos; }, false, 60s))
      << t.Screen();
  const std::string screen = t.Screen();
  const int pane = t.PanePid();
  EXPECT_NE(screen.find("[exit 0]"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Workflow - success"), std::string::npos) << screen;
  EXPECT_NE(screen.find("└─Target: a - success"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Generating Fixture SDK - success"), std::string::npos) << screen;
  EXPECT_EQ(ReadFile(Project("sdk-a/custom-code-answer.txt")), "answer=true\n");
  // The success summary names the target's overview page.
  EXPECT_NE(screen.find("SDKs Generated Successfully"), std::string::npos) << screen;
  KillDescendants(pane);
}

TEST_F(RunTargetsOnATerminal, TheMermaidOutputPrintsTheFlowchart) {
  cli::testing::Tmux t(TermEnv());
  t.Start(Command("--target a --output mermaid"));
  t.Resize(100, 80);
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return s.find("[exit ") != std::string::npos; }, false, 60s))
      << t.Screen();
  const std::string screen = t.Screen();
  const int pane = t.PanePid();
  EXPECT_NE(screen.find("[exit 0]"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Mermaid diagram of workflow"), std::string::npos) << screen;
  EXPECT_NE(screen.find("flowchart LR"), std::string::npos) << screen;
  EXPECT_NE(screen.find("classDef success stroke:#63AC67,color:#63AC67"), std::string::npos) << screen;
  KillDescendants(pane);
}

TEST_F(RunTargetsOnATerminal, CtrlCEndsTheRunWith130AndNoHalfWrittenLock) {
  // A slow tool chain keeps the run busy in its compile step.
  const std::string bin = dir_ + "/bin";
  ASSERT_FALSE(fs::OS().MkdirAll(bin));
  ASSERT_FALSE(fs::OS().WriteFile(
      bin + "/toy-compile", "#!/bin/sh\nif [ \"$1\" = \"--version\" ]; then echo \"toy 1.4.0\"; exit 0; fi\nsleep 5\n", 0755));
  ASSERT_FALSE(fs::OS().WriteFile(bin + "/toy-lint", "#!/bin/sh\necho \"toy 1.4.0\"\n", 0755));
  const char* path = std::getenv("PATH");
  cli::testing::Tmux t(TermEnv({"TOY_TOOLS=", "PATH=" + bin + ":" + (path ? path : "")}));
  t.Start(Command("--target a"));
  // The spinner runs under the tree while the root is running.
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return s.find("Generating Fixture SDK - running") != std::string::npos; },
                        false, 60s))
      << t.Screen();
  const int pane = t.PanePid();
  t.Keys({"C-c"});
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return s.find("[exit ") != std::string::npos; }, false, 30s))
      << t.Screen();
  const std::string screen = t.Screen();
  EXPECT_NE(screen.find("[exit 130]"), std::string::npos) << screen;
  EXPECT_NE(screen.find("user exited"), std::string::npos) << screen;
  // Either no lock file or a whole one: never a temporary file beside it.
  for (const auto& e : stdfs::directory_iterator(Project(".vantorel"))) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
  if (stdfs::exists(Project(".vantorel/workflow.lock"))) {
    EXPECT_NE(ReadFile(Project(".vantorel/workflow.lock")).find("workflow:"), std::string::npos);
  }
  KillDescendants(pane);
}

TEST(ParallelFlags, TargetsAndForwardedFlags) {
  const std::vector<std::string> all = {"a", "b", "c"};
  struct Case {
    std::string flag;
    std::vector<std::string> want;
    std::string err;
  } cases[] = {
      {"", all, ""},
      {"all", all, ""},
      {"a,b", {"a", "b"}, ""},
      {" a , ,a, b ", {"a", "b"}, ""},
      {"c,a", {"c", "a"}, ""},
      {"a,x", {}, "target \"x\" is not defined in the workflow"},
  };
  for (const Case& c : cases) {
    auto got = cli::cmd::resolveParallelTargets(c.flag, all);
    if (!c.err.empty()) {
      ASSERT_FALSE(got.has_value()) << c.flag;
      EXPECT_EQ(got.error().Message(), c.err);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.flag;
    EXPECT_EQ(*got, c.want) << c.flag;
  }
  using Args = std::vector<std::string>;
  cli::model::commands::RunFlags flags;
  EXPECT_EQ(cli::cmd::stringifyFlags({}, flags), Args{});
  EXPECT_EQ(flags.String(), "");
  flags.SkipCompile = true;
  flags.RegistryTags = {"a", "b"};
  flags.Target = "t";
  flags.Parallel = true;
  flags.Output = "summary";
  EXPECT_EQ(cli::cmd::stringifyFlags({"target", "parallel", "output"}, flags), (Args{"--skip-compile", "--registry-tags=a,b"}));
  EXPECT_EQ(flags.String(), "--target=t --skip-compile --output=summary --registry-tags=a,b --parallel");

  // Values with blanks, commas and colons: one argument each, in forms the flag parser reads
  // back; maps in sorted key order. The display form masks URL secrets.
  cli::model::commands::RunFlags odd;
  odd.InstallationURLs = {{"ts", "https://u:s3cret@example.com/x?token=t0k"}, {"go", "https://example.com/go"}};
  odd.RegistryTags = {"release candidate", "a,b"};
  odd.SetVersion = "1.0.0 beta";
  odd.AutoYes = true;
  EXPECT_EQ(cli::cmd::stringifyFlags({}, odd),
            (Args{R"(--installationURLs={"go":"https://example.com/go","ts":"https://u:s3cret@example.com/x?token=t0k"})",
                  "--registry-tags=release candidate,\"a,b\"", "--set-version=1.0.0 beta", "--auto-yes"}));
  const std::string shown = odd.String();
  EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("t0k"), std::string::npos) << shown;
  EXPECT_EQ(shown.rfind("--installationURLs=go:https://example.com/go,ts:https://REDACTED@example.com/x?token=REDACTED ", 0), 0u)
      << shown;
}

}  // namespace run_targets_test
