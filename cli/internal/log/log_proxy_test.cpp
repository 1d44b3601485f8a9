/*
 * Runs the reporting code against a local HTTP server that records each request, with the printed
 * text captured through the options. The fixture points the server address and key variables at
 * that server, and each test then changes the environment, the reply status or the delay to reach
 * one outcome. The checks cover the exact body and headers, the failures that are printed, the one
 * error that is returned, and the addresses that must receive nothing.
 */
#include "cli/internal/log/log_proxy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <nlohmann/json.hpp>
#include <thread>

#include "cli/internal/cache/cache.h"
#include "cli/internal/config/config.h"
#include "support/fs/fs.h"
#include "support/http/http.h"

namespace {

namespace lg = cli::log;
namespace http = support::http;

// The handler runs on the server's side while the test body waits in the client, so the recorded
// requests and the delay are shared between threads.
class LogProxy : public ::testing::Test {
 protected:
  std::mutex mu;
  std::vector<http::ServerRequest> seen;
  int status = 200;
  // Atomic because the handler reads it before taking the lock; sleeping under the lock would hold
  // up other requests.
  std::atomic<int> delayMs{0};
  std::unique_ptr<http::Server> server;
  std::string printed;
  lg::LogProxyOptions opts;

  void SetUp() override {
    // Proxy settings could divert the request away from the local server, and a test run inside
    // GitHub Actions would bring real run details into the expected bodies.
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "GITHUB_ACTIONS",
                          "GITHUB_REPOSITORY", "GITHUB_RUN_ID", "GH_ACTION_VERSION", "GH_ACTION_STEP",
                          "GH_ACTION_RESULT"}) {
      unsetenv(v);
    }
    setenv("VANTOREL_API_KEY", "key-123", 1);
    auto s = http::Server::Start([this](const http::ServerRequest& r, http::ServerResponse& w) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
      std::lock_guard lock(mu);
      // Recorded after the sleep, so a delayed request shows up in the list only once its delay is
      // over.
      seen.push_back(r);
      w.Status = status;
    });
    ASSERT_TRUE(s);
    server = std::move(*s);
    setenv("VANTOREL_SERVER_URL", server->URL().c_str(), 1);
    opts.Stdout = [this](std::string_view t) { printed.append(t); };
  }
  void TearDown() override {
    // The handler captures this fixture, so the server is stopped before the members it uses are
    // destroyed.
    server->Stop();
    unsetenv("VANTOREL_API_KEY");
    unsetenv("VANTOREL_SERVER_URL");
  }
  support::Context Ctx() { return support::WithValue(support::Background(), cli::cache::VersionContextKey, "1.5.0"); }
};

TEST_F(LogProxy, EntryKeysTagsAndHeaders) {
  setenv("GITHUB_ACTIONS", "true", 1);
  setenv("GITHUB_REPOSITORY", "acme/widgets", 1);
  setenv("GITHUB_RUN_ID", "42", 1);
  setenv("GH_ACTION_VERSION", "v15", 1);
  setenv("GH_ACTION_RESULT", "failure", 1);
  // Each of the first three tags collides with one the code sets itself. Only "run_origin" may
  // win; the version and organization given here must be replaced by "1.5.0" and "acme". The
  // number checks that a tag keeps its JSON type.
  nlohmann::json tags = {{"run_origin", "pinned"}, {"vantorel_version", "0.0.1"}, {"gh_organization", "other"},
                         {"attempt", 2}};
  ASSERT_FALSE(lg::sendToLogProxy(Ctx(), "error", "latest failed", tags, opts));
  EXPECT_EQ(printed, "");
  ASSERT_EQ(seen.size(), 1u);
  const http::ServerRequest& r = seen[0];
  EXPECT_EQ(r.Method, "POST");
  EXPECT_EQ(r.Path, "/v1/log/proxy");
  EXPECT_EQ(r.Header.Get("X-Api-Key"), "key-123");
  EXPECT_EQ(r.Header.Get("Content-Type"), "application/json");
  // Compared as exact text, so the key order is tested as well. GH_ACTION_STEP was never set and
  // still appears, as an empty string.
  EXPECT_EQ(r.Body,
            R"({"log_level":"error","message":"latest failed","source":"gh_action","tags":{"attempt":2,)"
            R"("gh_action_result":"failure","gh_action_run":"https://github.com/acme/widgets/actions/runs/42",)"
            R"("gh_action_step":"","gh_action_version":"v15","gh_organization":"acme",)"
            R"("gh_repository":"https://github.com/acme/widgets","run_origin":"pinned","vantorel_version":"1.5.0"}})");
}

// The organization depends on the repository variable alone, not on running in GitHub Actions. An
// empty repository leaves the tag out altogether.
TEST_F(LogProxy, OutsideActions) {
  struct Case {
    const char* repo;
    std::string tags;
  };
  for (const Case& c : {Case{"acme/widgets", R"({"gh_organization":"acme","run_origin":"local","vantorel_version":"1.5.0"})"},
                        Case{"solo", R"({"gh_organization":"solo","run_origin":"local","vantorel_version":"1.5.0"})"},
                        Case{"", R"({"run_origin":"local","vantorel_version":"1.5.0"})"}}) {
    setenv("GITHUB_REPOSITORY", c.repo, 1);
    // Null stands for no tags: it is not an object, so the merge is skipped.
    auto body = lg::logProxyEntry(Ctx(), "info", "m", nullptr);
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, R"({"log_level":"info","message":"m","source":"local","tags":)" + c.tags + "}") << c.repo;
  }
}

TEST_F(LogProxy, FailuresArePrintedNeverReturned) {
  // 201 is not 200.
  status = 201;
  // ASSERT_FALSE means that no error came back, although the report failed.
  ASSERT_FALSE(lg::sendToLogProxy(Ctx(), "error", "m", nullptr, opts));
  EXPECT_EQ(printed, "failure sending log to vantorel with status 201 Created.");

  // A tag JSON cannot encode.
  printed.clear();
  // The bytes 0xFF and 0xFE never occur in UTF-8, so encoding the body fails before any request is
  // made.
  ASSERT_FALSE(lg::sendToLogProxy(Ctx(), "error", "m", {{"bad", std::string("\xff\xfe")}}, opts));
  EXPECT_EQ(printed, "failure sending log to vantorel.");

  // The time-out (5 seconds unless changed).
  EXPECT_EQ(lg::LogProxyOptions().Timeout, std::chrono::seconds(5));
  printed.clear();
  // The answer comes well after the time-out, so even a loaded machine tells them apart.
  delayMs = 3000;
  // The client gives up after 200 ms while the server answers after 3000 ms. The 2 second bound
  // below lies between the two, so it fails if the time-out is ignored.
  opts.Timeout = std::chrono::milliseconds(200);
  auto start = std::chrono::steady_clock::now();
  ASSERT_FALSE(lg::sendToLogProxy(Ctx(), "error", "m", nullptr, opts));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(printed, "failure sending log to vantorel.");
  delayMs = 0;

  // No key: the one error, and nothing is sent. The key is in neither the environment nor the
  // user configuration (another test of this executable may have loaded one with a key).
  printed.clear();
  // Counted beforehand because the earlier steps of this test have already sent requests.
  const std::size_t sent = seen.size();
  unsetenv("VANTOREL_API_KEY");
  auto home = support::fs::OS().MkdirTemp("", "log-proxy-home-*");
  ASSERT_TRUE(home.has_value());
  const char* oldHome = getenv("HOME");
  const std::optional<std::string> savedHome = oldHome ? std::optional<std::string>(oldHome) : std::nullopt;
  // An empty home directory keeps a key in the developer's own configuration from being found when
  // Load reads it again.
  setenv("HOME", home->c_str(), 1);
  ASSERT_FALSE(cli::config::Load());
  support::Error err = lg::sendToLogProxy(Ctx(), "error", "m", nullptr, opts);
  // HOME is put back before the assertions on the result, because a failing ASSERT returns from
  // the test at once and would leave later tests with the temporary home.
  if (savedHome) {
    setenv("HOME", savedHome->c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  (void)support::fs::OS().RemoveAll(*home);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "VANTOREL_API_KEY not found");
  EXPECT_EQ(printed, "");
  EXPECT_EQ(seen.size(), sent);
}

// Covers a plain http address on another host, text that is no address, and a loopback host with
// the wrong scheme. The last shows that loopback alone is not enough.
TEST_F(LogProxy, TheKeyTravelsOnlyOverHTTPSOrToLoopback) {
  for (const char* base : {"http://logs.example.com", "not a url", "ftp://127.0.0.1"}) {
    printed.clear();
    setenv("VANTOREL_SERVER_URL", base, 1);
    ASSERT_FALSE(lg::sendToLogProxy(Ctx(), "error", "m", nullptr, opts));
    EXPECT_EQ(printed, "failure sending log to vantorel.") << base;
  }
  // The fixture's server is not the target here, so the printed failure text above is the main
  // evidence that sending was refused.
  EXPECT_TRUE(seen.empty());
}

}  // namespace
