// A fake platform service on 127.0.0.1 for the client's tests: it records every request and
// answers from a script (the last answer repeats).
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/http/http.h"

namespace platform_client::testing {

namespace http = support::http;

class FakeService {
 public:
  struct Answer {
    int Status = 200;
    std::string ContentType = "application/json";
    std::string Body{};
    std::vector<std::pair<std::string, std::string>> Headers{};
  };
  FakeService() {
    auto s = http::Server::Start([this](const http::ServerRequest& req, http::ServerResponse& res) {
      std::lock_guard lock(mu_);
      requests_.push_back(req);
      Answer a = answers_.empty() ? Answer{} : answers_.front();
      if (answers_.size() > 1) answers_.pop_front();
      res.Status = a.Status;
      res.Header.Set("Content-Type", a.ContentType);  // empty: none at all
      for (const auto& [k, v] : a.Headers) res.Header.Set(k, v);
      res.Body = a.Body;
    });
    EXPECT_TRUE(s) << (s ? "" : s.error().Message());
    if (s) server_ = std::move(*s);
  }
  void Script(std::vector<Answer> answers) {
    std::lock_guard lock(mu_);
    answers_.assign(answers.begin(), answers.end());
  }
  std::vector<http::ServerRequest> Requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }
  std::string URL() const { return server_->URL(); }

 private:
  std::mutex mu_;
  std::deque<Answer> answers_;
  std::vector<http::ServerRequest> requests_;
  std::unique_ptr<http::Server> server_;
};

}  // namespace platform_client::testing
