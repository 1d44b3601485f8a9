#include "cli/cmd/auth.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "cli/cmd/registration.h"
#include "cli/cmd/root.h"
#include "cli/internal/auth/home_for_test.h"
#include "cli/internal/config/config.h"
#include "core/auth/fakes_for_test.h"
#include "core/auth/login.h"
#include "support/cli/command.h"
#include "support/testing/binary.h"

namespace {

namespace cmd = cli::cmd;
namespace config = cli::config;
namespace pfake = core::auth::testfakes;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

struct AuthCommands : ::testing::Test {
  cli::testing::TempHome home;
  pfake::FakePlatform platform;
  void SetUp() override {
    platform.AddKey("key-from-login", "ws-login", "acme", "payments");
    core::auth::SetLoginTimeout(20s);
  }
  void TearDown() override {
    core::auth::SetLoginTimeout(180s);
    cmd::SetWorkspaceChooser({});
    unsetenv("GITHUB_ACTIONS");
    unsetenv("VANTOREL_LOGIN_CALLBACK_PORT");
  }
  struct Run {
    support::Error err;
    std::string out, err_text;
  };
  Run Auth(std::vector<std::string> args) {
    const cmd::Registration row{.Name = "auth", .Register = [](support::cli::Command& root, const cmd::RegistrationContext&) {
                                  return cmd::authInit(root);
                                }};
    auto root = cmd::NewRootWith("1.0.0", "linux_amd64", std::span(&row, 1));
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
  ASSERT_FALSE(config::SetVantorelAPIKey("stored-but-ignored"));
  Run r = Auth({"login"});
  ASSERT_FALSE(r.err) << r.err.Message();
  EXPECT_THAT(r.out, HasSubstr("Opening URL in your browser: "));
  EXPECT_EQ(r.out.find("Authentication needed"), std::string::npos) << "login forces the browser";
  EXPECT_EQ(config::GetVantorelAPIKey(), "key-from-login");
  EXPECT_EQ(config::GetString("vantorel_workspace_id"), "ws-login");
  EXPECT_EQ(config::GetString("vantorel_customer_id"), "cust-1");
  EXPECT_EQ(config::GetWorkspaceAPIKey("acme", "payments"), "key-from-login");
  EXPECT_EQ(home.ConfigMode(), 0600u);
  EXPECT_EQ(r.out.find("key-from-login") + r.err_text.find("key-from-login"), 2 * std::string::npos);
}

TEST_F(AuthCommands, LoginFailures) {
  setenv("GITHUB_ACTIONS", "true", 1);
  setenv("VANTOREL_API_KEY", "key-from-login", 1);
  Run gha = Auth({"login"});
  EXPECT_EQ(gha.err.Message(),
            "authentication is required to run this action, please set the VANTOREL_API_KEY environment variable");
  unsetenv("GITHUB_ACTIONS");
  unsetenv("VANTOREL_API_KEY");

  // A forged callback (no state) is refused; the time-out ends the wait and frees the port.
  platform.Web = pfake::WebApp::NoState;
  core::auth::SetLoginTimeout(800ms);
  auto probe = support::http::Server::Start([](const support::http::ServerRequest&, support::http::ServerResponse&) {});
  ASSERT_TRUE(probe);
  const int port = (*probe)->Port();
  (*probe)->Stop();
  setenv("VANTOREL_LOGIN_CALLBACK_PORT", std::to_string(port).c_str(), 1);
  pfake::StubBrowser browser;
  Run forged = Auth({"login"});
  EXPECT_EQ(forged.err.Message(), "authentication timed out");
  EXPECT_EQ(config::GetVantorelAPIKey(), "");
  EXPECT_TRUE(support::http::Server::Start([](const support::http::ServerRequest&, support::http::ServerResponse&) {},
                                           {.Port = port}));
}

TEST_F(AuthCommands, StatusShowsItsFourStates) {
  Run none = Auth({"status"});
  ASSERT_FALSE(none.err);
  EXPECT_EQ(none.err_text,
            "Authentication Status: Not authenticated\n\nNo API key found. Run 'vantorel auth login' to authenticate.\n");

  ASSERT_FALSE(config::SetVantorelAPIKey("key-from-login"));
  setenv("VANTOREL_API_KEY", "rejected", 1);
  Run invalid = Auth({"status"});
  unsetenv("VANTOREL_API_KEY");
  ASSERT_FALSE(invalid.err);
  EXPECT_EQ(invalid.err_text,
            "Authentication Status: Invalid\n\nError: {\"message\":\"API key is invalid\",\"status_code\":401}\n"
            "Run 'vantorel auth login' to re-authenticate.\n");

  Run ok = Auth({"status"});
  ASSERT_FALSE(ok.err);
  EXPECT_EQ(ok.err_text, "Authentication Status: Authenticated\n\nOrganization:    acme\nWorkspace:       payments\n"
                         "Workspace ID:    ws-login\nWorkspace URL:   " +
                             platform.URL() + "/org/acme/payments\n");

  // Accepted, but the service names no workspace: the accessor's error without hint.
  platform.ScriptValidation({{200, R"({"org_slug":"acme"})"}});
  Run noWorkspace = Auth({"status"});
  ASSERT_FALSE(noWorkspace.err);
  EXPECT_THAT(noWorkspace.err_text, ::testing::StartsWith("Authentication Status: "));
}

TEST_F(AuthCommands, SwitchOffersSelfFirstAndLogsIn) {
  ASSERT_FALSE(config::SetWorkspaceAPIKey("beta", "x", "k-beta"));
  ASSERT_FALSE(config::SetWorkspaceAPIKey("vantorel-self", "vantorel-self", "k-self"));
  ASSERT_FALSE(config::SetWorkspaceAPIKey("acme", "abc", "key-from-login"));
  EXPECT_EQ(cmd::switchChoices(), (std::vector<std::string>{"vantorel-self@vantorel-self", "acme@abc", "beta@x"}));

  std::vector<std::string> offered;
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
  EXPECT_EQ(config::GetString("vantorel_workspace_id"), "ws-login");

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
  EXPECT_THAT(Auth({"status"}).err_text, ::testing::StartsWith("Authentication Status: Not authenticated"));
}

TEST(AuthBinary, RunsWithoutThePlatformWhereItNeedsNone) {
  cli::testing::TempHome home;
  auto status = support::testing::RunBinary({"auth", "status"}, {"HOME=" + home.Path(), "VANTOREL_API_KEY="});
  EXPECT_EQ(status.ExitCode, 0);
  EXPECT_THAT(status.Stderr, HasSubstr("Authentication Status: Not authenticated"));
  auto login = support::testing::RunBinary({"auth", "login"}, {"HOME=" + home.Path(), "GITHUB_ACTIONS=true"});
  EXPECT_EQ(login.ExitCode, 1);
  EXPECT_THAT(login.Stderr, HasSubstr("please set the VANTOREL_API_KEY environment variable"));
  auto group = support::testing::RunBinary({"auth"}, {"HOME=" + home.Path()});
  EXPECT_EQ(group.ExitCode, 0);
  EXPECT_THAT(group.Stdout, HasSubstr("Available Commands:\n  login    Authenticate the CLI\n  logout   Logout of the CLI\n"
                                      "  switch   Switch between authenticated workspaces\n  status   Show authentication status"));
}

}  // namespace
