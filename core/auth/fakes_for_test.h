// Test fakes of the platform service and its web application, for the session, login and CLI
// tests only: one HTTP server on 127.0.0.1 that answers key validation, workspace and
// organisation records and short links, serves the login page, and stands in the allow-list
// of server URLs (as the development endpoint, with VANTOREL_SERVER_URL naming it). A stub
// "xdg-open" on PATH plays the browser: it records the URL it was given and fetches it with
// curl, following redirects.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/auth/session.h"
#include "platform-client/pkg/utils/utils.h"
#include "support/http/http.h"
#include "support/testing/port_lock.h"

namespace core::auth::testfakes {

namespace http = support::http;

struct Answer {
  int Status = 200;
  std::string Body{};
  std::string ContentType = "application/json";
};

// How the fake web application sends the browser back to the callback.
enum class WebApp { RightState, WrongState, NoState, Nothing };

class FakePlatform {
 public:
  // On `port` of 127.0.0.1 (0: an ephemeral one); check `Started()` when a port is given. A
  // fixed port is taken in turns with the other test executables that want it.
  explicit FakePlatform(int port = 0) : turn_(port) {
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "GITHUB_ACTIONS",
                          "VANTOREL_LOGIN_CALLBACK_PORT", "VANTOREL_API_KEY", "VANTOREL_CONFIRM_WORKSPACE"}) {
      unsetenv(v);
    }
    auto s = http::Server::Start([this](const http::ServerRequest& r, http::ServerResponse& w) { Serve(r, w); },
                                 {.Port = port});
    if (port == 0) {
      EXPECT_TRUE(s) << (s ? "" : s.error().Message());
    }
    if (!s) {
      // A fixed port may be taken: the test sees `Started()` false and skips.
      auto fallback = http::Server::Start([this](const http::ServerRequest& r, http::ServerResponse& w) { Serve(r, w); });
      EXPECT_TRUE(fallback);
      server_ = std::move(*fallback);
    } else {
      server_ = std::move(*s);
      started_ = true;
    }
    ServerURLs urls = BuildServerURLs();
    urls.Development = server_->URL();
    SetServerURLs(urls);
    setenv("VANTOREL_SERVER_URL", server_->URL().c_str(), 1);
    // Retries wait on a clock of their own, which moves only as far as each wait asks.
    platform_client::utils::SetRetryEnvironmentForTest(
        {.Clock = {.Now = [this] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(now_.load())); },
                   .Sleep = [this](const support::Context&, std::chrono::nanoseconds d) -> support::Error {
                     now_ += d.count();
                     return {};
                   }}});
  }
  ~FakePlatform() {
    server_->Stop();
    platform_client::utils::SetRetryEnvironmentForTest({});
    SetServerURLs(BuildServerURLs());
    unsetenv("VANTOREL_SERVER_URL");
  }

  std::string URL() const { return server_->URL(); }
  bool Started() const { return started_; }

  // A key the service accepts, with its details.
  void AddKey(const std::string& key, const std::string& workspaceID, const std::string& org = "acme",
              const std::string& workspace = "payments", bool telemetryDisabled = false) {
    std::lock_guard lock(mu_);
    keys_[key] = nlohmann::json{{"workspace_id", workspaceID}, {"org_slug", org}, {"workspace_slug", workspace},
                                {"telemetry_disabled", telemetryDisabled},
                                {"workspace_created_at", "2024-01-02T03:04:05Z"}}
                     .dump();
  }
  // Answers of /v1/auth/validate before the keys are looked at, one per request.
  void ScriptValidation(std::vector<Answer> answers) {
    std::lock_guard lock(mu_);
    validation_.assign(answers.begin(), answers.end());
  }
  void AddWorkspace(const std::string& id, const std::string& name, const std::string& slug, const std::string& orgID) {
    std::lock_guard lock(mu_);
    workspaces_[id] = nlohmann::json{{"id", id}, {"name", name}, {"slug", slug}, {"organization_id", orgID},
                                     {"created_at", "2024-01-02T03:04:05Z"}, {"updated_at", "2024-01-02T03:04:05Z"},
                                     {"verified", true}}
                          .dump();
  }
  void AddOrganization(const std::string& id, const std::string& name, const std::string& slug,
                       std::optional<bool> internal) {
    nlohmann::json j{{"id", id}, {"name", name}, {"slug", slug}, {"created_at", "2024-01-02T03:04:05Z"},
                     {"updated_at", "2024-01-02T03:04:05Z"}, {"sso_activated", false}, {"telemetry_disabled", false}};
    if (internal) j["internal"] = *internal;
    std::lock_guard lock(mu_);
    organizations_[id] = j.dump();
  }
  // Answers of POST /v1/workspace/{id}/events, one per request (then 200).
  void ScriptEvents(std::vector<Answer> answers) {
    std::lock_guard lock(mu_);
    events_.assign(answers.begin(), answers.end());
  }
  // The bodies of the event posts that were answered 2XX, decoded, in order.
  std::vector<nlohmann::json> PostedEvents() const {
    std::lock_guard lock(mu_);
    return posted_;
  }
  // Answers of POST /v1/suggest/openapi_from_summary, one per request (the last one repeats);
  // 404 when none is scripted.
  void ScriptSuggest(std::vector<Answer> answers) {
    std::lock_guard lock(mu_);
    suggest_.assign(answers.begin(), answers.end());
  }
  // The answer of GET /v1/workspace/events/targets (default: an empty list).
  void SetTargets(Answer answer) {
    std::lock_guard lock(mu_);
    targets_ = std::move(answer);
  }
  // The answer of POST /v1/short_urls (default: a short link made from a counter).
  std::optional<Answer> ShortURLAnswer;
  // Answers further routes (GitHub integration, registry, events listings) before the built-in
  // ones, outside the fake's lock; returns false to fall through. Set it before requests arrive.
  std::function<bool(const http::ServerRequest&, http::ServerResponse&)> Other;

  // The login page: where it sends the browser, with which values.
  WebApp Web = WebApp::RightState;
  std::string LoginKey = "key-from-login";
  std::string LoginWorkspace = "ws-login";
  std::string LoginCustomer = "cust-1";

  std::vector<http::ServerRequest> Requests(const std::string& path) const {
    std::lock_guard lock(mu_);
    std::vector<http::ServerRequest> out;
    for (const auto& r : requests_) {
      if (r.Path == path) out.push_back(r);
    }
    return out;
  }
  // Every request so far, whatever its path.
  std::size_t RequestCount() const {
    std::lock_guard lock(mu_);
    return requests_.size();
  }
  int PostLoginVisits() const {
    std::lock_guard lock(mu_);
    int n = 0;
    for (const auto& r : requests_) n += r.Path.starts_with("/workspaces/") ? 1 : 0;
    return n;
  }

 private:
  support::testing::PortLock turn_;  // first: released after everything else
  static void JSON(http::ServerResponse& res, const Answer& a) {
    res.Status = a.Status;
    res.Header.Set("Content-Type", a.ContentType);
    res.Body = a.Body;
  }

  void Serve(const http::ServerRequest& req, http::ServerResponse& res) {
    {
      std::lock_guard lock(mu_);
      requests_.push_back(req);
    }
    if (Other && Other(req, res)) return;
    std::lock_guard lock(mu_);
    const std::string& p = req.Path;
    const Answer unauthorized{401, R"({"message":"API key is invalid","status_code":401})"};
    if (p == "/v1/auth/validate") {
      if (!validation_.empty()) {
        Answer a = validation_.front();
        validation_.pop_front();
        return JSON(res, a);
      }
      auto it = keys_.find(req.Header.Get("x-api-key"));
      return JSON(res, it == keys_.end() ? unauthorized : Answer{200, it->second});
    }
    if (p.starts_with("/v1/workspace/") && p.ends_with("/events") && req.Method == "POST") {
      Answer a{200, ""};
      if (!events_.empty()) {
        a = events_.front();
        events_.pop_front();
      }
      if (a.Status / 100 == 2) posted_.push_back(nlohmann::json::parse(req.Body, nullptr, false));
      return JSON(res, a);
    }
    if (p == "/v1/workspace/events/targets" && req.Method == "GET") return JSON(res, targets_);
    // Tags added to registry revisions: accepted; the bodies are read back through Requests.
    if (p.starts_with("/v1/artifacts/namespaces/") && p.ends_with("/tags") && req.Method == "POST") {
      res.Status = 201;
      return;
    }
    if (p.starts_with("/v1/workspace/")) {
      auto it = workspaces_.find(p.substr(14));
      return JSON(res, it == workspaces_.end() ? Answer{404, R"({"message":"not found","status_code":404})"}
                                               : Answer{200, it->second});
    }
    if (p.starts_with("/v1/organization/")) {
      auto it = organizations_.find(p.substr(17));
      return JSON(res, it == organizations_.end() ? Answer{404, R"({"message":"not found","status_code":404})"}
                                                  : Answer{200, it->second});
    }
    if (p == "/v1/suggest/openapi_from_summary" && req.Method == "POST") {
      if (suggest_.empty()) return JSON(res, {404, R"({"message":"not found","status_code":404})"});
      Answer a = suggest_.front();
      if (suggest_.size() > 1) suggest_.pop_front();
      return JSON(res, a);
    }
    if (p == "/v1/short_urls") {
      if (ShortURLAnswer) return JSON(res, *ShortURLAnswer);
      auto body = nlohmann::json::parse(req.Body, nullptr, false);
      std::string full = body.is_object() && body.contains("url") ? body["url"].get<std::string>() : "";
      return JSON(res, {200, nlohmann::json{{"full_url", full}, {"short_url", "https://vtrl.test/s" + std::to_string(++shortLinks_)}}.dump()});
    }
    if (p == "/" && req.Query.count("cli_callback_url") != 0) return LoginPage(req, res);
    if (p.starts_with("/workspaces/")) {
      res.Body = "logged in";
      return;
    }
    res.Status = 404;
  }

  void LoginPage(const http::ServerRequest& req, http::ServerResponse& res) {
    if (Web == WebApp::Nothing) {
      res.Body = "please log in";
      return;
    }
    std::string callback = req.Param("cli_callback_url");
    const std::string query = platform_client::utils::QueryOf(callback);
    auto values = platform_client::utils::ParseQuery(query);
    if (Web == WebApp::WrongState) values["state"] = {"0123456789abcdef0123456789abcdef"};
    if (Web == WebApp::NoState) values.erase("state");
    values["apiKey"] = {LoginKey};
    values["workspaceId"] = {LoginWorkspace};
    values["customerId"] = {LoginCustomer};
    res.Status = 302;
    res.Header.Set("Location", platform_client::utils::WithQuery(callback, platform_client::utils::EncodeValues(values)));
  }

  std::unique_ptr<http::Server> server_;
  mutable std::mutex mu_;
  std::vector<http::ServerRequest> requests_;
  std::map<std::string, std::string> keys_, workspaces_, organizations_;
  Answer targets_{200, "[]"};
  std::deque<Answer> validation_, events_, suggest_;
  std::vector<nlohmann::json> posted_;
  int shortLinks_ = 0;
  bool started_ = false;
  std::atomic<std::int64_t> now_{0};
};

// A folder on PATH whose "xdg-open" records each URL in `Opened()` and, unless told not to,
// fetches it as a browser would.
class StubBrowser {
 public:
  explicit StubBrowser(bool fetch = true) {
    dir_ = std::filesystem::temp_directory_path() / ("vantorel-browser-" + std::to_string(::getpid()) + "-" +
                                                     std::to_string(counter_++));
    std::filesystem::create_directories(dir_);
    const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (dir_ / "opened").string() + "'\n" +
                               (fetch ? "exec curl -s -L -o /dev/null \"$1\"\n" : "");
    std::ofstream(dir_ / "xdg-open") << script;
    ::chmod((dir_ / "xdg-open").c_str(), 0755);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    setenv("PATH", (dir_.string() + ":" + oldPath_).c_str(), 1);
  }
  ~StubBrowser() {
    setenv("PATH", oldPath_.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::vector<std::string> Opened() const {
    std::vector<std::string> out;
    std::ifstream in(dir_ / "opened");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  static inline std::atomic<int> counter_{0};
  std::filesystem::path dir_;
  std::string oldPath_;
};

}  // namespace core::auth::testfakes
