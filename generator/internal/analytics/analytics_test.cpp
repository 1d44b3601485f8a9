/*
 * Runs usage reporting end to end against an in-process HTTP server and checks the JSON that
 * arrives. The fixture starts the server, points the process-wide analytics settings at it and
 * attaches a generation session to `ctx_`. The tests then call `RecordUsage` and read back what
 * the handler stored. They read straight after the call without waiting, so they depend on the
 * batch being delivered before `RecordUsage` returns. The handler and the tests share the stored
 * events under `mu_`.
 */
#include "generator/internal/analytics/analytics.h"

#include <gtest/gtest.h>

#include <any>
#include <cstdlib>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/auth/session.h"
#include "core/feedback/feedback.h"
#include "generator/pkg/errors/errors.h"
#include "support/http/http.h"
#include "support/testing/env.h"
#include "support/text/uuid.h"

namespace generator::analytics {
namespace {

namespace http = support::http;
namespace rf = support::reflect;
using nlohmann::json;

// A fake analytics service keeping the events of every batch, and a context with a session.
class Usage_ : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server listens on this machine; a proxy taken from the environment could divert the
    // client's requests away from it.
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    auto s = http::Server::Start([this](const http::ServerRequest& r, http::ServerResponse& w) {
      // The handler shares `events_` with the test body, which reads it through `Events` and
      // clears it between cases.
      std::lock_guard lock(mu_);
      // With exceptions turned off, malformed text gives a discarded value instead of a throw;
      // `is_object` is then false and the request is not recorded.
      json body = json::parse(r.Body, nullptr, false);
      if (r.Path == "/batch" && body.is_object()) {
        keys_.push_back(body["api_key"]);
        for (auto& e : body["batch"]) events_.push_back(e);
      }
      w.Body = "{}";
    });
    ASSERT_TRUE(s);
    server_ = std::move(*s);
    // The handler records only the exact path "/batch", so the slash added here also checks that
    // the client joins the path without doubling it.
    core::feedback::SetAnalyticsSettingsForTest({.Endpoint = server_->URL() + "/", .ProjectKey = "proj-key"});
    ctx_ = core::auth::AttachGenerationSession(support::Context());
  }
  // The settings outlive the fixture, so the build's own values are put back for whatever test
  // runs next in the process.
  void TearDown() override {
    server_->Stop();
    core::feedback::SetAnalyticsSettingsForTest(core::feedback::BuildAnalyticsSettings());
  }
  // Returns a copy made under the lock, so a test can go on inspecting its events while the
  // handler is free to add more.
  std::vector<json> Events() {
    std::lock_guard lock(mu_);
    return events_;
  }
  // A run with no warnings, no customer id and no client of its own. The empty client makes
  // `RecordUsage` build one from the fixture's settings. One configuration value is a number and
  // the other a text, so the tests can see that each keeps its JSON type.
  static UsageRecord Record() {
    UsageRecord r;
    r.Language = "go";
    r.Template = "go";
    r.RunLocation = "cli";
    r.GenVersion = "2.0.0";
    r.CLIVersion = "1.5.0";
    r.UsedFeatures = {"core", "retries"};
    r.ConfigUsage = {{"go_max_method_params", rf::AnyValue(4)}, {"go_package_name", rf::AnyValue(std::string("acme"))}};
    return r;
  }
  static support::Error Validation(const char* severity, const char* message) {
    return errors::MakeError(errors::ValidationError{.Message = message, .Severity = severity});
  }
  static support::Error Unsupported(const char* message) {
    return errors::MakeError(errors::UnsupportedError{.Message = message, .Node = nullptr});
  }

  std::unique_ptr<http::Server> server_;
  // Guards `events_` and `keys_`. Don't hold it across `RecordUsage`, because the handler needs it
  // to answer.
  std::mutex mu_;
  std::vector<json> events_;
  // One entry per batch, whereas `events_` gets one per message, so the indexes of the two lists
  // don't correspond.
  std::vector<json> keys_;
  support::Context ctx_;
};

TEST_F(Usage_, AGenerateEventCarriesTheRunItsFeaturesAndItsConfiguration) {
  RecordUsage(ctx_, "generate", {}, {.ServerURL = "https://api.example.com", .SupportEmail = "help@example.com",
                                     .SupportURL = "https://example.com/help", .DocTitle = "Acme",
                                     .OpenAPIVersion = "3.1.0"},
              Record());
  auto events = Events();
  // No errors and no warnings, so the usage event stands alone.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(keys_.at(0), "proj-key");
  const json& e = events[0];
  EXPECT_EQ(e["event"], "openapi_sdk_gen_generate");
  const json& p = e["properties"];
  EXPECT_EQ(e["distinct_id"], p["run_id"]) << "no customer id: the run id is the distinct id";
  EXPECT_EQ(support::text::ParseUUID(p["run_id"].get<std::string>())->Version(), 4);
  // Features appear as "feature_<name>" set to true and configuration as "cfg_<key>" with its
  // value: "retries" becomes "feature_retries" and `go_max_method_params` becomes
  // "cfg_go_max_method_params" with the number 4. The "os" entry ties this test to Linux.
  const json expected = {{"language", "go"}, {"template", "go"}, {"success", true}, {"os", "linux"},
                         {"run_location", "cli"}, {"server_url", "https://api.example.com"},
                         {"support_email", "help@example.com"}, {"support_url", "https://example.com/help"},
                         {"doc_title", "Acme"}, {"customer_id", ""}, {"workspace_id", ""}, {"gen_version", "2.0.0"},
                         {"cli_version", "1.5.0"}, {"gen_ignore_used", false}, {"feature_core", true},
                         {"feature_retries", true}, {"cfg_go_max_method_params", 4},
                         {"cfg_go_package_name", "acme"}, {"openapi_version", "3.1.0"}};
  // Walks the expected keys only, so additional properties don't fail the test.
  for (const auto& [k, v] : expected.items()) EXPECT_EQ(p[k], v) << k;
  // The value depends on the machine running the test, so only its presence is checked.
  EXPECT_FALSE(p["arch"].get<std::string>().empty());
  EXPECT_FALSE(p.contains("error"));
}

TEST_F(Usage_, OtherCommandsLeaveOutFeaturesAndConfigurationAndACustomerIsTheDistinctID) {
  UsageRecord r = Record();
  r.CustomerID = "cust-1";
  // The document facts are empty here, so the "2.0" expected below can't come from `Data`; it has
  // to be worked out from the error about swagger v2.
  RecordUsage(ctx_, "validate", {support::New("swagger: openapi v2 is not supported")}, {}, r);
  auto events = Events();
  // The usage event comes first, then the one for the single error.
  ASSERT_EQ(events.size(), 2u);
  const json& p = events[0]["properties"];
  EXPECT_EQ(events[0]["event"], "openapi_sdk_gen_validate");
  EXPECT_EQ(events[0]["distinct_id"], "cust-1");
  EXPECT_EQ(p["customer_id"], "cust-1");
  EXPECT_EQ(p["success"], false);
  EXPECT_EQ(p["openapi_version"], "2.0");
  for (const auto& [k, v] : p.items()) {
    EXPECT_FALSE(k.starts_with("feature_") || k.starts_with("cfg_")) << k;
  }
  // A plain error: no kind, so the event and keys have an empty part.
  EXPECT_EQ(events[1]["event"], "openapi_sdk_gen_s");
  EXPECT_EQ(events[1]["properties"]["supported__1"], "swagger: openapi v2 is not supported");
}

// Supported and unsupported items are numbered separately: "first" is the second warning in the
// list but still gets `unsupported_warning_1`. The kind in the event name and in the keys comes
// from the first item, so the unsupported warnings also carry "warning" here.
TEST_F(Usage_, WarningAndErrorEventsCountSupportedAndUnsupportedApart) {
  UsageRecord r = Record();
  r.Warnings = {Validation("warn", "a warning"), Unsupported("first"), Unsupported("second")};
  std::vector<support::Error> errs;
  // 25 is above both limits checked below: 21 texts joined in the usage event and 20 entries in
  // the errors event.
  for (int i = 0; i < 25; ++i) errs.push_back(Validation("error", ("e" + std::to_string(i)).c_str()));
  RecordUsage(ctx_, "generate", errs, {}, r);
  auto events = Events();
  ASSERT_EQ(events.size(), 3u);
  // 21 texts in the usage event.
  std::string joined = events[0]["properties"]["error"];
  EXPECT_EQ(std::count(joined.begin(), joined.end(), '\n'), 20);
  const json& w = events[1];
  EXPECT_EQ(w["event"], "openapi_sdk_gen_warnings");
  EXPECT_EQ(w["properties"]["supported_warning_1"], "validation warn: a warning");
  EXPECT_EQ(w["properties"]["unsupported_warning_1"], "unsupported: first");
  EXPECT_EQ(w["properties"]["unsupported_warning_2"], "unsupported: second");
  EXPECT_EQ(w["properties"]["language"], "go");
  // The shared run id is what ties the separate events of one run together.
  EXPECT_EQ(w["properties"]["run_id"], events[0]["properties"]["run_id"]);
  const json& e = events[2];
  EXPECT_EQ(e["event"], "openapi_sdk_gen_errors");
  EXPECT_EQ(e["properties"].size(), 22u) << "20 errors, the language and the run id";
  EXPECT_TRUE(e["properties"].contains("supported_error_20"));
  EXPECT_FALSE(e["properties"].contains("supported_error_21"));
}

// The same unsupported item as in the previous test, but now at the head of the list. It supplies
// no kind, so the name is "openapi_sdk_gen_" + "" + "s" and the key is "unsupported_" + "" + "_1".
TEST_F(Usage_, UnsupportedFirstWarningHasNoKind) {
  UsageRecord r = Record();
  r.Warnings = {Unsupported("first")};
  RecordUsage(ctx_, "generate", {}, {}, r);
  auto events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["event"], "openapi_sdk_gen_s");
  EXPECT_EQ(events[1]["properties"]["unsupported__1"], "unsupported: first");
}

TEST_F(Usage_, NothingIsSentWithoutASessionOrWithTelemetryOff) {
  struct Case {
    const char* name;
    support::Context ctx;
    const char* env;
    std::size_t sent;
  };
  // The flag goes into the context before the session is attached, so that the session is created
  // with telemetry off.
  const support::Context off = core::auth::AttachGenerationSession(
      support::WithValue(support::Context(), core::auth::TelemetryDisabledContextKey, std::any(true)));
  // The last three rows use the fixture's session, which has telemetry on, so the variable alone
  // decides their outcome.
  const Case cases[] = {
      {"no session", support::Context(), nullptr, 0},
      {"session with telemetry off", off, nullptr, 0},
      {"switched off", ctx_, "true", 0},
      {"only exactly true switches off", ctx_, "TRUE", 1},
      {"one is not true", ctx_, "1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Each row counts only its own events. The inner block releases the lock before
      // `RecordUsage`; otherwise the handler would wait for the mutex while the call waits for the
      // handler's reply.
      std::lock_guard lock(mu_);
      events_.clear();
    }
    support::testing::ScopedEnv env("VANTOREL_DISABLE_TELEMETRY", c.env);
    RecordUsage(c.ctx, "generate", {}, {}, Record());
    EXPECT_EQ(Events().size(), c.sent);
  }
}

TEST_F(Usage_, TheEndpointMustBeHttpsOrLoopbackAndBothSettingsAreNeeded) {
  struct Case {
    const char* key;
    const char* endpoint;
    const char* error;  // null: a client is made
  };
  // Plain http passes for the loopback address and for the name localhost, with or without a
  // trailing slash, and is refused for another host. Nothing is queued on the clients made here,
  // so the rows test acceptance and not delivery.
  const Case cases[] = {
      {"k", "https://analytics.example.com", nullptr},
      {"k", "http://127.0.0.1:9/", nullptr},
      {"k", "http://localhost:9", nullptr},
      {"k", "http://analytics.example.com", "must use https"},
      {"k", "", "endpoint is unset"},
      {"", "https://analytics.example.com", "project key is unset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endpoint);
    auto client = NewClient(support::Context(), c.key, c.endpoint);
    if (!c.error) {
      EXPECT_TRUE(client) << client.error().Message();
    } else {
      // Has to stop the test on failure, since the next line reads the error, which exists only
      // when no client was made.
      ASSERT_FALSE(client);
      EXPECT_NE(client.error().Message().find(c.error), std::string::npos) << client.error().Message();
    }
  }
  // Without settings nothing is sent and nothing fails.
  core::feedback::SetAnalyticsSettingsForTest({});
  // `Record()` brings no client, so this call depends on the settings just emptied. The fixture's
  // server is still running and would record an event sent with the earlier ones.
  RecordUsage(ctx_, "generate", {}, {}, Record());
  EXPECT_TRUE(Events().empty());
}

}  // namespace
}  // namespace generator::analytics
