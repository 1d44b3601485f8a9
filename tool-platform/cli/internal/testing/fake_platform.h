// For tests: a fake tool platform on 127.0.0.1 that records every request and answers the
// operations the command-line integration uses, with state: verified keys, uploaded assets,
// deployments that go from "pending" to a final status after a number of status checks,
// idempotency keys that return the deployment they made first, toolsets that exist once
// created. Any path can be scripted to answer otherwise, or held until released (to cancel a
// request in flight).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/http/http.h"

namespace tool_platform::cli::testing {

// `BodyBytes` is the full size even where `Body` is cut: a 100,000-byte upload records 100000
// beside 65,536 characters.
struct Recorded {
  std::string Method, Path, Target;
  support::http::Headers Header;
  std::size_t BodyBytes = 0;
  std::string Body;  // the first 64 KiB
};

// One mutex guards the recorded requests, scripts, holds and server state, so `Handle` works on
// one request at a time except while one is held. `ValidKey`, `PendingChecks` and `FinalStatus`
// are set without that lock, so a test must set them before it sends requests.
class FakePlatform {
 public:
  // With `Once` true the reply is used up by one request. With false it stays at the front of its
  // path's queue, and replies scripted behind it are not reached.
  struct Reply {
    int Status = 200;
    std::string Body{};
    support::http::Headers Header{};
    bool Once = true;
  };

  std::string ValidKey = "sk-valid";
  int PendingChecks = 1;               // status checks answered "pending" before the final one
  std::string FinalStatus = "completed";

  FakePlatform() {
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    support::http::ServerOptions opts;
    opts.MaxBodyBytes = std::size_t{1} << 30;
    auto s = support::http::Server::Start(
        [this](const support::http::ServerRequest& req, support::http::ServerResponse& res) { Handle(req, res); }, opts);
    if (s) server_ = std::move(*s);
  }
  ~FakePlatform() {
    // Held handlers must be let go before `Stop`, which would otherwise wait for a handler that
    // nobody wakes.
    ReleaseAll();
    if (server_) server_->Stop();
  }

  // Check this before `URL` or `Host`, which use `server_` without a null test.
  bool Running() const { return server_ != nullptr; }
  std::string URL() const { return server_->URL(); }
  std::string Host() const { return "127.0.0.1:" + std::to_string(server_->Port()); }

  // Replies for one path queue up and are used in the order given.
  void Script(const std::string& path, Reply reply) {
    std::lock_guard lock(mu_);
    scripts_[path].push_back(std::move(reply));
  }
  // The next request to `path` waits until `Release` (or the fake stops).
  void Hold(const std::string& path) {
    std::lock_guard lock(mu_);
    // The path stays in the set until `Release`, so all requests that reach it meanwhile wait.
    holds_.insert(path);
  }
  void Release(const std::string& path) {
    {
      std::lock_guard lock(mu_);
      holds_.erase(path);
    }
    cv_.notify_all();
  }
  // Waits until a request to `path` is being held.
  bool WaitHeld(const std::string& path, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mu_);
    // The condition is tested before sleeping, so a request already held gives true at once; false
    // means the limit passed.
    return cv_.wait_for(lock, limit, [&] { return held_.count(path) > 0; });
  }
  std::vector<Recorded> Requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }
  std::vector<std::string> Paths() const {
    std::vector<std::string> out;
    // `Requests` takes the lock itself; holding it here as well would deadlock, as `mu_` is not
    // recursive.
    for (const auto& r : Requests()) out.push_back(r.Path);
    return out;
  }
  int Deployments() const {
    std::lock_guard lock(mu_);
    return static_cast<int>(deployments_.size());
  }

  static std::string ErrorBody(const std::string& name, const std::string& message) {
    return nlohmann::json{{"name", name}, {"id", "e1"}, {"message", message}, {"temporary", false},
                          {"timeout", false}, {"fault", false}}
        .dump();
  }

 private:
  struct Deployment {
    std::string id;
    int checks = 0;
    std::string status = "pending";
  };

  void ReleaseAll() {
    {
      std::lock_guard lock(mu_);
      holds_.clear();
      stopping_ = true;
    }
    cv_.notify_all();
  }

  static nlohmann::json DeploymentJSON(const Deployment& d) {
    return {{"id", d.id}, {"created_at", "2024-05-01T10:00:00Z"}, {"organization_id", "o1"}, {"project_id", "p1"},
            {"user_id", "u1"}, {"openapiv3_assets", nlohmann::json::array()}, {"status", d.status},
            {"packages", nlohmann::json::array()}, {"openapiv3_tool_count", 0}, {"functions_tool_count", 1}};
  }
  static nlohmann::json ToolsetJSON(const std::string& slug, const std::string& name) {
    return {{"id", "ts-" + slug}, {"project_id", "p1"}, {"organization_id", "o1"}, {"account_type", "free"},
            {"name", name}, {"slug", slug}, {"oauth_enablement_metadata", {{"oauth2_security_count", 0}}},
            {"tools", nlohmann::json::array()}, {"tool_urns", nlohmann::json::array()}, {"toolset_version", 1},
            {"resources", nlohmann::json::array()}, {"resource_urns", nlohmann::json::array()},
            {"prompt_templates", nlohmann::json::array()}, {"tool_selection_mode", "static"},
            {"created_at", "2024-05-01T10:00:00Z"}, {"updated_at", "2024-05-01T10:00:00Z"}};
  }

  // The order decides the answer: record, wait if held, scripted reply, key check, then the
  // operation. Held, scripted and refused requests therefore all show up in `Requests`, and a
  // script answers whatever key was sent.
  void Handle(const support::http::ServerRequest& req, support::http::ServerResponse& res) {
    std::unique_lock lock(mu_);
    requests_.push_back({req.Method, req.Path, req.Target, req.Header, req.Body.size(), req.Body.substr(0, 65536)});
    if (holds_.count(req.Path)) {
      held_.insert(req.Path);
      cv_.notify_all();
      // Waiting gives up the mutex, which lets other requests, `WaitHeld` and `Release` run.
      // Scripts are looked up afterwards, so one added during the hold still applies.
      cv_.wait(lock, [&] { return stopping_ || holds_.count(req.Path) == 0; });
      held_.erase(req.Path);
    }
    res.Header.Set("Content-Type", "application/json");
    // Pooled clients would keep the connection, and stopping the fake would wait for it.
    res.Header.Set("Connection", "close");
    if (auto it = scripts_.find(req.Path); it != scripts_.end() && !it->second.empty()) {
      // Copied, because the erase below would leave a reference dangling.
      Reply r = it->second.front();
      if (r.Once) it->second.erase(it->second.begin());
      res.Status = r.Status;
      res.Body = r.Body;
      for (const auto& [k, v] : r.Header.Fields()) res.Header.Set(k, v);
      return;
    }
    const std::string key = req.Header.Get("Mirl-Key");
    const bool authorised = key == ValidKey;
    auto deny = [&] {
      res.Status = 401;
      res.Body = ErrorBody("unauthorized", "invalid API key");
    };
    if (req.Path == "/rpc/keys.verify") {
      if (!authorised) return deny();
      res.Body = nlohmann::json{{"organization", {{"id", "o1"}, {"name", "Acme"}, {"slug", "acme"}}},
                                {"projects", {{{"id", "p1"}, {"name", "Web"}, {"slug", "web"}}}},
                                {"scopes", {"consumer", "producer"}}}
                     .dump();
      return;
    }
    // An unknown path with a wrong key therefore gets 401, not 404.
    if (!authorised) return deny();
    if (req.Path == "/rpc/assets.uploadOpenAPIv3" || req.Path == "/rpc/assets.uploadFunctions") {
      std::string id = "asset-" + std::to_string(++assets_);
      res.Body = nlohmann::json{{"asset",
                                 {{"id", id}, {"kind", req.Path.ends_with("Functions") ? "functions" : "openapiv3"},
                                  {"sha256", "00"}, {"content_type", req.Header.Get("Content-Type")},
                                  {"content_length", req.Body.size()}, {"created_at", "2024-05-01T10:00:00Z"},
                                  {"updated_at", "2024-05-01T10:00:00Z"}}}}
                     .dump();
      return;
    }
    if (req.Path == "/rpc/deployments.create" || req.Path == "/rpc/deployments.evolve") {
      std::string idem = req.Header.Get("Idempotency-Key");
      // Only create honours the key; evolve makes a new deployment each time. On a new fake, two
      // creates with key `k` both answer `dep-1`, in whatever status it has reached, and
      // `Deployments` stays at 1.
      if (req.Path.ends_with("create") && !idem.empty() && byKey_.count(idem)) {
        res.Body = nlohmann::json{{"deployment", DeploymentJSON(deployments_.at(byKey_[idem]))}}.dump();
        return;
      }
      Deployment d{.id = "dep-" + std::to_string(deployments_.size() + 1)};
      deployments_[d.id] = d;
      if (req.Path.ends_with("create") && !idem.empty()) byKey_[idem] = d.id;
      res.Body = nlohmann::json{{"deployment", DeploymentJSON(d)}}.dump();
      return;
    }
    if (req.Path == "/rpc/deployments.get") {
      auto it = deployments_.find(req.Param("id"));
      if (it == deployments_.end()) {
        res.Status = 404;
        res.Body = ErrorBody("not_found", "deployment not found");
        return;
      }
      Deployment& d = it->second;
      // With `PendingChecks` at 1 the first check tests 1 > 1 and stays pending, the second tests
      // 2 > 1 and turns final; with 0 the first check is final. `d` refers into the map, so count
      // and status last between requests.
      if (++d.checks > PendingChecks) d.status = FinalStatus;
      res.Body = DeploymentJSON(d).dump();
      return;
    }
    if (req.Path == "/rpc/toolsets.get") {
      std::string slug = req.Param("slug");
      if (!toolsets_.count(slug)) {
        res.Status = 404;
        res.Body = ErrorBody("not_found", "toolset not found");
        return;
      }
      res.Body = ToolsetJSON(slug, toolsets_[slug]).dump();
      return;
    }
    if (req.Path == "/rpc/toolsets.create") {
      // The false argument turns parse exceptions off: a malformed body gives a non-object, so the
      // name is empty and the slug becomes `toolset`. A given name serves unchanged as the slug.
      auto body = nlohmann::json::parse(req.Body, nullptr, false);
      std::string name = body.is_object() ? body.value("name", "") : "";
      std::string slug = name.empty() ? "toolset" : name;
      toolsets_[slug] = name;
      res.Body = ToolsetJSON(slug, name).dump();
      return;
    }
    if (req.Path == "/rpc/toolsets.update") {
      std::string slug = req.Param("slug");
      if (slug.empty()) slug = "toolset";
      // Nothing is stored, and an unknown slug is echoed as the name rather than refused. `count`
      // comes first because `[]` would insert the slug and make a later toolsets.get find it.
      res.Body = ToolsetJSON(slug, toolsets_.count(slug) ? toolsets_[slug] : slug).dump();
      return;
    }
    res.Status = 404;
    res.Body = ErrorBody("not_found", "no such operation");
  }

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Recorded> requests_;
  std::map<std::string, std::vector<Reply>> scripts_;
  // `holds_` lists the paths a test wants blocked, `held_` those where a handler is waiting now.
  std::set<std::string> holds_, held_;
  bool stopping_ = false;
  int assets_ = 0;
  std::map<std::string, Deployment> deployments_;
  std::map<std::string, std::string> byKey_;
  std::map<std::string, std::string> toolsets_;
  // Declared last so that it is destroyed first, before the lock and maps its handler uses.
  std::unique_ptr<support::http::Server> server_;
};

}  // namespace tool_platform::cli::testing
