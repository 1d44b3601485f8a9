/*
 * Runs RecordFeedback against a local HTTP server and checks the JSON that arrives, or that none
 * does. The fixture clears the environment, starts the server and points the process-wide settings
 * at it; each test then sets only the variables and context it needs. The server's handler and the
 * test body share the list of captures under a mutex.
 */
#include "core/feedback/feedback.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "core/auth/fakes_for_test.h"
#include "core/events/telemetry.h"
#include "support/http/http.h"
#include "support/text/uuid.h"

namespace feedback_test {

namespace fb = core::feedback;
namespace http = support::http;

// A fake analytics service that keeps every capture it receives.
class Analytics : public ::testing::Test {
 protected:
  void SetUp() override {
    // Proxy variables could route the request away from the local server, and the other three
    // change what is sent or whether it is sent, so values inherited from the shell must go.
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "CLAUDECODE",
                          "CURSOR_TRACE_ID", "VANTOREL_DISABLE_TELEMETRY"}) {
      unsetenv(v);
    }
    auto s = http::Server::Start([this](const http::ServerRequest& r, http::ServerResponse& w) {
      std::lock_guard lock(mu_);
      // With exceptions turned off, a malformed body is stored as a discarded JSON value instead
      // of throwing inside the handler.
      if (r.Path == "/capture") captures_.push_back(nlohmann::json::parse(r.Body, nullptr, false));
      w.Body = "{}";
    });
    ASSERT_TRUE(s);
    server_ = std::move(*s);
    // The trailing slash exercises the trimming: a request to "//capture" would not match the
    // handler's path and the tests would see no capture.
    fb::SetAnalyticsSettingsForTest({.Endpoint = server_->URL() + "/", .ProjectKey = "proj-key"});
  }
  void TearDown() override {
    // The handler uses mu_ and captures_, which are destroyed before server_ because they are
    // declared after it, so the server is stopped here first.
    server_->Stop();
    // The settings outlive the fixture, so later tests would otherwise keep this server's
    // endpoint.
    fb::SetAnalyticsSettingsForTest(fb::BuildAnalyticsSettings());
    unsetenv("CLAUDECODE");
    unsetenv("CURSOR_TRACE_ID");
    unsetenv("VANTOREL_DISABLE_TELEMETRY");
  }
  std::vector<nlohmann::json> Captures() {
    std::lock_guard lock(mu_);
    return captures_;
  }

  std::unique_ptr<http::Server> server_;
  std::mutex mu_;
  std::vector<nlohmann::json> captures_;
};

TEST_F(Analytics, WithoutASessionTheFeedbackIDIsTheDistinctID) {
  const std::map<std::string, nlohmann::json> meta{{"source", "cli"}, {"count", 3}};
  const auto ctx = support::WithValue(support::Background(), core::events::VersionContextKey, "1.4.0");
  fb::RecordFeedback(ctx, "agent_context", "the docs skip auth", &meta);
  // Read without waiting, which relies on the POST being finished when RecordFeedback returns.
  auto captures = Captures();
  ASSERT_EQ(captures.size(), 1u);
  const auto& c = captures[0];
  EXPECT_EQ(c["api_key"], "proj-key");
  EXPECT_EQ(c["event"], "cli_feedback");
  const auto& p = c["properties"];
  EXPECT_EQ(c["distinct_id"], p["feedback_id"]);
  EXPECT_EQ(support::text::ParseUUID(p["feedback_id"].get<std::string>())->Version(), 4);
  EXPECT_EQ(p["feedback_type"], "agent_context");
  EXPECT_EQ(p["message"], "the docs skip auth");
  EXPECT_EQ(p["os"], "linux");
  EXPECT_FALSE(p["arch"].get<std::string>().empty());
  EXPECT_EQ(p["cli_version"], "1.4.0");
  EXPECT_EQ(p["workspace_id"], "");
  EXPECT_EQ(p["org_slug"], "");
  EXPECT_EQ(p["workspace_slug"], "");
  EXPECT_EQ(p["meta_source"], "cli");
  // Metadata values keep their JSON type: 3 arrives as a number, not as "3".
  EXPECT_EQ(p["meta_count"], 3);
  EXPECT_FALSE(p.contains("inferred_agent"));
}

TEST_F(Analytics, TheSessionsWorkspaceAndTheAgent) {
  core::auth::testfakes::FakePlatform platform;
  platform.AddKey("key", "ws-7", "acme", "payments");
  auto ctx = core::auth::NewContextWithSDK(support::Background(), "key");
  ASSERT_TRUE(ctx);
  setenv("CLAUDECODE", "1", 1);
  setenv("CURSOR_TRACE_ID", "t", 1);
  EXPECT_EQ(fb::inferAgent(), "claude_code");
  fb::RecordFeedback(*ctx, "bug", "m");
  auto captures = Captures();
  ASSERT_EQ(captures.size(), 1u);
  EXPECT_EQ(captures[0]["distinct_id"], "ws-7");
  EXPECT_EQ(captures[0]["properties"]["org_slug"], "acme");
  // This context carries no version, so the fallback text is expected.
  EXPECT_EQ(captures[0]["properties"]["cli_version"], "unknown");
  EXPECT_EQ(captures[0]["properties"]["inferred_agent"], "claude_code");
  unsetenv("CLAUDECODE");
  EXPECT_EQ(fb::inferAgent(), "cursor");
  unsetenv("CURSOR_TRACE_ID");
  EXPECT_EQ(fb::inferAgent(), "");
}

// Each call meets a different reason not to send; the one check at the end covers them together.
TEST_F(Analytics, NothingIsSentWhenDisabledOrUnconfigured) {
  setenv("VANTOREL_DISABLE_TELEMETRY", "true", 1);
  fb::RecordFeedback(support::Background(), "bug", "m");
  unsetenv("VANTOREL_DISABLE_TELEMETRY");
  {
    core::auth::testfakes::FakePlatform platform;
    platform.AddKey("quiet", "ws-1", "acme", "payments", /*telemetryDisabled=*/true);
    auto ctx = core::auth::NewContextWithSDK(support::Background(), "quiet");
    ASSERT_TRUE(ctx);
    fb::RecordFeedback(*ctx, "bug", "m");
  }
  // The endpoint still works here, so only the empty project key can stop the request.
  fb::SetAnalyticsSettingsForTest({.Endpoint = server_->URL(), .ProjectKey = ""});
  fb::RecordFeedback(support::Background(), "bug", "m");
  EXPECT_TRUE(Captures().empty());
  EXPECT_EQ(fb::BuildAnalyticsSettings().Endpoint, "");  // no built-in endpoint
}

}  // namespace feedback_test
