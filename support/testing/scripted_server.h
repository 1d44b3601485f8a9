// A fake HTTP server on 127.0.0.1 whose replies the client under test scripts itself, for tests
// and checks that drive generated SDKs from another language (never linked into the product).
//
// Control routes (everything else is an API call):
//   POST /__script    body: a JSON array of replies {"status", "headers": {..}, "body", "delayMs"},
//                     appended to the queue; each API call takes the first reply of the queue
//                     (none left: 404 "no scripted reply")
//   GET  /__requests  the API calls seen so far, in order, as a JSON array of
//                     {"method", "target", "path", "headers": {lower-case name: value}, "body",
//                      "parts": [{"name", "fileName", "contentType", "content"}]}
//   POST /__reset     forgets the queue and the calls
//
//   auto server = support::testing::ScriptedServer::Start();
//   ASSERT_TRUE(server) << server.error().Message();
//   run_client((*server)->URL());
#pragma once

#include <cctype>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "support/errors.h"
#include "support/http/http.h"

namespace support::testing {

class ScriptedServer {
 public:
  static support::Result<std::unique_ptr<ScriptedServer>> Start() {
    auto self = std::unique_ptr<ScriptedServer>(new ScriptedServer());
    ScriptedServer* raw = self.get();
    support::http::ServerOptions options;
    options.ReadTimeout = std::chrono::seconds(30);
    options.WriteTimeout = std::chrono::seconds(30);
    auto server = support::http::Server::Start(
        [raw](const support::http::ServerRequest& req, support::http::ServerResponse& res) { raw->Serve(req, res); },
        options);
    if (!server) return std::unexpected(server.error());
    self->server_ = std::move(*server);
    return self;
  }

  std::string URL() const { return server_->URL(); }
  void Stop() { server_->Stop(); }

  // The API calls seen so far (the same array as GET /__requests).
  nlohmann::json Requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  ScriptedServer() = default;

  void Serve(const support::http::ServerRequest& req, support::http::ServerResponse& res) {
    res.Header.Set("Content-Type", "application/json");
    if (req.Path == "/__script" && req.Method == "POST") {
      auto replies = nlohmann::json::parse(req.Body, nullptr, false);
      if (!replies.is_array()) {
        res.Status = 400;
        res.Body = R"({"error":"a script is a JSON array of replies"})";
        return;
      }
      std::lock_guard lock(mu_);
      for (auto& r : replies) queue_.push_back(std::move(r));
      res.Body = "{}";
      return;
    }
    if (req.Path == "/__requests" && req.Method == "GET") {
      std::lock_guard lock(mu_);
      res.Body = requests_.dump();
      return;
    }
    if (req.Path == "/__reset" && req.Method == "POST") {
      std::lock_guard lock(mu_);
      queue_.clear();
      requests_ = nlohmann::json::array();
      res.Body = "{}";
      return;
    }
    nlohmann::json seen = {{"method", req.Method}, {"target", req.Target}, {"path", req.Path}, {"body", req.Body}};
    nlohmann::json headers = nlohmann::json::object();
    for (const auto& [name, value] : req.Header.Fields()) {
      std::string lower = name;
      for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (headers.contains(lower)) {
        headers[lower] = headers[lower].get<std::string>() + ", " + value;
      } else {
        headers[lower] = value;
      }
    }
    seen["headers"] = std::move(headers);
    nlohmann::json parts = nlohmann::json::array();
    for (const auto& p : req.Parts) {
      parts.push_back({{"name", p.Name}, {"fileName", p.FileName}, {"contentType", p.ContentType}, {"content", p.Content}});
    }
    seen["parts"] = std::move(parts);
    nlohmann::json reply;
    {
      std::lock_guard lock(mu_);
      requests_.push_back(std::move(seen));
      if (!queue_.empty()) {
        reply = std::move(queue_.front());
        queue_.pop_front();
      }
    }
    if (reply.is_null()) {
      res.Status = 404;
      res.Body = R"({"error":"no scripted reply"})";
      return;
    }
    if (auto delay = reply.value("delayMs", 0); delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    res.Status = reply.value("status", 200);
    if (auto h = reply.find("headers"); h != reply.end() && h->is_object()) {
      for (const auto& [name, value] : h->items()) {
        res.Header.Set(name, value.is_string() ? value.get<std::string>() : value.dump());
      }
    }
    if (auto b = reply.find("body"); b != reply.end()) res.Body = b->is_string() ? b->get<std::string>() : b->dump();
  }

  mutable std::mutex mu_;
  std::deque<nlohmann::json> queue_;
  nlohmann::json requests_ = nlohmann::json::array();
  std::unique_ptr<support::http::Server> server_;
};

}  // namespace support::testing
