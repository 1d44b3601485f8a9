// The `Auth` and `Events` operations against a fake platform service on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "platform-client/fake_service_for_test.h"
#include "platform-client/pkg/models/sdkerrors/sdkerrors.h"
#include "platform-client/vantorel.h"

namespace operations_test {

namespace pc = platform_client;
namespace op = platform_client::operations;
using platform_client::testing::FakeService;
using Answer = FakeService::Answer;

class Operations : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    // Retry waits pass on a clock of the test's own.
    pc::utils::SetRetryEnvironmentForTest(
        {.Clock = {.Now = [this] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(now_.load())); },
                   .Sleep = [this](const support::Context&, std::chrono::nanoseconds d) -> support::Error {
                     now_ += d.count();
                     return {};
                   }}});
    client_ = pc::New({pc::WithServerURL(service_.URL()), pc::WithSecurity({.APIKey = "k-123"}),
                       pc::WithWorkspaceID("ws-1")});
  }
  void TearDown() override { pc::utils::SetRetryEnvironmentForTest({}); }

  static std::string SDKMessage(const support::Error& err) {
    const auto* e = support::As<pc::sdkerrors::SDKError>(err);
    return e ? e->Message + " " + std::to_string(e->StatusCode) : "not an SDKError: " + err.Message();
  }

  FakeService service_;
  std::atomic<std::int64_t> now_{0};
  pc::Vantorel client_;
};

TEST_F(Operations, ValidateAPIKeyRetriesUnderAConfigurationAndDecodesTheDetails) {
  service_.Script({{.Status = 429, .Body = "{}"},
                   {.Body = R"({"workspace_id":"ws-9","org_slug":"acme","telemetry_disabled":true,"extra":1})"}});
  pc::retry::Config retries{.Strategy = "backoff",
                            .Backoff = pc::retry::BackoffStrategy{
                                .InitialInterval = 10, .MaxInterval = 100, .Exponent = 1.5, .MaxElapsedTime = 1000}};
  std::vector<op::Option> options{op::WithRetries(retries)};
  auto res = client_.Auth->ValidateAPIKey(support::Background(), options);
  ASSERT_TRUE(res) << res.error().Message();
  ASSERT_TRUE(res->APIKeyDetails);
  EXPECT_EQ(res->APIKeyDetails->WorkspaceID, "ws-9");
  EXPECT_EQ(res->APIKeyDetails->OrgSlug, "acme");
  EXPECT_TRUE(res->APIKeyDetails->TelemetryDisabled);
  EXPECT_EQ(res->APIKeyDetails->WorkspaceSlug, "");
  auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Path, "/v1/auth/validate");
  EXPECT_EQ(requests[1].Header.Get("x-api-key"), "k-123");
}

TEST_F(Operations, ValidateAPIKeyFailsWithTheServiceErrorOn401) {
  service_.Script({{.Status = 401, .Body = R"({"message":"bad key","status_code":401})"}});
  auto res = client_.Auth->ValidateAPIKey(support::Background());
  ASSERT_FALSE(res);
  const auto* record = support::As<pc::sdkerrors::Error>(res.error());
  ASSERT_NE(record, nullptr) << res.error().Message();
  EXPECT_EQ(record->Message, "bad key");
  EXPECT_EQ(record->StatusCode, 401);

  service_.Script({{.Status = 401, .ContentType = "text/plain", .Body = "no"}});
  res = client_.Auth->ValidateAPIKey(support::Background());
  ASSERT_FALSE(res);
  EXPECT_EQ(SDKMessage(res.error()), "unknown content-type received: text/plain 401");
}

TEST_F(Operations, GetAccessTokenSendsNoCredentials) {
  service_.Script({{.Body = R"({"access_token":"t"})"}});
  auto res = client_.Auth->GetAccessToken(support::Background(), {.WorkspaceID = "a b&c"});
  ASSERT_TRUE(res) << res.error().Message();
  auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Target, "/v1/auth/access_token?workspace_id=a+b%26c");
  EXPECT_EQ(requests[0].Header.Get("x-api-key"), "");
  EXPECT_EQ(requests[0].Header.Get("Authorization"), "");
}

TEST_F(Operations, PostSendsTheBatchAndRetriesOnlyItsOwnStatuses) {
  pc::shared::CliEvent a, b;
  a.ID = "e1";
  b.ID = "e2";
  // 503 is retried under the built-in back-off.
  service_.Script({{.Status = 503, .Body = "{}"}, {.Status = 204, .ContentType = ""}});
  auto res = client_.Events->Post(support::Background(), {.RequestBody = std::vector{a, b}});
  ASSERT_TRUE(res) << res.error().Message();
  EXPECT_EQ(res->StatusCode, 204);
  auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Method, "POST");
  EXPECT_EQ(requests[1].Path, "/v1/workspace/ws-1/events");
  EXPECT_EQ(requests[1].Header.Get("Content-Type"), "application/json");
  auto body = nlohmann::json::parse(requests[1].Body);
  ASSERT_TRUE(body.is_array());
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(body[0]["id"], "e1");
  EXPECT_EQ(body[1]["id"], "e2");

  // 504 is not: one send, and the JSON error body is the service's error record.
  service_.Script({{.Status = 504, .Body = R"({"message":"gateway","status_code":504})"}});
  res = client_.Events->Post(support::Background(), {.RequestBody = std::vector<pc::shared::CliEvent>{}});
  ASSERT_FALSE(res);
  EXPECT_EQ(service_.Requests().size(), 3u);
  const auto* record = support::As<pc::sdkerrors::Error>(res.error());
  ASSERT_NE(record, nullptr) << res.error().Message();
  EXPECT_EQ(record->Message, "gateway");
  EXPECT_EQ(service_.Requests().back().Body, "[]");

  // 429 is neither retried nor typed.
  service_.Script({{.Status = 429, .Body = "{}"}});
  res = client_.Events->Post(support::Background(), {.RequestBody = std::vector<pc::shared::CliEvent>{}});
  ASSERT_FALSE(res);
  EXPECT_EQ(SDKMessage(res.error()), "API error occurred 429");
  EXPECT_EQ(service_.Requests().size(), 4u);
}

TEST_F(Operations, ReadersAcceptExactly200) {
  struct Case {
    Answer answer;
    std::string want;  // empty: success
  };
  const Case cases[] = {
      {{.Body = R"([{"id":"t1"}])"}, ""},
      {{.Status = 201, .Body = "[]"}, "unknown status code returned 201"},
      {{.Status = 404, .Body = R"({"message":"gone","status_code":404})"}, "API error occurred 404"},
      {{.Status = 200, .ContentType = "text/plain", .Body = "x"}, "unknown content-type received: text/plain 200"},
  };
  for (const Case& c : cases) {
    service_.Script({c.answer});
    auto targets = client_.Events->GetTargets(support::Background(), {});
    auto search = client_.Events->Search(support::Background(), {.Limit = 25, .Success = false});
    if (c.want.empty()) {
      ASSERT_TRUE(targets) << targets.error().Message();
      ASSERT_TRUE(search) << search.error().Message();
      ASSERT_TRUE(targets->TargetSDKList);
      EXPECT_EQ(targets->TargetSDKList->size(), 1u);
      ASSERT_TRUE(search->CliEventBatch);
      EXPECT_EQ((*search->CliEventBatch)[0].ID, "t1");
    } else {
      ASSERT_FALSE(targets);
      ASSERT_FALSE(search);
      EXPECT_EQ(SDKMessage(targets.error()), c.want);
      EXPECT_EQ(SDKMessage(search.error()), c.want);
    }
  }
  auto requests = service_.Requests();
  EXPECT_EQ(requests[0].Target, "/v1/workspace/events/targets");
  EXPECT_EQ(requests[1].Target, "/v1/workspace/ws-1/events?limit=25&success=false");
}

TEST_F(Operations, Reading5XXWithJSONIsTheServiceError) {
  service_.Script({{.Status = 500, .Body = R"({"message":"down","status_code":500})"}});
  auto res = client_.Events->GetEventsByTarget(support::Background(), {.TargetID = "t/1"});
  ASSERT_FALSE(res);
  const auto* record = support::As<pc::sdkerrors::Error>(res.error());
  ASSERT_NE(record, nullptr) << res.error().Message();
  EXPECT_EQ(record->StatusCode, 500);
  EXPECT_EQ(service_.Requests().back().Target, "/v1/workspace/ws-1/events/targets/t%2F1/events");
}

TEST_F(Operations, EveryOperationHasARow) {
  for (const char* id : {"getAccessToken", "getUser", "validateApiKey", "getWorkspaceEventsByTarget",
                         "getWorkspaceTargets", "getWorkspaceTargetsDeprecated", "postWorkspaceEvents",
                         "searchWorkspaceEvents"}) {
    EXPECT_NE(pc::FindOperation(id), nullptr) << id;
  }
  EXPECT_EQ(pc::FindOperation("nope"), nullptr);
}

}  // namespace operations_test
