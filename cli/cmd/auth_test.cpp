/*
 * Tests the auth commands at two levels. The in-process tests run a root command that holds only
 * `auth`, with a fake platform and, where a login needs it, a stub browser. The others start the
 * built executable and check exit codes, output streams and how long it takes. A temporary home
 * isolates the stored settings, and the in-process tests read those settings through the same
 * config functions as the commands to see what a run changed. Time-outs, the chooser and
 * environment variables are process-wide, so they have to be put back between tests.
 */
#include "cli/cmd/auth.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "cli/cmd/registration.h"
#include "cli/cmd/root.h"
#include "cli/internal/auth/home_for_test.h"
#include "cli/internal/config/config.h"
#include "core/auth/fakes_for_test.h"
#include "core/auth/login.h"
#include "support/cli/command.h"
#include "support/fs/fs.h"
#include "support/testing/binary.h"
#include "support/testing/patience.h"
#include "support/testing/port_lock.h"

// Named, so that the aliases below stay out of the global scope of a unity build.
namespace auth_cmd_test {
namespace {

namespace cmd = cli::cmd;
namespace config = cli::config;
namespace pfake = core::auth::testfakes;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// Members are built in the order declared and destroyed in reverse, so the home directory exists
// before the platform starts and outlasts it.
struct AuthCommands : ::testing::Test {
  cli::testing::TempHome home;
  pfake::FakePlatform platform;
  void SetUp() override {
    // This is the one key the fixture registers. The tests use other values, such as "rejected"
    // and "k-beta", as keys the platform refuses.
    platform.AddKey("key-from-login", "ws-login", "acme", "payments");
    // Shorter than the 180 s that TearDown sets, so a login whose callback never arrives fails the
    // test sooner.
    core::auth::SetLoginTimeout(20s);
  }
  void TearDown() override {
    core::auth::SetLoginTimeout(180s);
    // Tests may install a chooser that captures their locals by reference. It has to go before
    // another test could call it with those locals gone. TearDown runs even when a failed ASSERT
    // leaves the test body early.
    cmd::SetWorkspaceChooser({});
    unsetenv("GITHUB_ACTIONS");
    unsetenv("VANTOREL_LOGIN_CALLBACK_PORT");
  }
  // err is the error Execute returned, while err_text is what was written to standard error. A
  // failed status check is expected to fill only the first.
  struct Run {
    support::Error err;
    std::string out, err_text;
  };
  // Builds a fresh root for each call, so one run leaves no command state to the next; what
  // carries over is the config in the temporary home and the process environment.
  Run Auth(std::vector<std::string> args) {
    // The registration table is a span over this one local, which stays alive until after Execute
    // has returned.
    const cmd::Registration row{.Name = "auth", .Register = [](support::cli::Command& root, const cmd::RegistrationContext&) {
                                  return cmd::authInit(root);
                                }};
    auto root = cmd::NewRootWith("1.0.0", "linux_amd64", std::span(&row, 1));
    // EXPECT is used because the ASSERT macros return without a value, which a function returning
    // Run cannot do.
    EXPECT_TRUE(root);
    args.insert(args.begin(), "auth");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Run r;
    r.err = (*root)->Execute(args);
    r.err_text = ::testing::internal::GetCapturedStderr();
    r.out = ::testing::internal::GetCapturedStdout();
    return r;
  }
};

TEST_F(AuthCommands, LoginThroughTheBrowserSavesTheSession) {
  pfake::StubBrowser browser;
  // An Error tests true when it holds a failure, so ASSERT_FALSE here means the key was stored.
  // With a key in place, the login below has to go to the browser only because it is forced.
  ASSERT_FALSE(config::SetVantorelAPIKey("stored-but-ignored"));
  Run r = Auth({"login"});
  ASSERT_FALSE(r.err) << r.err.Message();
  EXPECT_THAT(r.out, HasSubstr("Opening URL in your browser: "));
  EXPECT_EQ(r.out.find("Authentication needed"), std::string::npos) << "login forces the browser";
  EXPECT_EQ(config::GetVantorelAPIKey(), "key-from-login");
  EXPECT_EQ(config::GetString("vantorel_workspace_id"), "ws-login");
  EXPECT_EQ(config::GetString("vantorel_customer_id"), "cust-1");
  EXPECT_EQ(config::GetWorkspaceAPIKey("acme", "payments"), "key-from-login");
  // The config file now holds keys, so only its owner may read or write it.
  EXPECT_EQ(home.ConfigMode(), 0600u);
  // A search that finds nothing returns npos, and two of them add up to 2 * npos with the same
  // unsigned wrap-around on both sides. A key found at a real position in either stream makes the
  // sum differ.
  EXPECT_EQ(r.out.find("key-from-login") + r.err_text.find("key-from-login"), 2 * std::string::npos);
}

TEST_F(AuthCommands, LoginFailures) {
  setenv("GITHUB_ACTIONS", "true", 1);
  // The platform would accept this key, so the refusal shows that a forced login under GitHub
  // Actions does not fall back on the environment.
  setenv("VANTOREL_API_KEY", "key-from-login", 1);
  Run gha = Auth({"login"});
  EXPECT_EQ(gha.err.Message(),
            "authentication is required to run this action, please set the VANTOREL_API_KEY environment variable");
  // Left set, this would refuse the next login before it ever waited for a callback.
  unsetenv("GITHUB_ACTIONS");
  unsetenv("VANTOREL_API_KEY");

  // A forged callback (no state) is refused; the time-out ends the wait and frees the port.
  platform.Web = pfake::WebApp::NoState;
  core::auth::SetLoginTimeout(800ms);
  // A throwaway server finds a free port, which is then fixed as the callback port. Knowing the
  // number lets the end of the test bind it again and so prove that the timed-out login released
  // it.
  auto probe = support::http::Server::Start([](const support::http::ServerRequest&, support::http::ServerResponse&) {});
  ASSERT_TRUE(probe);
  const int port = (*probe)->Port();
  (*probe)->Stop();
  setenv("VANTOREL_LOGIN_CALLBACK_PORT", std::to_string(port).c_str(), 1);
  pfake::StubBrowser browser;
  Run forged = Auth({"login"});
  EXPECT_EQ(forged.err.Message(), "authentication timed out");
  // The forged callback delivered nothing that was stored.
  EXPECT_EQ(config::GetVantorelAPIKey(), "");
  EXPECT_TRUE(support::http::Server::Start([](const support::http::ServerRequest&, support::http::ServerResponse&) {},
                                           {.Port = port}));
}

TEST_F(AuthCommands, StatusFailsWithoutAValidKeyAndSaysWhy) {
  Run none = Auth({"status"});
  EXPECT_EQ(none.err.Message(), "not authenticated: no API key found; run 'vantorel auth login' to authenticate");
  EXPECT_EQ(none.err_text, "");

  // The stored key is valid and the one in the environment is not, so the rejection shows that the
  // environment wins. Once the variable is removed, the same stored key makes the later status run
  // succeed.
  ASSERT_FALSE(config::SetVantorelAPIKey("key-from-login"));
  setenv("VANTOREL_API_KEY", "rejected", 1);
  Run invalid = Auth({"status"});
  unsetenv("VANTOREL_API_KEY");
  EXPECT_EQ(invalid.err.Message(),
            "not authenticated: the API key was rejected (status 401): API key is invalid; "
            "run 'vantorel auth login' to re-authenticate");
  EXPECT_EQ(invalid.err_text, "");

  Run ok = Auth({"status"});
  ASSERT_FALSE(ok.err);
  // The report is expected on standard error, blank line included, and the workspace URL is the
  // server's address followed by /org/, the organization and the workspace.
  EXPECT_EQ(ok.err_text, "Authentication Status: Authenticated\n\nOrganization:    acme\nWorkspace:       payments\n"
                         "Workspace ID:    ws-login\nWorkspace URL:   " +
                             platform.URL() + "/org/acme/payments\n");

  // Accepted, but the service names no workspace.
  platform.ScriptValidation({{200, R"({"org_slug":"acme"})"}});
  Run noWorkspace = Auth({"status"});
  EXPECT_EQ(noWorkspace.err.Message(), "not authenticated: the platform named no workspace for the API key");
}

TEST_F(AuthCommands, SwitchOffersSelfFirstAndLogsIn) {
  // Saved in an order that is neither sorted nor self first, so the expected list checks both
  // rules.
  ASSERT_FALSE(config::SetWorkspaceAPIKey("beta", "x", "k-beta"));
  ASSERT_FALSE(config::SetWorkspaceAPIKey("vantorel-self", "vantorel-self", "k-self"));
  ASSERT_FALSE(config::SetWorkspaceAPIKey("acme", "abc", "key-from-login"));
  EXPECT_EQ(cmd::switchChoices(), (std::vector<std::string>{"vantorel-self@vantorel-self", "acme@abc", "beta@x"}));

  std::vector<std::string> offered;
  // Captured by reference, so changing pick later redirects the chooser already installed.
  std::string pick = "acme@abc";
  cmd::SetWorkspaceChooser([&](const std::string& title, const std::vector<std::string>& entries) {
    EXPECT_EQ(title, "Select a workspace to switch to");
    offered = entries;
    return pick;
  });
  Run r = Auth({"switch"});
  ASSERT_FALSE(r.err) << r.err.Message();
  EXPECT_EQ(offered.size(), 3u);
  EXPECT_EQ(config::GetVantorelAPIKey(), "key-from-login");
  // The ID comes from the platform's answer for the key, not from the entry's name: the key is
  // stored under "acme@abc", while the platform knows it as ws-login.
  EXPECT_EQ(config::GetString("vantorel_workspace_id"), "ws-login");

  // These split into one, one and three parts, and each is refused before the stored default is
  // touched.
  for (std::string bad : {"", "no-at-sign", "a@b@c"}) {
    pick = bad;
    EXPECT_EQ(Auth({"switch"}).err.Message(), "failed to switch workspaces. Unrecognized key format") << bad;
  }
  // A stored key the platform rejects stays the default, with empty workspace and customer.
  pick = "beta@x";
  Run rejected = Auth({"switch"});
  EXPECT_THAT(rejected.err.Message(), HasSubstr("API key is invalid"));
  EXPECT_EQ(config::GetVantorelAPIKey(), "k-beta");
  EXPECT_EQ(config::GetString("vantorel_workspace_id"), "");

  // Logout leaves the workspace keys; status is then not authenticated.
  ASSERT_FALSE(Auth({"logout"}).err);
  EXPECT_EQ(config::GetWorkspaceAPIKey("beta", "x"), "k-beta");
  EXPECT_THAT(Auth({"status"}).err.Message(), ::testing::StartsWith("not authenticated: no API key found"));
}

TEST(AuthBinary, RunsWithoutThePlatformWhereItNeedsNone) {
  cli::testing::TempHome home;
  auto status = support::testing::RunBinary({"auth", "status"}, {"HOME=" + home.Path(), "VANTOREL_API_KEY="});
  EXPECT_EQ(status.ExitCode, 1);
  EXPECT_EQ(status.Stdout, "");
  // Comparing the whole text, newline included, shows that the error is printed once and without
  // usage help.
  EXPECT_EQ(status.Stderr, "not authenticated: no API key found; run 'vantorel auth login' to authenticate\n");
  auto login = support::testing::RunBinary({"auth", "login"}, {"HOME=" + home.Path(), "GITHUB_ACTIONS=true"});
  EXPECT_EQ(login.ExitCode, 1);
  EXPECT_THAT(login.Stderr, HasSubstr("please set the VANTOREL_API_KEY environment variable"));
  auto group = support::testing::RunBinary({"auth"}, {"HOME=" + home.Path()});
  EXPECT_EQ(group.ExitCode, 0);
  EXPECT_THAT(group.Stdout, HasSubstr("Available Commands:\n  login    Authenticate the CLI\n  logout   Logout of the CLI\n"
                                      "  switch   Switch between authenticated workspaces\n  status   Show authentication status"));
}

// A key is configured but the platform does not answer (nothing listens at the local server
// address): the offline commands run at once, and the status check gives up within its
// deadline with the reason.
TEST(AuthBinary, AConfiguredKeyNeverHoldsUpOfflineCommands) {
  cli::testing::TempHome home;
  const std::string overlay = support::testing::SourcePath("examples/bookstore.overlay.yaml").string();
  const std::vector<std::string> env{"HOME=" + home.Path(), "VANTOREL_API_KEY=abc", "GITHUB_ACTIONS=",
                                     "VANTOREL_SERVER_URL=http://localhost:35291"};
  const auto started = std::chrono::steady_clock::now();
  auto validate = support::testing::RunBinary({"overlay", "validate", "--overlay", overlay}, env);
  EXPECT_EQ(validate.ExitCode, 0) << validate.Stderr;
  // Gives `clean --global` a directory to find in the fresh home.
  ASSERT_FALSE(support::fs::OS().MkdirAll(home.Path() + "/.vantorel"));
  auto clean = support::testing::RunBinary({"clean", "--global"}, env);
  EXPECT_EQ(clean.ExitCode, 0) << clean.Stderr;
  EXPECT_LT(std::chrono::steady_clock::now() - started, support::testing::Scaled(10s));

  const auto checking = std::chrono::steady_clock::now();
  auto status = support::testing::RunBinary({"auth", "status"}, env);
  EXPECT_LT(std::chrono::steady_clock::now() - checking, support::testing::Scaled(15s));
  EXPECT_EQ(status.ExitCode, 1);
  // (A fake platform of another test run may answer at that address: the key is then rejected.)
  EXPECT_THAT(status.Stderr, ::testing::StartsWith("not authenticated: the "));
  // The first newline being the last character means exactly one line. Empty text would also pass,
  // as both sides would be npos, but the prefix check above rules that out.
  EXPECT_EQ(status.Stderr.find('\n'), status.Stderr.size() - 1) << status.Stderr;
}

// A platform that takes the connection and never answers: offline commands do not notice, and
// the key check ends at its one overall deadline.
TEST(AuthBinary, AStalledPlatformHoldsTheKeyCheckForItsDeadlineOnly) {
  // Taken because the port is fixed, not picked by the system. As the first local it is released
  // last, after the listener has been closed.
  support::testing::PortLock turn(35291);
  // SOCK_CLOEXEC keeps the executables started below from inheriting the listening socket.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  const int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(35291);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Nothing ever calls accept. The kernel completes connections from the backlog by itself, so the
  // client connects and then waits for an answer that does not come.
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 16) != 0) {
    ::close(listener);
    GTEST_SKIP() << "port 35291 of the local server address is taken";
  }
  cli::testing::TempHome home;
  const std::string overlay = support::testing::SourcePath("examples/bookstore.overlay.yaml").string();
  const std::vector<std::string> env{"HOME=" + home.Path(), "VANTOREL_API_KEY=abc", "GITHUB_ACTIONS=",
                                     "VANTOREL_SERVER_URL=http://localhost:35291"};
  auto started = std::chrono::steady_clock::now();
  auto validate = support::testing::RunBinary({"overlay", "validate", "--overlay", overlay}, env);
  EXPECT_EQ(validate.ExitCode, 0) << validate.Stderr;
  EXPECT_LT(std::chrono::steady_clock::now() - started, support::testing::Scaled(5s));

  started = std::chrono::steady_clock::now();
  auto status = support::testing::RunBinary({"auth", "status"}, env);
  const auto took = std::chrono::steady_clock::now() - started;
  // The lower bound proves that status really waited on the stalled platform instead of failing at
  // once; 4 s leaves a margin under the 5 s deadline named in the message. The upper bound leaves
  // room for start-up but would catch a deadline that began afresh with each of several attempts.
  EXPECT_GE(took, 4s);
  EXPECT_LT(took, support::testing::Scaled(15s));
  EXPECT_EQ(status.ExitCode, 1);
  EXPECT_THAT(status.Stderr, ::testing::StartsWith("not authenticated: the platform could not be reached: no answer from "
                                                   "http://localhost:35291 within 5 s"));
  ::close(listener);
}

}  // namespace
}  // namespace auth_cmd_test
