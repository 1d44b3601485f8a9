/*
 * Drives the pinning step end to end with fake executables in place of real releases. The fixture
 * builds an empty home, a project folder and a running executable, all reached through the working
 * directory, environment variables and a replaceable executable path, which are process-wide and
 * so set up and undone around the tests. Fake versions are shell scripts that append their name
 * and arguments to one log and exit with a chosen code. A test therefore judges a run by that log,
 * by the count of in-process runs, by captured stderr and by the files left behind. One further
 * test starts this same binary twice to make two real processes compete.
 */
#include "cli/internal/model/pinning.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>

#include "cli/cmd/registration.h"
#include "cli/cmd/root.h"
#include "cli/cmd/services.h"
#include "cli/internal/config/config.h"
#include "cli/internal/log/log.h"
#include "cli/internal/updates/fakes_for_test.h"
#include "support/cli/command.h"
#include "support/fs/fs.h"
#include "support/hash/sha256.h"
#include "support/process/process.h"

namespace {

namespace model = cli::model;
namespace flag = cli::model::flag;
namespace cmd = cli::cmd;
namespace fs = support::fs;
namespace uf = cli::updates::testfakes;
using ::testing::HasSubstr;
using ::testing::Not;

// Two processes promoting at once: this executable, started again for this one test with these
// variables set, promotes and exits; run otherwise, the test has nothing to do.
TEST(PinningChild, PromotesWhenStartedByTheConcurrencyTest) {
  // Both variables are absent in an ordinary test run, so the test returns at once and passes.
  const char* installed = std::getenv("PINNING_TEST_PROMOTE");
  const char* running = std::getenv("PINNING_TEST_RUNNING");
  if (installed == nullptr || running == nullptr) return;
  // Points promotion at the fake running executable; otherwise the file to be replaced would be
  // this test binary.
  cli::updates::SetExecutablePathProvider([r = std::string(running)]() -> support::Result<std::string> { return r; });
  std::string out;
  // The log is collected in a string so that it can go to stdout, where the parent test looks for
  // the "already updated" message.
  auto ctx = cli::log::WithLogger(support::Background(),
                                  cli::log::New().WithWriter([&out](std::string_view t) { out.append(t); }));
  support::Error err = model::promoteVersion(ctx, installed);
  std::printf("%s%s", out.c_str(), err ? err.Message().c_str() : "");
  // `_Exit` does not flush stdio buffers, so without this flush the parent could read an empty
  // output.
  std::fflush(stdout);
  // Leaves before gtest prints its own result; the exit status alone tells the parent whether
  // promotion failed.
  std::_Exit(err ? 1 : 0);
}

struct PinFlags {
  std::string Target;
  bool Verbose = false;
  bool Pinned = false;
};
// The json names match the flag names declared in `Run`, which ties each parsed flag to its field.
VANTOREL_RECORD(PinFlags, "pinning_test.PinFlags", VANTOREL_FIELD(Target, R"(json:"target")"),
                VANTOREL_FIELD(Verbose, R"(json:"verbose")"), VANTOREL_FIELD(Pinned, R"(json:"pinned")"));

// An unreadable file yields "<missing>" instead of an error, so a comparison with script text
// fails with a readable value.
std::string ReadFile(const std::string& path) { return fs::OS().ReadFile(path).value_or("<missing>"); }

struct Pinning : ::testing::Test {
  uf::Fakes fakes;
  std::string project, log, oldWd;
  int localRuns = 0;

  void SetUp() override {
    cmd::InstallServices();
    // Settings from the developer's shell or a CI job would change which branch the pinning step
    // takes, so they are cleared before the config is loaded.
    for (const char* v : {"VANTOREL_ENVIRONMENT", "PINNED_VERSION", "VANTOREL_FAIL_ON_VERSION_MISMATCH", "GITHUB_ACTIONS",
                          "GITHUB_STEP_SUMMARY", "VANTOREL_API_KEY"}) {
      unsetenv(v);
    }
    ASSERT_FALSE(cli::config::Load());  // the fakes' empty home
    // The asset is the plain text "zip", not an archive, so this release can be found as the
    // newest but not unpacked. A test that wants 1.300.0 to run must call `Install` first or
    // replace the asset.
    fakes.AddRelease({.Tag = "v1.300.0", .Assets = {{"vantorel_linux_amd64.zip", "zip"}}});
    project = (fakes.Home() / "project").string();
    ASSERT_FALSE(fs::OS().MkdirAll(project + "/.vantorel"));
    log = (fakes.Home() / "children.log").string();
    // Children inherit the environment, which is how the scripts learn where to log.
    setenv("PIN_LOG", log.c_str(), 1);
    char wd[PATH_MAX];
    ASSERT_NE(::getcwd(wd, sizeof wd), nullptr);
    oldWd = wd;
    // The workflow and lock files are looked up from the working directory, so the process has to
    // stand inside the project.
    ASSERT_EQ(::chdir(project.c_str()), 0);
    // The name "running" in the log or in the file tells the original executable from a promoted
    // version.
    WriteScript(fakes.RunningExe(), "running", 0);
  }
  // Steps out of the project folder and drops the variables a test may have set, so that the next
  // test starts from the same state.
  void TearDown() override {
    (void)::chdir(oldWd.c_str());
    for (const char* v : {"VANTOREL_ENVIRONMENT", "PINNED_VERSION", "VANTOREL_FAIL_ON_VERSION_MISMATCH", "GITHUB_ACTIONS",
                          "GITHUB_STEP_SUMMARY", "PIN_LOG"}) {
      unsetenv(v);
    }
  }

  // A fake executable that records its arguments and exits with `code`; `result` is left in
  // the parent's result folder first.
  static void WriteScript(const std::string& path, const std::string& name, int code, const std::string& result = "") {
    ASSERT_FALSE(fs::OS().MkdirAll(fs::Dir(path)));
    // `$*` joins the arguments with spaces: name "1.300.0" called with `run --pinned` appends the
    // line "1.300.0 run --pinned".
    std::string script = "#!/bin/sh\nprintf '%s\\n' \"" + name + " $*\" >> \"$PIN_LOG\"\n";
    // The text is placed in single quotes, so `result` must not contain one. It is written without
    // a newline because the parent's error message is compared exactly.
    if (!result.empty()) script += "printf '%s' '" + result + "' > \"$VANTOREL_PINNED_RESULT_DIR/result\"\n";
    script += "exit " + std::to_string(code) + "\n";
    ASSERT_FALSE(fs::OS().WriteFile(path, script, 0755));
  }
  // An installed version with its recorded checksum.
  std::string Install(const std::string& version, int code, const std::string& result = "") {
    // This is the layout in which the pinning step looks for an installed version; a script
    // already here is used without a download.
    const std::string path = (fakes.Home() / ".vantorel" / version / "bin" / "vantorel").string();
    WriteScript(path, version, code, result);
    // The hash is taken from the file as written, so the script must come first. Calling `Install`
    // again replaces both script and checksum and keeps them in step.
    EXPECT_FALSE(fs::OS().WriteFile(path + ".sha256", *support::hash::Sha256Hex(ReadFile(path)) + "\n"));
    return path;
  }
  void Workflow(const std::string& text) { ASSERT_FALSE(fs::OS().WriteFile(project + "/.vantorel/workflow.yaml", text)); }
  void Lock(const std::string& version) {
    ASSERT_FALSE(fs::OS().WriteFile(project + "/.vantorel/workflow.lock", "vantorelVersion: " + version + "\n"));
  }
  // Returns the launches in order, accumulated over all runs of the test, and an empty list while
  // no child has created the log.
  std::vector<std::string> Children() {
    std::vector<std::string> out;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  struct Outcome {
    support::Error err;
    std::string output;
  };
  // Builds a fresh command tree and executes it as `version`. The default 1.0.0 is older than the
  // fake releases, so 1.300.0 counts as an upgrade.
  Outcome Run(std::vector<std::string> args, const std::string& version = "1.0.0") {
    model::ExecutableCommand<PinFlags> run{
        .Usage = "run",
        .Short = "run the workflow",
        .Flags = {flag::StringFlag{.Name = "target", .Description = "the target"},
                  flag::BooleanFlag{.Name = "verbose", .Description = "verbose"},
                  flag::BooleanFlag{.Name = "pinned", .Description = "pinned", .Hidden = true}},
        .Run = [this](const model::Context&, const PinFlags&) {
          // Reached only when the command runs in this process; a run handed to a child leaves the
          // count unchanged.
          ++localRuns;
          return support::Error();
        },
        .UsesWorkflowFile = true};
    // `row` is passed on as a one-element span that does not own it, so it has to stay alive while
    // the root is built.
    const cmd::Registration row{.Name = "run", .Register = [run](support::cli::Command& root, const cmd::RegistrationContext&) {
                                  return cmd::AddCommand(root, run);
                                }};
    auto root = cmd::NewRootWith(version, "linux_amd64", std::span(&row, 1));
    EXPECT_TRUE(root);
    args.insert(args.begin(), "run");
    ::testing::internal::CaptureStderr();
    Outcome o;
    o.err = (*root)->Execute(args);
    // Ends the capture begun before `Execute`; gtest allows one stderr capture at a time, so every
    // run must close its own.
    o.output = ::testing::internal::GetCapturedStderr();
    return o;
  }
};

TEST_F(Pinning, LatestRunsTheNewestReleaseAndPromotesIt) {
  Workflow("# our workflow\nworkflowVersion: 1.0.0\nsources: {}\ntargets: {}\n");
  const std::string installed = Install("1.300.0", 0);
  // Read before the run, because promotion removes the installed file.
  const std::string newest = ReadFile(installed);
  Outcome o = Run({"--verbose", "--target=a"});
  ASSERT_FALSE(o.err) << o.err.Message();
  EXPECT_EQ(localRuns, 0) << "the child ran the command";
  // The arguments are rebuilt from the parsed flags: bare `--verbose` becomes `--verbose=true`,
  // and target comes first although it was given second.
  EXPECT_EQ(Children(), (std::vector<std::string>{"1.300.0 run --target=a --verbose=true --pinned"}));
  // The migration wrote "latest" and kept the comment; the newest release replaced the running one.
  const std::string rewritten = ReadFile(project + "/.vantorel/workflow.yaml");
  EXPECT_THAT(rewritten, HasSubstr("# our workflow"));
  EXPECT_THAT(rewritten, HasSubstr("vantorelVersion: latest"));
  EXPECT_EQ(ReadFile(fakes.RunningExe()), newest);
  EXPECT_FALSE(fs::OS().Exists(installed));

  // With "latest" already written and nothing to migrate, the file is left alone.
  struct stat before{};
  // An atomic save renames a new file over the old one and so changes the inode. Comparing inodes
  // detects a rewrite even when the text is identical.
  ASSERT_EQ(::stat((project + "/.vantorel/workflow.yaml").c_str(), &before), 0);
  // The first run's promotion took the installed copy away, so the second run needs a new one.
  Install("1.300.0", 0);
  ASSERT_FALSE(Run({}).err);
  EXPECT_EQ(ReadFile(project + "/.vantorel/workflow.yaml"), rewritten);
  struct stat after{};
  ASSERT_EQ(::stat((project + "/.vantorel/workflow.yaml").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "not rewritten";
}

TEST_F(Pinning, PinnedVersionsAndThePinnedFlag) {
  Install("1.256.0", 0);
  Install("1.256.1", 0);
  Workflow("workflowVersion: 1.0.0\nvantorelVersion: 1.256.0\n");
  Outcome old = Run({"--target=a"});
  ASSERT_FALSE(old.err) << old.err.Message();
  EXPECT_THAT(old.output, HasSubstr("Running with vantorelVersion defined in workflow.yaml"));
  // The leading "v" is dropped: v1.256.1 is found in the folder 1.256.1 and logged under that
  // name.
  Workflow("workflowVersion: 1.0.0\nvantorelVersion: v1.256.1\n");
  ASSERT_FALSE(Run({"--target=a"}).err);
  // 1.256.0 is the last version without the flag, so its child gets no `--pinned`, while 1.256.1
  // does.
  EXPECT_EQ(Children(), (std::vector<std::string>{"1.256.0 run --target=a", "1.256.1 run --target=a --pinned"}));

  // "pinned", --pinned and the local environment run the command here.
  Workflow("workflowVersion: 1.0.0\nvantorelVersion: pinned\n");
  Outcome pinned = Run({});
  ASSERT_FALSE(pinned.err);
  EXPECT_EQ(pinned.output, "");
  EXPECT_FALSE(Run({"--pinned"}).err);
  Workflow("workflowVersion: 1.0.0\nvantorelVersion: 1.256.1\n");
  setenv("VANTOREL_ENVIRONMENT", "local", 1);
  EXPECT_FALSE(Run({}).err);
  // One local run each for "pinned", `--pinned` and the local environment; the two children are
  // still those from the numbered versions above.
  EXPECT_EQ(localRuns, 3);
  EXPECT_EQ(Children().size(), 2u);
}

TEST_F(Pinning, PinnedVersionFromTheEnvironmentIsWrittenBack) {
  Install("1.300.0", 0);
  setenv("PINNED_VERSION", "1.300.0", 1);
  Workflow("workflowVersion: 1.0.0\n");
  ASSERT_FALSE(Run({}).err);
  EXPECT_THAT(ReadFile(project + "/.vantorel/workflow.yaml"), HasSubstr("vantorelVersion: 1.300.0"));
  EXPECT_EQ(Children(), (std::vector<std::string>{"1.300.0 run --pinned"}));
  // The running file is still the script named "running", which does not contain the version
  // number.
  EXPECT_EQ(ReadFile(fakes.RunningExe()).find("1.300.0"), std::string::npos) << "no promotion for a number";
}

TEST_F(Pinning, ALocalOverrideKeepsTheFileAndNeverPromotesOrFallsBack) {
  const std::string text = "workflowVersion: 1.0.0\nsources: {}\n";
  Workflow(text);
  // The override's mere presence matters here: its content adds nothing to the main file, yet the
  // migration is not saved and nothing is promoted.
  ASSERT_FALSE(fs::OS().WriteFile(project + "/.vantorel/workflow.local.yaml", "workflowVersion: 1.0.0\n"));
  Install("1.300.0", 0);
  const std::string running = ReadFile(fakes.RunningExe());
  ASSERT_FALSE(Run({}).err);
  EXPECT_EQ(Children(), (std::vector<std::string>{"1.300.0 run --pinned"}));
  EXPECT_EQ(ReadFile(project + "/.vantorel/workflow.yaml"), text);
  EXPECT_EQ(ReadFile(fakes.RunningExe()), running);

  // Now the newest version fails while the lock offers a working 1.290.0, the situation in which a
  // rerun would normally follow.
  Install("1.300.0", 2);
  Install("1.290.0", 0);
  Lock("1.290.0");
  EXPECT_EQ(Run({}).err.Message(), "failed to run with version 1.300.0: exit status 2");
  // One child from each of the two runs, which shows that 1.290.0 was not started.
  EXPECT_EQ(Children().size(), 2u);
}

TEST_F(Pinning, AVersionThatCannotBeInstalledFallsBackOrFails) {
  // The capital letter is deliberate: "Latest" is treated like "latest". Nothing is installed and
  // the release asset cannot be unpacked, so installation fails.
  Workflow("workflowVersion: 1.0.0\nvantorelVersion: Latest\n");
  Outcome o = Run({});
  ASSERT_FALSE(o.err) << o.err.Message();
  EXPECT_EQ(localRuns, 1);
  EXPECT_THAT(o.output, HasSubstr("Failed to download latest Vantorel version: failed to install Vantorel version -- "));
  EXPECT_THAT(o.output, HasSubstr("Running with local version. This might result in inconsistencies between environments"));
  setenv("VANTOREL_FAIL_ON_VERSION_MISMATCH", "true", 1);
  Outcome strict = Run({});
  EXPECT_THAT(strict.err.Message(),
              ::testing::StartsWith("VANTOREL_FAIL_ON_VERSION_MISMATCH is set, failing instead of falling back to the "
                                    "locally installed version: failed to install Vantorel version -- "));
  // Still the one run from before: in strict mode the command does not start locally.
  EXPECT_EQ(localRuns, 1);
  // A version meant to reach a path never leaves the install folder.
  unsetenv("VANTOREL_FAIL_ON_VERSION_MISMATCH");
  // This text does not parse as a version, so no path is built from it and no child starts; the
  // command still succeeds through the local fallback.
  Workflow("workflowVersion: 1.0.0\nvantorelVersion: ../../bin/vantorel\n");
  ASSERT_FALSE(Run({}).err);
  EXPECT_TRUE(Children().empty());
}

TEST_F(Pinning, AFailedLatestRunFallsBackToThePreviousVersion) {
  Workflow("workflowVersion: 1.0.0\nvantorelVersion: latest\n");
  Install("1.300.0", 3);
  Install("1.290.0", 0);
  Lock("1.290.0");
  Outcome o = Run({"--target=a"});
  ASSERT_FALSE(o.err) << o.err.Message();
  // The order matters: the newest version is tried first, and the locked one repeats the same
  // command with the same flags.
  EXPECT_EQ(Children(), (std::vector<std::string>{"1.300.0 run --target=a --pinned", "1.290.0 run --target=a --pinned"}));
  EXPECT_THAT(o.output, HasSubstr("Failed to run with Vantorel version 1.300.0: failed to run with version 1.300.0: exit "
                                  "status 3\n"));
  EXPECT_THAT(o.output, HasSubstr("Rerunning with previous successful version"));

  // The lock names the same version (or none): the failure is the command's.
  Lock("1.300.0");
  Outcome same = Run({});
  EXPECT_EQ(same.err.Message(), "failed to run with version 1.300.0: exit status 3");
  ASSERT_FALSE(fs::OS().Remove(project + "/.vantorel/workflow.lock"));
  EXPECT_TRUE(Run({}).err);
  // Two children from the first run, then one for the matching lock and one for the absent lock.
  EXPECT_EQ(Children().size(), 4u);
  EXPECT_EQ(localRuns, 0);
}

TEST_F(Pinning, GitHubActionsGetsTheFailureInItsSummaryAndNoPromotion) {
  // Under GitHub Actions versions are installed afresh for the job, from the releases.
  auto release = [](const std::string& name, int code) {
    // Same logging script as `WriteScript` produces, but packed in a real archive, since here the
    // version must pass through download and unpacking.
    const std::string script = "#!/bin/sh\nprintf '%s\\n' \"" + name + " $*\" >> \"$PIN_LOG\"\nexit " + std::to_string(code) + "\n";
    return uf::MakeArchive("zip", {{.Name = "vantorel", .Data = script, .Mode = 0755}});
  };
  fakes.SetAsset("v1.300.0", "vantorel_linux_amd64.zip", release("1.300.0", 3));
  fakes.AddRelease({.Tag = "v1.290.0", .Assets = {{"vantorel_linux_amd64.zip", release("1.290.0", 0)}}});
  Workflow("workflowVersion: 1.0.0\nvantorelVersion: latest\n");
  Lock("1.290.0");
  setenv("GITHUB_ACTIONS", "true", 1);
  const std::string summary = (fakes.Home() / "summary.md").string();
  setenv("GITHUB_STEP_SUMMARY", summary.c_str(), 1);
  const std::string running = ReadFile(fakes.RunningExe());
  Outcome o = Run({});
  ASSERT_FALSE(o.err) << o.err.Message() << o.output;
  EXPECT_EQ(Children(), (std::vector<std::string>{"1.300.0 run --pinned", "1.290.0 run --pinned"}));
  // The summary holds the failure although the run as a whole succeeded through 1.290.0.
  EXPECT_EQ(ReadFile(summary),
            "# Vantorel Version upgrade failure\nFailed to run with Vantorel version 1.300.0: failed to run with version "
            "1.300.0: exit status 3\n");

  // Same tag, new content. If the earlier exit-3 script were reused, the fallback would run and
  // the last child would be 1.290.0.
  fakes.SetAsset("v1.300.0", "vantorel_linux_amd64.zip", release("1.300.0", 0));
  ASSERT_FALSE(Run({}).err);
  EXPECT_EQ(Children().back(), "1.300.0 run --pinned");
  EXPECT_EQ(ReadFile(fakes.RunningExe()), running) << "no promotion in GitHub Actions";
}

TEST_F(Pinning, AFailureThatMustNotBeRolledBackIsNotRerun) {
  Workflow("workflowVersion: 1.0.0\nvantorelVersion: latest\n");
  // Exits with 1 and leaves the text in the parent's result folder, as a child does for a failure
  // marked `ErrNoRollback`.
  Install("1.300.0", 1, "2 of 9 tests failed");
  Install("1.290.0", 0);
  Lock("1.290.0");
  Outcome o = Run({});
  // The message comes from the result file and replaces the usual "exit status 1" wording.
  EXPECT_EQ(o.err.Message(), "2 of 9 tests failed");
  EXPECT_EQ(Children().size(), 1u);
  EXPECT_THAT(o.output, Not(HasSubstr("Rerunning")));
  EXPECT_THAT(o.output, Not(HasSubstr("Failed to run with Vantorel version")));
}

TEST_F(Pinning, PromotionProblemsNeverRerunTheCommand) {
  Workflow("workflowVersion: 1.0.0\nvantorelVersion: latest\n");
  Install("1.300.0", 0);
  Install("1.290.0", 0);
  Lock("1.290.0");
  // No path for the running executable: promotion fails after the child succeeded.
  cli::updates::SetExecutablePathProvider([]() -> support::Result<std::string> {
    return std::unexpected(support::New("no executable path"));
  });
  Outcome o = Run({});
  ASSERT_FALSE(o.err) << o.err.Message();
  EXPECT_THAT(o.output, HasSubstr("failed to promote version: no executable path"));
  // A working 1.290.0 is installed and locked, so a rerun was possible; the single entry shows
  // that a failed promotion did not trigger it.
  EXPECT_EQ(Children(), (std::vector<std::string>{"1.300.0 run --pinned"}));
  cli::updates::SetExecutablePathProvider([this]() -> support::Result<std::string> { return fakes.RunningExe(); });

  // An installed file that no longer matches its recorded checksum is not promoted.
  const std::string installed = Install("1.300.0", 0);
  // Overwrites the executable alone and leaves the `.sha256` file with the hash of the earlier
  // script, which creates the mismatch.
  ASSERT_FALSE(fs::OS().WriteFile(installed, "#!/bin/sh\nexit 0\n", 0755));
  std::string logged;
  auto ctx = cli::log::WithLogger(support::Background(),
                                  cli::log::New().WithWriter([&logged](std::string_view t) { logged.append(t); }));
  const std::string running = ReadFile(fakes.RunningExe());
  // The mismatch is logged and no error is returned, so the log and the unchanged running file are
  // the evidence.
  EXPECT_FALSE(model::promoteVersion(ctx, installed));
  EXPECT_THAT(logged, HasSubstr("failed to promote version: the installed executable does not match the checksum"));
  EXPECT_EQ(ReadFile(fakes.RunningExe()), running);
}

TEST_F(Pinning, TheRunningVersionRunsItselfAgain) {
  Workflow("workflowVersion: 1.0.0\nvantorelVersion: latest\n");
  // The running version equals the newest release and nothing is installed, so the child is the
  // running executable itself, logged as "running".
  Outcome o = Run({}, "1.300.0");
  ASSERT_FALSE(o.err) << o.err.Message();
  EXPECT_THAT(o.output, HasSubstr("Running with latest Vantorel version"));
  EXPECT_EQ(Children(), (std::vector<std::string>{"running run --pinned"}));
  // Guards against treating the running executable as an installed copy to be moved away after
  // success.
  EXPECT_TRUE(fs::OS().Exists(fakes.RunningExe()));
}

TEST_F(Pinning, TwoProcessesPromotingAtOnce) {
  const std::string installed = Install("1.300.0", 0);
  const std::string newest = ReadFile(installed);
  char self[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  // `readlink` does not add a terminating null, so the string is built from the returned length.
  const std::string exe(self, static_cast<std::size_t>(n));
  std::vector<std::unique_ptr<support::process::Process>> children;
  for (int i = 0; i < 2; ++i) {
    // The filter limits the new process to the one helper test, and the two variables make that
    // test promote instead of returning.
    support::process::Command c{.Program = exe,
                                .Args = {"--gtest_filter=PinningChild.PromotesWhenStartedByTheConcurrencyTest"},
                                .Env = {"PINNING_TEST_PROMOTE=" + installed, "PINNING_TEST_RUNNING=" + fakes.RunningExe()}};
    c.Timeout = std::chrono::seconds(30);
    auto started = support::process::Start(std::move(c));
    ASSERT_TRUE(started) << started.error().Message();
    // Both processes are started before either is waited for, so that their promotions can
    // overlap.
    children.push_back(std::move(*started));
  }
  int alreadyUpdated = 0;
  for (auto& child : children) {
    auto out = child->Wait();
    // A failed process carries its output inside the error; it is extracted so that the assertion
    // can show what the child printed.
    const auto* failed = out ? nullptr : support::As<support::process::Output>(out.error());
    ASSERT_TRUE(out) << out.error().Message() << (failed ? failed->Stdout + failed->Stderr : "");
    alreadyUpdated += out->Stdout.find("CLI was likely already updated, skipping promotion") != std::string::npos;
  }
  // The update lock puts the two in order: one replaces the executable, and the other finds that
  // done and skips without an error.
  EXPECT_EQ(alreadyUpdated, 1);
  EXPECT_EQ(ReadFile(fakes.RunningExe()), newest);
  EXPECT_FALSE(fs::OS().Exists(installed));
}

// Checks both sides of the boundary, with and without a leading "v"; text that is not a version,
// including the empty string, gives false.
TEST(PinningReleasedFlag, OnlyVersionsAfter1_256_0) {
  EXPECT_FALSE(model::pinningWasReleased("1.256.0"));
  EXPECT_TRUE(model::pinningWasReleased("1.256.1"));
  EXPECT_TRUE(model::pinningWasReleased("v2.0.0"));
  EXPECT_FALSE(model::pinningWasReleased("latest"));
  EXPECT_FALSE(model::pinningWasReleased(""));
}

}  // namespace
