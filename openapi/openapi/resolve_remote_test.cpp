// A whole-document pass against slow and silent servers on 127.0.0.1: the distinct remote
// documents are fetched at once, each once, and the whole pass has one deadline.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/utils.h"
#include "support/http/http.h"
#include "support/testing/patience.h"

namespace openapi::openapi {
namespace {

using namespace std::chrono_literals;

const bool kNoProxy = [] {
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
  return true;
}();

class SlowServers : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = support::http::Server::Start([this](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
      {
        std::lock_guard lock(mu);
        ++hits[req.Path];
        maxInFlight = std::max(maxInFlight, ++inFlight);
      }
      // Held until released, until `together` requests are in flight at once, or for `wait`.
      const auto until = std::chrono::steady_clock::now() + wait;
      while (!release && std::chrono::steady_clock::now() < until) {
        {
          std::lock_guard lock(mu);
          if (together > 0 && maxInFlight >= together) break;
        }
        std::this_thread::sleep_for(10ms);
      }
      {
        std::lock_guard lock(mu);
        --inFlight;
      }
      res.Body = "A: {type: string}\nB: {type: integer}\n";
    });
    ASSERT_TRUE(s.has_value()) << s.error().Message();
    server = std::move(*s);
  }
  void TearDown() override {
    release = true;
    server->Stop();
  }
  std::shared_ptr<OpenAPI> Load() {
    const std::string base = server->URL();
    std::string text = "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\ncomponents:\n  schemas:\n";
    for (int i = 0; i < 3; ++i) {
      const std::string doc = base + "/doc" + std::to_string(i) + ".yaml";
      text += "    A" + std::to_string(i) + ": {$ref: '" + doc + "#/A'}\n";
      text += "    B" + std::to_string(i) + ": {$ref: '" + doc + "#/B'}\n";
    }
    auto loaded = UnmarshalBytes({}, text);
    EXPECT_TRUE(loaded.has_value());
    return loaded ? loaded->first : nullptr;
  }
  ResolveAllOptions Options(std::chrono::steady_clock::duration timeout) const {
    ResolveAllOptions o{.OpenAPILocation = "specs/api.yaml",
                        .Timeout = std::chrono::duration_cast<std::chrono::milliseconds>(timeout)};
    o.Access.AllowedHosts = {"127.0.0.1"};
    return o;
  }
  int Hits(const std::string& path) {
    std::lock_guard lock(mu);
    return hits[path];
  }
  std::mutex mu;
  std::map<std::string, int> hits;
  int inFlight = 0;
  int maxInFlight = 0;
  int together = 0;
  std::atomic<bool> release{false};
  std::chrono::steady_clock::duration wait{0};
  std::unique_ptr<support::http::Server> server;
};

// Three documents whose server answers none until all three are asked are fetched together,
// each once.
TEST_F(SlowServers, DistinctDocumentsAreFetchedInParallelOnce) {
  together = 3;
  wait = support::testing::Scaled(10s);
  auto doc = Load();
  ASSERT_TRUE(doc);
  auto out = doc->ResolveAllReferences({}, Options(support::testing::Scaled(30s)));
  ASSERT_FALSE(out.Err) << out.Err.Message();
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(maxInFlight, 3);  // one after the other: never more than one in flight
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Hits("/doc" + std::to_string(i) + ".yaml"), 1) << i;
  auto a1 = doc->Components->Schemas->GetOrZero("A1");
  ASSERT_TRUE(a1);
  EXPECT_TRUE(a1->GetResolvedSchema());
}

// Servers that never answer hold the whole pass no longer than its deadline, and every
// reference to them fails with that, without asking again.
TEST_F(SlowServers, SilentServersCostOneDeadlineForTheWholePass) {
  wait = 20s;
  auto doc = Load();
  ASSERT_TRUE(doc);
  const auto start = std::chrono::steady_clock::now();
  auto out = doc->ResolveAllReferences({}, Options(1000ms));
  const auto took = std::chrono::steady_clock::now() - start;
  release = true;
  ASSERT_TRUE(out.Err);
  EXPECT_LT(took, support::testing::Scaled(4000ms));
  EXPECT_GE(took, 900ms);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Hits("/doc" + std::to_string(i) + ".yaml"), 1) << i;
  const std::string text = out.Err.Message();
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 6u) << text;
}

}  // namespace
}  // namespace openapi::openapi
