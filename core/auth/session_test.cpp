/*
 * Tests the platform session end to end: the choice of server address, key validation, reading
 * values back out of a context, and client calls made with the session. Except for the address
 * test, each test starts its own `FakePlatform`, registers a key on it and goes through
 * `NewContextWithSDK`, then checks what the accessors return and, where it matters, which requests
 * arrived. Contexts are never changed in place, so one test can derive several from the same base.
 */
#include "core/auth/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/auth/fakes_for_test.h"
#include "platform-client/pkg/models/sdkerrors/sdkerrors.h"

namespace {

namespace auth = core::auth;
namespace tf = core::auth::testfakes;

TEST(Session, ServerURLIsTakenFromTheAllowListOnly) {
  std::vector<std::string> warnings;
  // Installing a sink arms the once-per-process warning again, so the count below holds even if
  // something earlier in the process has already set it off.
  auth::SetServerURLWarning([&](const std::string& m) { warnings.push_back(m); });
  unsetenv("VANTOREL_SERVER_URL");
  const auth::ServerURLs urls = auth::BuildServerURLs();
  EXPECT_EQ(auth::GetServerURL(), urls.Production);
  struct Case {
    std::string env, want;
  };
  // A trailing slash or an upper-case scheme is enough to fall back to production. Three of the
  // six addresses are refused, yet one warning is expected, and it names the first refused one,
  // the address with the trailing slash.
  for (const Case& c : {Case{"http://localhost:35291", "http://localhost:35291"},
                        Case{"http://localhost:35291/", urls.Production}, Case{urls.Staging, urls.Staging},
                        Case{urls.Development, urls.Development}, Case{"HTTP://localhost:35291", urls.Production},
                        Case{"https://evil.example", urls.Production}}) {
    setenv("VANTOREL_SERVER_URL", c.env.c_str(), 1);
    EXPECT_EQ(auth::GetServerURL(), c.want) << c.env;
  }
  // The environment belongs to the whole process, so the last case must not leak into later tests.
  unsetenv("VANTOREL_SERVER_URL");
  for (const std::string* u : {&urls.Production, &urls.Staging, &urls.Development}) {
    EXPECT_TRUE(u->starts_with("https://")) << *u;
  }
  // The first address passed over is told once, with the accepted ones; the others not again.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "VANTOREL_SERVER_URL \"http://localhost:35291/\" is not an accepted platform address "
                         "(http://localhost:35291, " + urls.Production + ", " + urls.Staging + ", " + urls.Development +
                         "): using " + urls.Production);
  // The lambda holds a reference to the local `warnings`, so it has to be dropped before this
  // scope ends.
  auth::SetServerURLWarning(nullptr);
}

TEST(Session, AValidatedKeyFillsTheSession) {
  tf::FakePlatform platform;
  platform.AddKey("good", "ws-1", "acme", "payments", true);
  auto ctx = auth::NewContextWithSDK(support::Background(), "good");
  ASSERT_TRUE(ctx) << ctx.error().Message();
  EXPECT_EQ(*auth::GetWorkspaceIDFromContext(*ctx), "ws-1");
  EXPECT_EQ(auth::GetOrgSlugFromContext(*ctx), "acme");
  EXPECT_EQ(auth::GetWorkspaceSlugFromContext(*ctx), "payments");
  EXPECT_TRUE(auth::IsTelemetryDisabled(*ctx));
  EXPECT_EQ(auth::GetWorkspaceBaseURL(*ctx), platform.URL() + "/org/acme/payments");
  // A context without a session gives empty slugs and no error, which leaves nothing before and
  // after the last slash.
  EXPECT_EQ(auth::GetWorkspaceBaseURL(support::Background()), platform.URL() + "/org//");
  auto validations = platform.Requests("/v1/auth/validate");
  // A single request also shows that the accessors above read the context and did not go back to
  // the service.
  ASSERT_EQ(validations.size(), 1u);
  EXPECT_EQ(validations[0].Header.Get("x-api-key"), "good");

  // The session's client carries the key and the workspace.
  auto sdk = auth::GetSDKFromContext(*ctx);
  ASSERT_TRUE(sdk);
  // The record is added after the session was made: validation needs just the key, and the
  // workspace is looked up when `GetByID` runs.
  platform.AddWorkspace("ws-1", "Payments", "payments", "org-1");
  auto ws = (*sdk)->Workspaces->GetByID(*ctx, {.WorkspaceID = "ws-1"});
  ASSERT_TRUE(ws) << ws.error().Message();
  EXPECT_EQ(ws->StatusCode, 200);
  ASSERT_TRUE(ws->Workspace);
  EXPECT_EQ(ws->Workspace->Name, "Payments");
  EXPECT_EQ(platform.Requests("/v1/workspace/ws-1").back().Header.Get("x-api-key"), "good");
}

TEST(Session, ValidationFailuresLeaveNoSession) {
  tf::FakePlatform platform;
  platform.AddKey("good", "ws-1");
  auto rejected = auth::NewContextWithSDK(support::Background(), "bad");
  ASSERT_FALSE(rejected);
  EXPECT_EQ(rejected.error().Message(), R"({"message":"API key is invalid","status_code":401})");
  EXPECT_EQ(platform.Requests("/v1/auth/validate").size(), 1u) << "a 4XX answer is not retried";
  EXPECT_EQ(auth::GetSDKFromContext(support::Background()).error().Message(), "unauthenticated");

  // 429 and 503 are retried with back-off until the service answers.
  platform.ScriptValidation({{429, "{}"}, {503, "{}"}});
  auto retried = auth::NewContextWithSDK(support::Background(), "good");
  ASSERT_TRUE(retried) << retried.error().Message();
  // The count runs on from the rejected key: 1 request for "bad", then the 429, the 503 and the
  // accepted answer for "good", so 1 + 3 = 4.
  EXPECT_EQ(platform.Requests("/v1/auth/validate").size(), 4u);

  // A service that keeps failing ends the wait after two minutes of back-off.
  std::vector<tf::Answer> failing(200, tf::Answer{503, "{}"});
  // The script must outlast the retries. With waits of 1, 1.5, 2.25 s and so on, ten waits come to
  // about 113 s and the eleventh, about 58 s, would pass the 120 s limit, so 200 answers are far
  // more than are used.
  platform.ScriptValidation(failing);
  auto down = auth::NewContextWithSDK(support::Background(), "good");
  ASSERT_FALSE(down);
  // When the retries run out, the caller gets the last answer's status and body as the error.
  EXPECT_EQ(down.error().Message(), "API error occurred: Status 503\n{}");
}

TEST(Session, GenerationSessionTakesPrecedence) {
  tf::FakePlatform platform;
  platform.AddKey("good", "ws-1", "acme", "payments", false);
  auto ctx = auth::NewContextWithSDK(support::Background(), "good");
  ASSERT_TRUE(ctx);

  auto authenticated = auth::WithGenerationContext(*ctx);
  ASSERT_TRUE(authenticated);
  EXPECT_TRUE(auth::GetSDKFromContext(*authenticated)) << "the client still comes from the session";
  EXPECT_EQ(*auth::GetWorkspaceIDFromContext(*authenticated), "ws-1");

  // The background context has neither a generation session nor a workspace id, so attaching picks
  // direct mode.
  support::Context direct = auth::AttachGenerationSession(support::Background());
  ASSERT_NE(auth::GetGenerationSession(direct), nullptr);
  EXPECT_EQ(auth::GetGenerationSession(direct)->Mode, auth::GenerationMode::Direct);
  EXPECT_EQ(auth::WithGenerationContext(direct).error().Message(), "direct generation context cannot be authenticated");
  // Values underneath are hidden by a direct session.
  support::Context hidden = support::WithValue(direct, auth::OrgSlugContextKey, std::any(std::string("acme")));
  // Both values are added on top of the direct context and still stay hidden: the mode decides,
  // not which value was attached last.
  hidden = support::WithValue(hidden, auth::WorkspaceIDContextKey, std::any(std::string("ws-1")));
  EXPECT_EQ(auth::GetOrgSlugFromContext(hidden), "");
  EXPECT_EQ(auth::GetWorkspaceIDFromContext(hidden).error().Message(), "unauthenticated");
  EXPECT_EQ(auth::GetSDKFromContext(hidden).error().Message(), "unauthenticated");
  // A generation session is already present here, so attaching again does nothing and the client
  // lookup gives the same result.
  EXPECT_EQ(auth::AttachGenerationSession(*authenticated).Value(auth::SDKContextKey),
            authenticated->Value(auth::SDKContextKey));

  // Either telemetry flag is enough.
  support::Context flagged = support::WithValue(support::Background(), auth::TelemetryDisabledContextKey, std::any(true));
  EXPECT_TRUE(auth::IsTelemetryDisabled(flagged));
  // The flagged context has no workspace id, so this is a direct session; unlike the slugs, the
  // telemetry flag still counts under it.
  support::Context generationFlag = auth::AttachGenerationSession(flagged);
  EXPECT_TRUE(auth::IsTelemetryDisabled(generationFlag));

  // Values of the wrong type are reported, never taken.
  support::Context wrong = support::WithValue(support::Background(), auth::WorkspaceIDContextKey, std::any(42));
  wrong = support::WithValue(wrong, auth::SDKContextKey, std::any(std::string("not a client")));
  wrong = support::WithValue(wrong, auth::WorkspaceSlugContextKey, std::any(7));
  // The messages differ from "unauthenticated", which keeps a value of the wrong type apart from
  // one that is absent. The slug accessor has no way to return an error, so it gives an empty
  // string.
  EXPECT_EQ(auth::GetWorkspaceIDFromContext(wrong).error().Message(), "failed to get workspaceID");
  EXPECT_EQ(auth::GetSDKFromContext(wrong).error().Message(), "failed to validate sdk interface");
  EXPECT_EQ(auth::GetWorkspaceSlugFromContext(wrong), "");
}

TEST(Session, PlatformOperationsDecodeRecordsAndErrors) {
  tf::FakePlatform platform;
  platform.AddKey("good", "ws-1");
  platform.AddOrganization("org-1", "", "acme", true);
  auto ctx = auth::NewContextWithSDK(support::Background(), "good");
  ASSERT_TRUE(ctx);
  auto sdk = *auth::GetSDKFromContext(*ctx);
  auto org = sdk->Organizations->Get(*ctx, {.OrganizationID = "org-1"});
  ASSERT_TRUE(org) << org.error().Message();
  ASSERT_TRUE(org->Organization);
  EXPECT_EQ(org->Organization->Slug, "acme");
  EXPECT_EQ(org->Organization->Internal, std::optional<bool>(true));
  auto missing = sdk->Workspaces->GetByID(*ctx, {.WorkspaceID = "nope"});
  ASSERT_FALSE(missing);
  // A 404 comes back as an error carrying the service's message, not as a successful result with
  // an empty `Workspace`.
  EXPECT_EQ(missing.error().Message(), R"({"message":"not found","status_code":404})");
  // Without an id of its own the request names the session's workspace.
  platform.AddWorkspace("ws-1", "Payments", "payments", "org-1");
  auto own = sdk->Workspaces->GetByID(*ctx, {});
  ASSERT_TRUE(own) << own.error().Message();
  ASSERT_TRUE(own->Workspace);
  EXPECT_EQ(own->Workspace->ID, "ws-1");

  auto shortened = sdk->ShortURLs->Create(*ctx, {.URL = "https://app.test/org/acme/payments"});
  ASSERT_TRUE(shortened) << shortened.error().Message();
  ASSERT_TRUE(shortened->ShortURL);
  EXPECT_EQ(shortened->ShortURL->ShortURL, "https://vtrl.test/s1");
  // The body is compared as exact text, so a renamed or additional JSON field in the request would
  // fail here.
  EXPECT_EQ(platform.Requests("/v1/short_urls").back().Body, R"({"url":"https://app.test/org/acme/payments"})");
  platform.ShortURLAnswer = tf::Answer{500, "{}"};
  EXPECT_FALSE(sdk->ShortURLs->Create(*ctx, {.URL = "https://app.test/x"}));
}

}  // namespace
