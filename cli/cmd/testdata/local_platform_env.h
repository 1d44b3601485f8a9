// The environment of a CLI child run by a test against the fake platform service on
// localhost:35291 (the one local address the CLI accepts for the service): its own home, the
// test's key, no colour, and nothing taken from the outer CI, proxies, version reports or
// parallel runs.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cli::testing {

inline constexpr int kLocalPlatformPort = 35291;

inline std::vector<std::string> LocalPlatformEnv(const std::string& home, std::vector<std::string> extra = {}) {
  std::vector<std::string> env = {"HOME=" + home,
                                  "VANTOREL_API_KEY=key",
                                  "VANTOREL_SERVER_URL=http://localhost:" + std::to_string(kLocalPlatformPort),
                                  "GITHUB_ACTIONS=",
                                  "CI=",
                                  "VANTOREL_ENVIRONMENT=",
                                  "CLI_RUNTIME=",
                                  "NO_COLOR=1",
                                  "http_proxy=",
                                  "https_proxy=",
                                  "HTTPS_PROXY=",
                                  "all_proxy=",
                                  "ALL_PROXY=",
                                  "no_proxy=127.0.0.1,localhost",
                                  "VANTOREL_VERSION_REPORT_LOCATION=",
                                  "GITHUB_STEP_SUMMARY=",
                                  "VANTOREL_PARALLEL_CHILD="};
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

}  // namespace cli::testing
