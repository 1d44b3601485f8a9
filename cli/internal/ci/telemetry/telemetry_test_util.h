// Shared fixture of the CI telemetry tests: the fake platform (key checks, events, the GitHub
// link, the log proxy and an OIDC token endpoint on the same 127.0.0.1 server) and a map
// environment.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/internal/ci/telemetry/telemetry.h"
#include "core/auth/fakes_for_test.h"

namespace cli::ci::telemetry::testutil {

namespace fs = std::filesystem;
namespace http = support::http;

inline constexpr const char* kAPIKey = "vk_live_SeCrEtKeY123";
inline constexpr const char* kRequestToken = "oidc-request-SeCrEt";

struct MapEnv {
  std::map<std::string, std::string> vars;
  // The returned function points back to this object, so it sees later changes to `vars` and must
  // not outlive it. An unset name gives an empty string, which makes unset and empty look the same
  // to the code under test.
  EnvLookup Lookup() {
    return [this](const std::string& name) {
      auto it = vars.find(name);
      return it == vars.end() ? std::string() : it->second;
    };
  }
};

class TelemetryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.AddKey(kAPIKey, "ws-1", "acme", "payments");
    // Answers the paths the tests add to the fake; true means the request was handled here. Status
    // and delay are read on each request, so a test can change them between calls.
    platform.Other = [this](const http::ServerRequest& req, http::ServerResponse& res) {
      if (req.Path == "/oidc/token") {
        if (oidcDelay.count() > 0) std::this_thread::sleep_for(oidcDelay);
        res.Status = oidcStatus;
        // The token is in the body even when the status is 500, so a client that ignored the
        // status would go on to link and be noticed.
        res.Body = nlohmann::json{{"value", "the-id-token"}}.dump();
        return true;
      }
      if (req.Path == "/v1/github/link") {
        res.Status = 200;
        return true;
      }
      if (req.Path == "/v1/log/proxy") {
        res.Status = logStatus;
        return true;
      }
      return false;
    };
    // Replaces the whole map, so a repeated `SetUp` also drops whatever a test or `SetEnv` added,
    // such as VANTOREL_EXECUTION_ID.
    env.vars = {{"GITHUB_RUN_ID", "42"},
                {"GITHUB_RUN_ATTEMPT", "1"},
                {"VANTOREL_API_KEY", kAPIKey},
                {"VANTOREL_SERVER_URL", platform.URL()},
                {"GITHUB_ACTIONS", "true"},
                {"GITHUB_REPOSITORY", "acme/sdk"},
                {"GITHUB_REPOSITORY_OWNER", "acme"},
                {"GITHUB_SERVER_URL", "https://github.com"},
                {"GH_ACTION_VERSION", "v15"}};
    // The process id keeps parallel test processes apart and the counter keeps repeated `SetUp`
    // calls apart: process 1234 gets names ending in "-1234-0", then "-1234-1".
    dir = fs::temp_directory_path() /
          ("vantorel-ci-telemetry-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    // The overload with an error code does not throw, so cleaning up twice is fine.
    fs::remove_all(dir, ec);
  }

  Options Opts() {
    Options o;
    o.Env = env.Lookup();
    // Exports land in the map, not in the real process environment, so tests can inspect them and
    // do not affect each other.
    o.SetEnv = [this](const std::string& n, const std::string& v) {
      std::lock_guard lock(setMu);
      env.vars[n] = v;
    };
    o.LinkTimeout = std::chrono::seconds(5);
    return o;
  }

  // A target folder with gen.yaml (`languages` holds YAML of the language sections) and a
  // gen.lock with the given release version.
  void WriteTarget(const fs::path& where, const std::string& languages, const std::string& version) {
    fs::create_directories(where / ".vantorel");
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything reads it.
    std::ofstream(where / ".vantorel" / "gen.yaml") << "configVersion: 2.0.0\ngeneration:\n  sdkClassName: SDK\n"
                                                    << languages;
    std::ofstream(where / ".vantorel" / "gen.lock")
        << "lockVersion: 2.0.0\nid: lock-id-1\nmanagement:\n  docChecksum: abc\n  docVersion: 1.0.0\n"
        << "  vantorelVersion: 1.500.0\n  generationVersion: 2.600.0\n"
        << (version.empty() ? std::string() : "  releaseVersion: " + version + "\n");
  }

  // Every event posted so far, flattened.
  std::vector<nlohmann::json> Events() {
    std::vector<nlohmann::json> out;
    for (const auto& batch : platform.PostedEvents()) {
      for (const auto& e : batch) out.push_back(e);
    }
    return out;
  }

  core::auth::testfakes::FakePlatform platform;
  MapEnv env;
  std::mutex setMu;
  fs::path dir;
  int oidcStatus = 200;
  int logStatus = 200;
  std::chrono::milliseconds oidcDelay{0};
  static inline std::atomic<int> counter{0};
};

}  // namespace cli::ci::telemetry::testutil
