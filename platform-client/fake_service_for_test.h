// A fake platform service on 127.0.0.1 for the client's tests: it records every request and
// answers from a script (the last answer repeats). An answer may hold the connection silent
// for a while before anything is sent, and may keep its body open after the scripted bytes,
// trickling blanks until the client goes away (`ReleasedBodies()` counts those that ended so).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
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
    // Nothing is sent for this long (or until the fake stops) once the request is read.
    std::chrono::milliseconds Silence{0};
    // After `Body`, one blank every 20 ms for as long as the client keeps the connection.
    bool KeepOpen = false;
  };
  FakeService() {
    auto s = http::Server::Start([this](const http::ServerRequest& req, http::ServerResponse& res) {
      Answer a;
      {
        std::lock_guard lock(mu_);
        requests_.push_back(req);
        a = answers_.empty() ? Answer{} : answers_.front();
        if (answers_.size() > 1) answers_.pop_front();
      }
      if (a.Silence.count() > 0) Wait(a.Silence);
      res.Status = a.Status;
      res.Header.Set("Content-Type", a.ContentType);  // empty: none at all
      for (const auto& [k, v] : a.Headers) res.Header.Set(k, v);
      if (!a.KeepOpen) {
        res.Body = a.Body;
        return;
      }
      res.Stream = [this, body = a.Body](const std::function<bool(std::string_view)>& write) {
        if (!write(body)) return Released();
        while (!Wait(std::chrono::milliseconds(20))) {
          if (!write(" ")) return Released();
        }
        return false;
      };
    });
    EXPECT_TRUE(s) << (s ? "" : s.error().Message());
    if (s) server_ = std::move(*s);
  }
  ~FakeService() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (server_) server_->Stop();
  }
  void Script(std::vector<Answer> answers) {
    std::lock_guard lock(mu_);
    answers_.assign(answers.begin(), answers.end());
  }
  std::vector<http::ServerRequest> Requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }
  // Bodies kept open (`KeepOpen`) whose client closed the connection.
  int ReleasedBodies() {
    std::lock_guard lock(mu_);
    return released_;
  }
  std::string URL() const { return server_->URL(); }

 private:
  // True when the fake is stopping.
  bool Wait(std::chrono::milliseconds d) {
    std::unique_lock lock(mu_);
    return wake_.wait_for(lock, d, [this] { return stopping_; });
  }
  bool Released() {
    std::lock_guard lock(mu_);
    ++released_;
    return false;
  }

  std::mutex mu_;
  std::condition_variable wake_;
  bool stopping_ = false;
  int released_ = 0;
  std::deque<Answer> answers_;
  std::vector<http::ServerRequest> requests_;
  std::unique_ptr<http::Server> server_;
};

}  // namespace platform_client::testing
