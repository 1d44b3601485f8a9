// A GitHub Actions runner in miniature for the `vantorel ci <step>` tests, all on 127.0.0.1 and
// started and stopped by the test: a checkout whose "origin" is a local bare repository, a
// recording `git` first on PATH, the fake GitHub REST service of the CI git tests, a fake
// OIDC token endpoint, the fake platform service on its fixed local port, event payload files,
// and the outputs file and step summary of the step, read back as GitHub reads them.
//
//   ActionsHarness h;                       // skips when the port or the executable is missing
//   h.Push("refs/heads/main");
//   auto run = h.Run("generate", {{"INPUT_MODE", "direct"}});
//   EXPECT_EQ(h.Outputs().Values["branch_name"], ...);
//   h.ExpectNoSecret(run);                  // the token nowhere it must not be
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cmd/testdata/local_platform_env.h"
#include "cli/internal/ci/actions/outputs_file_for_test.h"
#include "cli/internal/ci/git/fixture_for_test.h"
#include "core/auth/fakes_for_test.h"
#include "support/http/http.h"
#include "support/process/process.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"

namespace cli::ci::actions::testing {

inline constexpr const char* kHarnessToken = "ghs_harnessTOKEN0123456789";
inline constexpr const char* kHarnessOIDCToken = "oidc-request-TOKEN-9876";

class ActionsHarness {
 public:
  ActionsHarness() {
    if (!std::filesystem::exists(support::testing::Binary())) {
      skip = "vantorel is not built (VANTOREL_BINARY)";
      return;
    }
    if (!platform.Started()) {
      skip = "port 35291 is taken on 127.0.0.1";
      return;
    }
    platform.AddKey("key", "ws-1", "acme", "payments");
    platform.Other = [this](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
      if (req.Path != "/v1/github/empty_commit") return false;
      std::lock_guard lock(mu);
      emptyCommits.push_back(req);
      res.Status = emptyCommitStatus;
      res.Body = "{}";
      return true;
    };
    auto oidcServer = support::http::Server::Start(
        [this](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
          std::lock_guard lock(mu);
          oidcRequests.push_back(req);
          if (req.Header.Get("Authorization") != std::string("Bearer ") + kHarnessOIDCToken) {
            res.Status = 401;
            return;
          }
          res.Header.Set("Content-Type", "application/json");
          res.Body = R"({"value":"oidc-id-token"})";
        });
    oidc = std::move(*oidcServer);
    sandbox.MakeRepos();
    outputsFile = sandbox.root / "github_output";
    summaryFile = sandbox.root / "step_summary";
    eventFile = sandbox.root / "event.json";
    Push("refs/heads/main");
    // The repository as GitHub would list it: no pull requests, no labels yet.
    github.OnList("GET /repos/acme/sdk/pulls", nlohmann::json::array());
    github.OnList("GET /repos/acme/sdk/labels", nlohmann::json::array());
  }

  // A push to `ref`.
  void Push(const std::string& ref) {
    vars["GITHUB_EVENT_NAME"] = "push";
    vars["GITHUB_REF"] = ref;
    vars.erase("GITHUB_HEAD_REF");
    vars.erase("GITHUB_BASE_REF");
    git::testfix::WriteFile(eventFile, nlohmann::json{{"ref", ref}, {"after", "0"}}.dump());
  }
  // A pull request (`action` "opened", "synchronize" or "labeled") from `head` into `base`.
  void PullRequest(int number, const std::string& head, const std::string& base, const std::string& action) {
    vars["GITHUB_EVENT_NAME"] = "pull_request";
    vars["GITHUB_REF"] = "refs/pull/" + std::to_string(number) + "/merge";
    vars["GITHUB_HEAD_REF"] = head;
    vars["GITHUB_BASE_REF"] = base;
    nlohmann::json event{{"action", action}, {"number", number},
                         {"pull_request", git::testfix::PR(number, head, base)}};
    if (action == "labeled") event["label"] = {{"name", "minor"}};
    git::testfix::WriteFile(eventFile, event.dump());
  }

  // The variables of the step's process: what the runner sets, then `vars`, then `extra`.
  std::vector<std::string> Environment(const std::map<std::string, std::string>& extra) const {
    std::vector<std::string> env = cli::testing::LocalPlatformEnv(sandbox.home.string());
    for (const std::string& e : sandbox.ChildEnv()) env.push_back(e);
    const char* path = std::getenv("PATH");
    std::map<std::string, std::string> all = {
        {"PATH", sandbox.wrapper.parent_path().string() + ":" + (path ? path : "/usr/bin:/bin")},
        {"GITHUB_ACTIONS", "true"},
        {"GITHUB_WORKSPACE", sandbox.work.string()},
        {"GITHUB_OUTPUT", outputsFile.string()},
        {"GITHUB_STEP_SUMMARY", summaryFile.string()},
        {"GITHUB_EVENT_PATH", eventFile.string()},
        {"GITHUB_REPOSITORY", "acme/sdk"},
        {"GITHUB_REPOSITORY_OWNER", "acme"},
        {"GITHUB_SERVER_URL", "https://github.example"},
        {"GITHUB_API_URL", github.URL()},
        {"GITHUB_RUN_ID", "4242"},
        {"GITHUB_RUN_ATTEMPT", "2"},
        {"GITHUB_WORKFLOW", "SDK generation"},
        {"ACTIONS_ID_TOKEN_REQUEST_URL", oidc ? oidc->URL() + "/token" : std::string()},
        {"ACTIONS_ID_TOKEN_REQUEST_TOKEN", kHarnessOIDCToken},
        {"INPUT_GITHUB_ACCESS_TOKEN", kHarnessToken},
        {"RUNNER_DEBUG", "1"},  // debug lines on (they must not carry secrets either); keeps branches
    };
    for (const auto& [k, v] : vars) all[k] = v;
    for (const auto& [k, v] : extra) all[k] = v;
    for (const auto& [k, v] : all) env.push_back(k + "=" + v);
    return env;
  }

  // `vantorel ci <step> args...` in the checkout.
  support::process::Output Run(const std::string& step, const std::map<std::string, std::string>& extra = {},
                               std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"ci", step});
    return support::testing::RunBinary(std::move(args), Environment(extra), sandbox.work.string(),
                                       std::chrono::seconds(300));
  }

  OutputsFile Outputs() const {
    return ParseOutputsFile(std::filesystem::exists(outputsFile) ? git::testfix::ReadAll(outputsFile) : "");
  }

  // The branches of origin.
  std::vector<std::string> OriginBranches() const {
    std::vector<std::string> out;
    std::string list = sandbox.Git(sandbox.origin, {"for-each-ref", "--format=%(refname:short)", "refs/heads"});
    std::size_t start = 0;
    for (std::size_t nl; (nl = list.find('\n', start)) != std::string::npos; start = nl + 1) {
      out.push_back(list.substr(start, nl - start));
    }
    return out;
  }

  // No secret in any git argument list, the outputs file, the step summary, the step's output
  // or the repositories' files (configuration included).
  // Returns how many git argument lists were looked at.
  std::size_t ExpectNoSecret(const support::process::Output& run) {
    const auto calls = sandbox.TakeCalls();
    for (const std::string& secret : {std::string(kHarnessToken), std::string(kHarnessOIDCToken)}) {
      for (const auto& call : calls) {
        for (const std::string& arg : call) EXPECT_EQ(arg.find(secret), std::string::npos) << "git argument " << arg;
      }
      for (const std::filesystem::path& file : {outputsFile, summaryFile}) {
        if (std::filesystem::exists(file)) {
          EXPECT_EQ(git::testfix::ReadAll(file).find(secret), std::string::npos) << file;
        }
      }
      EXPECT_EQ(run.Stdout.find(secret), std::string::npos) << "standard output";
      EXPECT_EQ(run.Stderr.find(secret), std::string::npos) << "standard error";
      EXPECT_TRUE(git::testfix::FilesContaining(sandbox.origin, secret).empty());
      EXPECT_TRUE(git::testfix::FilesContaining(sandbox.work, secret).empty());
    }
    return calls.size();
  }

  std::string skip;
  core::auth::testfakes::FakePlatform platform{cli::testing::kLocalPlatformPort};
  git::testfix::Sandbox sandbox;
  git::testfix::FakeGitHub github;
  std::unique_ptr<support::http::Server> oidc;
  std::filesystem::path outputsFile, summaryFile, eventFile;
  std::map<std::string, std::string> vars;
  std::mutex mu;
  std::vector<support::http::ServerRequest> emptyCommits, oidcRequests;
  int emptyCommitStatus = 200;
};

}  // namespace cli::ci::actions::testing
