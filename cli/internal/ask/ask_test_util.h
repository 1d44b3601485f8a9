// A fake chat service on 127.0.0.1 for the chat's tests: it records every request and answers
// from a script (status and body per request, the last one repeated).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/http/http.h"

namespace cli::ask::testing {

struct ChatRequest {
  std::string Method;
  std::string Path;
  std::string ContentType;
  bool HasCredentials = false;
  // Ordered, so that a test comparing dump() also checks the order of the members as sent.
  nlohmann::ordered_json Body;
};

struct ChatAnswer {
  int Status = 200;
  std::string Body;
  std::chrono::milliseconds Delay{0};  // before answering
};

inline std::string Answer(const std::string& session, const std::string& message) {
  return nlohmann::json{{"ChatSessionID", session}, {"Message", message}}.dump();
}

class FakeChat {
 public:
  // The script needs at least one answer, since the handler picks an entry for each request.
  explicit FakeChat(std::vector<ChatAnswer> script) : script_(std::move(script)) {
    auto srv = support::http::Server::Start([this](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
      std::unique_lock lock(mu_);
      requests_.push_back({req.Method, req.Path, req.Header.Get("Content-Type"),
                           req.Header.Has("Authorization") || req.Header.Has("X-Api-Key") || req.Header.Has("Cookie"),
                           nlohmann::ordered_json::parse(req.Body, nullptr, false)});
      // The request is already recorded, so the first one takes index 0; with three answers, a
      // fourth request gives min(4, 3) - 1 = 2, the last. The entry is copied so that the lock can
      // be released before the delay, which keeps Requests() from waiting.
      const ChatAnswer a = script_[std::min(requests_.size(), script_.size()) - 1];
      lock.unlock();
      std::this_thread::sleep_for(a.Delay);
      res.Status = a.Status;
      res.Header.Set("Content-Type", "application/json");
      res.Body = a.Body;
    });
    // Not ASSERT_TRUE, which returns from the function and cannot be used in a constructor.
    EXPECT_TRUE(srv.has_value());
    if (srv) server_ = std::move(*srv);
  }
  std::string URL() const { return server_ ? server_->URL() : ""; }
  std::vector<ChatRequest> Requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  std::mutex mu_;
  std::vector<ChatAnswer> script_;
  std::vector<ChatRequest> requests_;
  // Declared last and so destroyed first, while the mutex and vectors its handler uses still
  // exist.
  std::unique_ptr<support::http::Server> server_;
};

}  // namespace cli::ask::testing
