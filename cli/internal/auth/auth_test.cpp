/*
 * Drives the stored-key session, logout, workspace confirmation, the SDK factory and link
 * shortening against a fake platform, with the user configuration in a temporary home. Tests
 * register keys and workspaces with the platform, put a key in the configuration or the
 * environment, and check the results along with the requests that arrived, since some rules are
 * about not contacting the platform. Log output collects in one string, so tests can also assert
 * what was written and what was kept out.
 */
#include "cli/internal/auth/auth.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/internal/auth/home_for_test.h"
#include "cli/internal/config/config.h"
#include "cli/internal/links/links.h"
#include "cli/internal/log/log.h"
#include "cli/internal/sdk/sdk.h"
#include "core/auth/fakes_for_test.h"
#include "core/auth/session.h"

namespace {

namespace auth = cli::auth;
namespace config = cli::config;
namespace pfake = core::auth::testfakes;
using ::testing::HasSubstr;

// Member order matters: destruction runs backwards, so the context, whose log writer appends to
// `logged`, goes before that string, and the temporary home goes last.
struct AuthTest : ::testing::Test {
  cli::testing::TempHome home;
  pfake::FakePlatform platform;
  std::string logged;
  // Debug level makes the check that a rejected key is never logged cover the debug lines too.
  support::Context ctx = cli::log::WithLogger(
      support::Background(), cli::log::New().WithLevel("debug").WithWriter([this](std::string_view t) { logged.append(t); }));
  // The confirmation hook and these variables belong to the process and would leak into the next
  // test. The hook installed by `WorkspaceConfirmation` also refers to locals of that test body,
  // which are gone by now.
  void TearDown() override {
    auth::SetConfirm({});
    unsetenv("VANTOREL_CONFIRM_WORKSPACE");
    unsetenv("GITHUB_ACTIONS");
  }
};

TEST_F(AuthTest, ExistingKeysAreValidatedAndRecorded) {
  // No key: nothing is contacted and the context stays as it was.
  auto none = auth::UseExistingAPIKeyIfAvailable(ctx);
  ASSERT_TRUE(none);
  EXPECT_FALSE(core::auth::GetWorkspaceIDFromContext(*none));
  EXPECT_TRUE(platform.Requests("/v1/auth/validate").empty());

  // A key from the environment is validated and stored as the default, customer id empty.
  platform.AddKey("env-key", "ws-1", "acme", "payments");
  setenv("VANTOREL_API_KEY", "env-key", 1);
  auto session = auth::UseExistingAPIKeyIfAvailable(ctx);
  ASSERT_TRUE(session) << session.error().Message();
  EXPECT_EQ(*core::auth::GetWorkspaceIDFromContext(*session), "ws-1");
  // With the variable gone, the key read next can only come from the stored configuration.
  unsetenv("VANTOREL_API_KEY");
  EXPECT_EQ(config::GetVantorelAPIKey(), "env-key");
  EXPECT_EQ(config::GetString("vantorel_workspace_id"), "ws-1");
  EXPECT_EQ(config::GetString("vantorel_customer_id"), "");
  // The key is also filed under its organisation and workspace slugs, beside the default.
  EXPECT_EQ(config::GetWorkspaceAPIKey("acme", "payments"), "env-key");
  EXPECT_EQ(home.ConfigMode(), 0600u);

  // A key the platform rejects: the service's error, and the key stays stored.
  ASSERT_FALSE(config::SetVantorelAPIKey("revoked"));
  auto rejected = auth::UseExistingAPIKeyIfAvailable(ctx);
  ASSERT_FALSE(rejected);
  EXPECT_THAT(rejected.error().Message(), HasSubstr("API key is invalid"));
  EXPECT_EQ(config::GetVantorelAPIKey(), "revoked");
  EXPECT_EQ(logged.find("revoked"), std::string::npos);
}

TEST_F(AuthTest, LogoutKeepsWorkspaceKeys) {
  // An `Error` is true when it holds a failure, so ASSERT_FALSE means success here; a `Result` is
  // the other way round.
  ASSERT_FALSE(config::SetVantorelAuthInfo({"acme", "payments"}, "k1", "ws-1", "c1"));
  EXPECT_FALSE(auth::Logout(ctx));
  EXPECT_EQ(config::GetVantorelAPIKey(), "");
  EXPECT_EQ(config::GetWorkspaceAPIKey("acme", "payments"), "k1");
  EXPECT_EQ(logged, "") << "the success line shows only on a terminal";
}

TEST_F(AuthTest, SDKNeedsAKeyAndHonoursTheServerSetting) {
  unsetenv("VANTOREL_SERVER_URL");
  auto none = cli::sdk::InitSDK();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), cli::sdk::kNoAPIKey);
  platform.AddKey("k", "ws-1");
  setenv("VANTOREL_SERVER_URL", platform.URL().c_str(), 1);
  // The environment setting has to win over the server the caller passes. Names under .invalid
  // never resolve, so the validation below can succeed only if the request went to the fake
  // platform.
  const platform_client::SDKOption callerServer[] = {platform_client::WithServerURL("https://elsewhere.invalid")};
  auto sdk = cli::sdk::InitSDKWithKey("k", callerServer);
  ASSERT_TRUE(sdk);
  auto validated = (*sdk)->Auth->ValidateAPIKey(ctx);
  ASSERT_TRUE(validated) << validated.error().Message();
  EXPECT_EQ(platform.Requests("/v1/auth/validate").back().Header.Get("x-api-key"), "k");
}

TEST_F(AuthTest, WorkspaceConfirmation) {
  platform.AddKey("k", "ws-1");
  platform.AddKey("self-key", "self");
  platform.AddWorkspace("ws-1", "", "payments", "org-1");
  platform.AddWorkspace("self", "Self", "self", "org-2");
  platform.AddOrganization("org-1", "Acme", "acme", std::nullopt);
  platform.AddOrganization("org-2", "Vantorel", "vantorel", true);
  ASSERT_FALSE(config::SetVantorelAPIKey("k"));
  // Drops the fixture's debug level, so the workspace line checked further down has to appear at
  // the logger's default level. The session derives from this context, so the logger must be in
  // place first.
  ctx = cli::log::WithLogger(support::Background(),
                             cli::log::New().WithWriter([this](std::string_view t) { logged.append(t); }));
  auto session = core::auth::NewContextWithSDK(ctx, "k");
  ASSERT_TRUE(session);
  std::vector<std::string> asked;
  bool answer = false;
  auth::SetConfirm([&](std::string q, bool def) {
    EXPECT_FALSE(def);
    asked.push_back(q);
    return answer;
  });

  EXPECT_FALSE(auth::ConfirmWorkspace(*session)) << "not asked for";
  EXPECT_TRUE(asked.empty());
  setenv("VANTOREL_CONFIRM_WORKSPACE", "1", 1);
  // The variable is set now, but this context has no session. The single question counted below
  // shows that this call asked nothing.
  EXPECT_FALSE(auth::ConfirmWorkspace(ctx)) << "no session";
  EXPECT_EQ(auth::ConfirmWorkspace(*session).Message(), "command cancelled by user");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "You are about to run this command in workspace: Acme/payments") << "an empty name shows the slug";
  answer = true;
  EXPECT_FALSE(auth::ConfirmWorkspace(*session));

  asked.clear();
  ASSERT_FALSE(config::SetVantorelAPIKey("self-key"));
  auto self = core::auth::NewContextWithSDK(ctx, "self-key");
  ASSERT_TRUE(self);
  // `answer` is still true, so success alone would prove little; the empty list shows that the
  // "self" workspace is announced in the log and not asked about.
  EXPECT_FALSE(auth::ConfirmWorkspace(*self));
  EXPECT_TRUE(asked.empty());
  EXPECT_THAT(logged, HasSubstr("Running command in workspace: Vantorel/Self"));

  // Lookups that fail ask nothing.
  platform.AddKey("lost", "ws-gone");
  ASSERT_FALSE(config::SetVantorelAPIKey("lost"));
  auto lost = core::auth::NewContextWithSDK(ctx, "lost");
  ASSERT_TRUE(lost);
  // The key is valid, but its workspace was never registered, so the lookup fails and the command
  // goes ahead unasked.
  EXPECT_FALSE(auth::ConfirmWorkspace(*lost));
  EXPECT_TRUE(asked.empty());

  // A server setting of plain http on another host: the lookups refuse to send the key there,
  // so nothing is sent and nothing asked.
  ASSERT_FALSE(config::SetVantorelAPIKey("k"));
  setenv("VANTOREL_SERVER_URL", "http://platform.invalid", 1);
  auto sdk = cli::sdk::InitSDK();
  ASSERT_TRUE(sdk);
  auto refused = (*sdk)->Workspaces->GetByID(ctx, {.WorkspaceID = "ws-1"});
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().Message(), HasSubstr("refusing to send the API key to http://platform.invalid"));
  // Earlier confirmations already looked this workspace up, so the count is compared with its
  // value just before the call, not with zero.
  const std::size_t looked = platform.Requests("/v1/workspace/ws-1").size();
  EXPECT_FALSE(auth::ConfirmWorkspace(*session));
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(platform.Requests("/v1/workspace/ws-1").size(), looked);
}

TEST_F(AuthTest, LinksAreShortenedOutsideCIOnly) {
  const std::string url = "https://app.test/org/acme/payments";
  EXPECT_EQ(cli::links::Shorten(ctx, url), url) << "no session";
  EXPECT_THAT(logged, HasSubstr("Failed to shorten link: unauthenticated"));
  platform.AddKey("k", "ws-1");
  auto session = core::auth::NewContextWithSDK(ctx, "k");
  ASSERT_TRUE(session);
  EXPECT_EQ(cli::links::Shorten(*session, url), "https://vtrl.test/s1");
  // A failed request gives the long link back, so the caller has a usable URL either way.
  platform.ShortURLAnswer = pfake::Answer{500, "{}"};
  EXPECT_EQ(cli::links::Shorten(*session, url), url);
  // Once the forced failure is cleared, the unchanged link below can only come from the CI
  // setting; the request count confirms that the platform was not asked.
  platform.ShortURLAnswer.reset();
  setenv("GITHUB_ACTIONS", "yes", 1);
  const std::size_t before = platform.Requests("/v1/short_urls").size();
  EXPECT_EQ(cli::links::Shorten(*session, url), url);
  EXPECT_EQ(platform.Requests("/v1/short_urls").size(), before);
}

}  // namespace
