/*
 * Runs whole generations and checks which telemetry leaves the process. The fixture starts a local
 * HTTP server, points the analytics settings at it and collects the events posted there in a list
 * guarded by a mutex, which the tests read as a copy. One test runs with a session and checks both
 * the posted event and the CLI's event, and another shows that without a session nothing is
 * posted. The last sends spans to a file and looks for their names.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/auth/session.h"
#include "core/feedback/feedback.h"
#include "core/telemetry/telemetry.h"
#include "generator/internal/instrument/instrument.h"
#include "generator/pkg/generate/generate_test_util.h"
#include "support/http/http.h"

namespace generator::generate {
namespace {

using testutil::GenerateTest;
namespace fs = support::fs;
namespace http = support::http;
using nlohmann::json;

class Telemetry_ : public GenerateTest {
 protected:
  void SetUp() override {
    GenerateTest::SetUp();
    // A proxy taken from the environment could divert the requests meant for the local server.
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    auto s = http::Server::Start([this](const http::ServerRequest& r, http::ServerResponse& w) {
      std::lock_guard lock(mu_);
      // Parsing with exceptions off turns a malformed body into a discarded value, which fails the
      // is_object check below and is ignored.
      json body = json::parse(r.Body, nullptr, false);
      // A body such as {"batch": [a, b]} adds two events. Requests to other paths are still
      // answered with an empty object but leave no trace in the list.
      if (r.Path == "/batch" && body.is_object()) {
        for (auto& e : body["batch"]) events_.push_back(e);
      }
      w.Body = "{}";
    });
    ASSERT_TRUE(s);
    server_ = std::move(*s);
    // Has to follow the server start, because the URL comes from the running server.
    core::feedback::SetAnalyticsSettingsForTest({.Endpoint = server_->URL(), .ProjectKey = "proj-key"});
  }
  // Puts the regular settings back, so later tests in the same process don't post to a stopped
  // server.
  void TearDown() override {
    server_->Stop();
    core::feedback::SetAnalyticsSettingsForTest(core::feedback::BuildAnalyticsSettings());
    GenerateTest::TearDown();
  }
  std::vector<json> Events() {
    std::lock_guard lock(mu_);
    return events_;
  }

  // Members are destroyed in reverse order, so the mutex and the list used by the handler would go
  // before the server. The Stop call in TearDown comes ahead of that.
  std::unique_ptr<http::Server> server_;
  std::mutex mu_;
  std::vector<json> events_;
};

TEST_F(Telemetry_, AGenerationSendsItsUsageEventAndFillsTheCliEvent) {
  ASSERT_FALSE(fs::OS().MkdirAll(out_ + "/.vantorel"));
  // The version 0.3.0 written here is the one expected below as GenerateConfigPreVersion.
  ASSERT_FALSE(fs::OS().WriteFile(out_ + "/.vantorel/gen.yaml",
                                  "configVersion: 2.0.0\ngeneration: {}\ntoy:\n  version: 0.3.0\n"));
  auto g = Make({WithCustomerID("cust-7"), WithRepoDetails("https://github.com/acme/sdk.git", "")});
  const support::Context ctx = core::auth::AttachGenerationSession(support::Context());
  core::telemetry::EventPtr seen;
  Errors errs;
  // The callback returns an empty error whatever Generate reports, so generation errors are
  // carried out through errs and checked separately.
  support::Error ran = core::telemetry::Run(ctx, core::telemetry::InteractionType("TARGET_GENERATE"),
                                            [&](const support::Context& c, core::telemetry::CliEvent&) {
                                              errs = g->Generate(c, testutil::Doc(testutil::kThreeOps), "openapi.yaml",
                                                                 false, "toy", out_, false);
                                              // The event is reachable from the callback's context
                                              // c, so it is picked up here and inspected after Run
                                              // has returned.
                                              seen = core::telemetry::EventFromContext(c);
                                              return support::Error();
                                            });
  ASSERT_FALSE(ran);
  ASSERT_TRUE(errs.empty()) << Messages(errs);
  auto events = Events();
  // More events may follow, but the usage event must arrive first, as the checks read events[0].
  ASSERT_GE(events.size(), 1u);
  const json& e = events[0];
  EXPECT_EQ(e["event"], "openapi_sdk_gen_generate");
  EXPECT_EQ(e["distinct_id"], "cust-7");
  const json& p = e["properties"];
  EXPECT_EQ(p["language"], "toy");
  EXPECT_EQ(p["success"], true);
  EXPECT_EQ(p["doc_title"], "Toy API");
  EXPECT_EQ(p["openapi_version"], "3.1.0");
  EXPECT_EQ(p["gen_version"], "9.9.9");
  EXPECT_EQ(p["feature_core"], true);
  // One key with the cfg_ prefix is enough, so the test doesn't depend on which settings are
  // reported.
  bool anyConfig = false;
  for (const auto& [k, v] : p.items()) anyConfig |= k.starts_with("cfg_");
  EXPECT_TRUE(anyConfig) << p.dump();

  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->GenerateTarget, std::optional<std::string>("toy"));
  EXPECT_EQ(seen->GenerateRepoURL, std::optional<std::string>("https://github.com/acme/sdk.git"));
  EXPECT_EQ(seen->GenerateConfigPreVersion, std::optional<std::string>("0.3.0"));
  ASSERT_TRUE(seen->GenerateConfigPreRaw);
  EXPECT_NE(seen->GenerateConfigPreRaw->find("toy:"), std::string::npos) << *seen->GenerateConfigPreRaw;
  ASSERT_TRUE(seen->GenerateConfigPostRaw);
  EXPECT_EQ(seen->GenerateConfigPostChecksum, std::optional<std::string>(g->lockFile->Management.ConfigChecksum));
  // Matching the lock file shows that the post-generation step has set this field, which first
  // held the generator's own version.
  EXPECT_EQ(seen->GenerateVersion, std::optional<std::string>(g->lockFile->Management.ReleaseVersion));
  EXPECT_TRUE(seen->GenerateTargetVersion);
}

// The counterpart of the test above: the generation succeeds, yet no event reaches the server.
TEST_F(Telemetry_, ARunWithoutASessionSendsNothing) {
  auto g = Make();
  Errors errs = Run(*g, testutil::Doc(testutil::kThreeOps));
  ASSERT_TRUE(errs.empty()) << Messages(errs);
  EXPECT_TRUE(Events().empty());
}

TEST_F(Telemetry_, TheRunsSpansReachTheInstalledExporter) {
  ASSERT_FALSE(fs::OS().MkdirAll(out_ + "/.vantorel"));
  // The mock server is switched on explicitly because its span is one of the two looked for below.
  ASSERT_FALSE(fs::OS().WriteFile(out_ + "/.vantorel/gen.yaml",
                                  "configVersion: 2.0.0\ngeneration:\n  mockServer:\n    disabled: false\ntoy:\n  version: 0.0.1\n"));
  // The suffix puts the trace next to the output directory and not inside it, so it doesn't mix
  // with generated files.
  const std::string trace = out_ + "_trace.jsonl";
  auto shutdown = instrument::SetupOTelSDK(ctx_, "file://" + trace);
  ASSERT_TRUE(shutdown);
  auto g = Make();
  // Created after the exporter is installed and set on the generator before the run whose spans
  // are checked.
  g->tracer = instrument::NewTracer("generator");
  Errors errs = Run(*g, testutil::Doc(testutil::kThreeOps));
  ASSERT_TRUE(errs.empty()) << Messages(errs);
  (*shutdown)(ctx_);
  // Read only after the shutdown call, which flushes spans that are still buffered.
  std::ifstream in(trace);
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);) names.push_back(json::parse(line)["Name"]);
  EXPECT_NE(std::find(names.begin(), names.end(), "Generator.Generate"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "Generator.generateMockServer"), names.end());
  (void)fs::OS().Remove(trace);
}

}  // namespace
}  // namespace generator::generate
