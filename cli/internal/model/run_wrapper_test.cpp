/*
 * Runs a small `doit` command through the real root command and checks what the run wrapper does
 * around its handler. The fixture's `Declare` builds a command whose `PreRun` and handlers record
 * themselves in `trace`, and `Execute` registers it on a new root, runs it and returns the error,
 * so each test compares the recorded steps with the result. Temporary home, fake platform and
 * environment variables stand in for the user's setup. The last two tests work as a pair: one
 * starts this same executable inside a pseudo-terminal, where the other runs a command and prints
 * which handler was chosen.
 */
#include "cli/internal/model/run_wrapper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "cli/cmd/registration.h"
#include "cli/cmd/root.h"
#include "cli/cmd/services.h"
#include "cli/internal/auth/auth.h"
#include "cli/internal/auth/home_for_test.h"
#include "cli/internal/config/config.h"
#include "cli/internal/model/pinning.h"
#include "core/auth/fakes_for_test.h"
#include "core/auth/session.h"
#include "support/cli/command.h"
#include "support/process/process.h"

namespace {

namespace model = cli::model;
namespace flag = cli::model::flag;
namespace cmd = cli::cmd;
namespace fs = support::fs;
namespace pfake = core::auth::testfakes;
using ::testing::HasSubstr;

struct NameFlags {
  std::string Name;
};
VANTOREL_RECORD(NameFlags, "wrapper_test.NameFlags", VANTOREL_FIELD(Name, R"(json:"name")"));

// Steps are appended, so a test that executes more than once resets this in between; otherwise a
// later comparison would also see the earlier run's steps.
struct Trace {
  std::vector<std::string> steps;
  std::string workspace;  // seen by the handler
  std::string name;       // the record the handler got
};

struct RunWrapper : ::testing::Test {
  cli::testing::TempHome home;
  pfake::FakePlatform platform;
  Trace trace;
  // Other tests register services of their own.
  void SetUp() override { cmd::InstallServices(); }
  // Environment variables and the confirm callback belong to the whole process, so whatever a test
  // sets would carry over into the next one if it were not cleared here, even after a failed
  // assertion.
  void TearDown() override {
    unsetenv("GITHUB_ACTIONS");
    unsetenv("VANTOREL_CONFIRM_WORKSPACE");
    unsetenv(std::string(model::kPinnedResultDirEnv).c_str());
    cli::auth::SetConfirm({});
  }
  // `run` and `interactive` decide which handlers exist; with both false the command has none. The
  // lambdas capture `this`, so the result must not outlive the fixture.
  model::ExecutableCommand<NameFlags> Declare(bool run, bool interactive) {
    model::ExecutableCommand<NameFlags> d{
        .Usage = "doit [args]",
        .Short = "do it",
        .Flags = {flag::StringFlag{.Name = "name", .Description = "the name"}},
        .PreRun = [this](support::cli::Command&, NameFlags& f) {
          trace.steps.push_back("prerun");
          // Marks the record so that a test can tell the handler received this changed copy:
          // `--name x` arrives as "x+pre", and with no flag the name is "+pre".
          f.Name += "+pre";
          return support::Error();
        }};
    auto handler = [this](std::string which) {
      // `which` is captured by value because the returned handler runs long after this factory
      // call has ended.
      return [this, which](const model::Context& ctx, const NameFlags& f) -> support::Error {
        trace.steps.push_back(which);
        trace.name = f.Name;
        trace.workspace = core::auth::GetWorkspaceIDFromContext(ctx).value_or("");
        // A prefix test, since `PreRun` has already turned "fail" into "fail+pre" by the time the
        // handler sees it.
        if (f.Name.starts_with("fail")) return model::ErrNoRollback.Wrap(support::New("2 of 9 tests failed"));
        return support::Error();
      };
    };
    if (run) d.Run = handler("run");
    if (interactive) d.RunInteractive = handler("interactive");
    return d;
  }
  support::Error Execute(const model::ExecutableCommand<NameFlags>& d, std::vector<std::string> args,
                         std::string* stderrText = nullptr) {
    // The lambda holds its own copy of `d`, while the root is given only a span over `row`; `row`
    // therefore stays a local that lives until the command has run.
    const cmd::Registration row{.Name = "doit", .Register = [d](support::cli::Command& root, const cmd::RegistrationContext&) {
                                  return cmd::AddCommand(root, d);
                                }};
    auto root = cmd::NewRootWith("1.0.0", "linux_amd64", std::span(&row, 1));
    EXPECT_TRUE(root);
    args.insert(args.begin(), "doit");
    ::testing::internal::CaptureStderr();
    support::Error err = (*root)->Execute(args);
    // Ends the capture begun just before the run; it has to happen on every path, as GoogleTest
    // allows one stderr capture at a time.
    std::string text = ::testing::internal::GetCapturedStderr();
    if (stderrText) *stderrText = text;
    return err;
  }
};

TEST_F(RunWrapper, HandlersAreChosenByTerminalAndGitHubActions) {
  // Only an interactive handler, off a terminal: everything before runs, then the error.
  support::Error only = Execute(Declare(false, true), {"--name", "x"});
  EXPECT_EQ(only.Message(), "this command is only available in an interactive terminal");
  EXPECT_EQ(trace.steps, (std::vector<std::string>{"prerun"}));

  trace = {};
  // With no handler at all the outcome is the same error, because the wrapper only asks whether a
  // plain handler exists once the interactive one is ruled out.
  EXPECT_EQ(Execute(Declare(false, false), {}).Message(), "this command is only available in an interactive terminal");
  trace = {};
  EXPECT_FALSE(Execute(Declare(true, true), {"--name", "x", "positional", "args"}));
  EXPECT_EQ(trace.steps, (std::vector<std::string>{"prerun", "run"}));
  EXPECT_EQ(trace.name, "x+pre") << "the handler sees what PreRun changed";
  trace = {};
  setenv("GITHUB_ACTIONS", "true", 1);
  EXPECT_FALSE(Execute(Declare(true, true), {}));
  EXPECT_EQ(trace.steps, (std::vector<std::string>{"prerun", "run"}));
}

TEST_F(RunWrapper, ExperimentalNoteComesFirst) {
  auto d = Declare(false, false);
  d.Experimental = true;
  std::string err;
  // Without handlers the run must end in an error, yet the note and `PreRun` still appear, which
  // shows that both come before the choice of handler.
  EXPECT_TRUE(Execute(d, {}, &err));
  EXPECT_THAT(err, HasSubstr("This command is experimental and may change or be removed in future releases."));
  EXPECT_EQ(trace.steps, (std::vector<std::string>{"prerun"}));
}

TEST_F(RunWrapper, LoginAndWorkspaceConfirmation) {
  // No key, no login required: the command runs without a session.
  EXPECT_FALSE(Execute(Declare(true, false), {}));
  EXPECT_EQ(trace.workspace, "");
  // A configured key is used by the commands that require login, and by no other: those
  // never contact the platform, not even when the key is rejected.
  platform.AddKey("k", "ws-1");
  platform.AddWorkspace("ws-1", "Payments", "payments", "org-1");
  platform.AddOrganization("org-1", "Acme", "acme", false);
  ASSERT_FALSE(cli::config::SetVantorelAPIKey("k"));
  auto needsLogin = Declare(true, false);
  needsLogin.RequiresAuth = true;
  EXPECT_FALSE(Execute(needsLogin, {}));
  EXPECT_EQ(trace.workspace, "ws-1");
  // The count is taken after the authenticated run and compared again after the plain one, so a
  // single extra validation request would show up.
  const std::size_t validations = platform.Requests("/v1/auth/validate").size();
  trace = {};
  EXPECT_FALSE(Execute(Declare(true, false), {}));
  EXPECT_EQ(trace.workspace, "");
  EXPECT_EQ(platform.Requests("/v1/auth/validate").size(), validations);

  // Confirmation requested and declined: the command does not run.
  setenv("VANTOREL_CONFIRM_WORKSPACE", "true", 1);
  cli::auth::SetConfirm([](std::string, bool) { return false; });
  trace = {};
  EXPECT_EQ(Execute(needsLogin, {}).Message(), "command cancelled by user");
  // `PreRun` comes before login and confirmation, so it is recorded even when the user declines;
  // the handler's "run" must be absent.
  EXPECT_EQ(trace.steps, (std::vector<std::string>{"prerun"}));
  unsetenv("VANTOREL_CONFIRM_WORKSPACE");

  // A rejected key stops a command that requires login.
  ASSERT_FALSE(cli::config::SetVantorelAPIKey("revoked"));
  auto d = Declare(true, false);
  d.RequiresAuth = true;
  trace = {};
  EXPECT_THAT(Execute(d, {}).Message(), HasSubstr("API key is invalid"));
  EXPECT_EQ(trace.steps, (std::vector<std::string>{"prerun"}));
}

TEST_F(RunWrapper, APinnedChildLeavesItsNoRollbackFailureForTheParent) {
  auto dir = fs::OS().MkdirTemp("", "wrapper-result-*");
  ASSERT_TRUE(dir);
  // Sets the mode explicitly, because the result is written only into a folder closed to group and
  // others.
  ASSERT_EQ(::chmod(dir->c_str(), 0700), 0);
  setenv(std::string(model::kPinnedResultDirEnv).c_str(), dir->c_str(), 1);
  support::Error err = Execute(Declare(true, false), {"--name", "fail"});
  ASSERT_TRUE(err);
  EXPECT_EQ(fs::OS().ReadFile(*dir + "/result").value_or(""), "2 of 9 tests failed");
  // The mask drops the file type bits and keeps the permissions: owner read and write only.
  EXPECT_EQ(fs::OS().Stat(*dir + "/result")->Mode & 0777, 0600u);

  // Only into a private folder; and only marked failures are reported.
  ASSERT_FALSE(fs::OS().Remove(*dir + "/result"));
  // Opens the folder to other users. The command must still return its failure, but leave no
  // result file; the earlier file was removed first so that the check means something.
  ASSERT_EQ(::chmod(dir->c_str(), 0755), 0);
  EXPECT_TRUE(Execute(Declare(true, false), {"--name", "fail"}));
  EXPECT_FALSE(fs::OS().Exists(*dir + "/result"));
  ASSERT_EQ(::chmod(dir->c_str(), 0700), 0);
  EXPECT_FALSE(Execute(Declare(true, false), {"--name", "ok"}));
  EXPECT_FALSE(fs::OS().Exists(*dir + "/result"));
  (void)fs::OS().RemoveAll(*dir);
}

// On a terminal: this executable, started again inside a pseudo-terminal for this one test,
// runs a command with both handlers and says which ran; run otherwise, it has nothing to do.
TEST(RunWrapperTerminal, ReportsTheHandlerChosenOnATerminal) {
  // In an ordinary run of the suite the variable is unset and the test passes at once; only the
  // child started below goes further.
  if (std::getenv("RUN_WRAPPER_TTY_CHILD") == nullptr) return;
  cmd::SetHooks({});  // no update check from the terminal
  cmd::InstallServices();
  // Stays "none" if the command fails before reaching a handler, so the printed line tells that
  // case apart.
  std::string ran = "none";
  auto handler = [&ran](std::string which) {
    return [&ran, which](const model::Context&, const NameFlags&) {
      ran = which;
      return support::Error();
    };
  };
  model::ExecutableCommand<NameFlags> d{.Usage = "doit", .Short = "do it", .Run = handler("run"),
                                        .RunInteractive = handler("interactive")};
  const cmd::Registration row{.Name = "doit", .Register = [d](support::cli::Command& root, const cmd::RegistrationContext&) {
                                return cmd::AddCommand(root, d);
                              }};
  auto root = cmd::NewRootWith("1.0.0", "linux_amd64", std::span(&row, 1));
  std::vector<std::string> args{"doit"};
  support::Error err = root ? (*root)->Execute(args) : root.error();
  std::printf("handler=%s error=%s\n", ran.c_str(), err ? err.Message().c_str() : "");
  std::fflush(stdout);
  // Leaves at once, without GoogleTest's closing work or static destructors. `_Exit` need not
  // flush stdio buffers, hence the explicit flush before it.
  std::_Exit(0);
}

TEST(RunWrapperTerminal, TheInteractiveHandlerRunsOnATerminalOutsideGitHubActions) {
  auto script = support::process::LookPath("script");
  if (!script) GTEST_SKIP() << "no script(1) to make a pseudo-terminal";
  char self[PATH_MAX];
  // `readlink` adds no terminating zero, so the path is later built from `self` and the returned
  // length `n`.
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  const std::string child =
      std::string(self, static_cast<std::size_t>(n)) + " --gtest_filter=RunWrapperTerminal.ReportsTheHandlerChosenOnATerminal";
  cli::testing::TempHome home;
  // An empty GITHUB_ACTIONS is not "true", so the first case counts as outside GitHub Actions and
  // expects the interactive handler; the second expects the plain one on the same kind of
  // terminal.
  for (const auto& [gha, want] : {std::pair<std::string, std::string>{"", "handler=interactive"}, {"true", "handler=run"}}) {
    // `script` runs the child on a pseudo-terminal and passes its output on to our stdout; -q
    // drops its own messages, -e returns the child's exit status, and /dev/null takes the
    // transcript. The empty GTEST_OUTPUT keeps the child from writing a test report of its own.
    support::process::Command c{.Program = *script, .Args = {"-qec", child, "/dev/null"},
                                .Env = {"RUN_WRAPPER_TTY_CHILD=1", "GITHUB_ACTIONS=" + gha, "HOME=" + home.Path(),
                                        "VANTOREL_API_KEY=", "GTEST_OUTPUT="}};
    c.Timeout = std::chrono::seconds(60);
    auto out = support::process::Run(c);
    ASSERT_TRUE(out) << out.error().Message();
    // Searches for a substring because GoogleTest's own lines surround the report; the " error="
    // that follows makes the handler name match in full.
    EXPECT_THAT(out->Stdout, HasSubstr(want + " error=")) << "GITHUB_ACTIONS=" << gha << "\n" << out->Stdout;
  }
}

}  // namespace
