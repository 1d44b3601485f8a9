// A JSON-RPC client over pipes for the language server's tests: frames requests and
// notifications, reads framed messages back with a time limit, and keeps the notifications
// that arrive while it waits for a response.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "generator/languageserver/server/jsonrpc.h"

namespace generator::languageserver::server::testing {

using json = nlohmann::json;

class FrameClient {
 public:
  FrameClient(int writeFd, int readFd) : out_(writeFd), in_(readFd) {}

  void SendRaw(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::write(out_, bytes.data(), bytes.size());
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void Send(const json& message) { SendRaw(jsonrpc::Frame(message.dump())); }
  void Notify(const std::string& method, json params) {
    Send(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
  }
  // The response to a new request (notifications met on the way are kept).
  std::optional<json> Request(const std::string& method, json params = nullptr,
                              std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const int id = ++nextID_;
    json msg = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
    if (!params.is_null()) msg["params"] = std::move(params);
    Send(msg);
    return WaitFor([id](const json& m) { return m.contains("id") && m["id"] == id && !m.contains("method"); }, limit);
  }
  // The first message (kept or new) that satisfies `pred`.
  std::optional<json> WaitFor(const std::function<bool(const json&)>& pred,
                              std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (pred(*it)) {
          json m = std::move(*it);
          kept_.erase(it);
          return m;
        }
      }
      auto next = ReadOne(deadline);
      if (!next) return std::nullopt;
      kept_.push_back(std::move(*next));
    }
  }
  std::optional<json> WaitForDiagnostics(const std::string& uri, std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    return WaitFor([&](const json& m) {
      return m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == uri;
    }, limit);
  }
  // Reads until the server closes its end; true when it did within the limit.
  bool WaitForClose(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (!Fill(deadline)) return eof_;
    }
  }
  // Every byte read so far (the whole protocol stream, for checks of its framing).
  const std::string& Transcript() const { return transcript_; }
  std::deque<json>& Kept() { return kept_; }

 private:
  bool Fill(std::chrono::steady_clock::time_point deadline) {
    if (eof_) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{.fd = in_, .events = POLLIN, .revents = 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[65536];
    ssize_t n = ::read(in_, chunk, sizeof chunk);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    buf_.append(chunk, static_cast<std::size_t>(n));
    transcript_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  std::optional<json> ReadOne(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      auto end = buf_.find("\r\n\r\n");
      if (end != std::string::npos) {
        const std::string header = buf_.substr(0, end);
        const auto at = header.find("Content-Length: ");
        if (at == std::string::npos) return std::nullopt;
        const std::size_t length = std::stoul(header.substr(at + 16));
        if (buf_.size() >= end + 4 + length) {
          json m = json::parse(buf_.substr(end + 4, length), nullptr, false);
          buf_.erase(0, end + 4 + length);
          return m;
        }
      }
      if (!Fill(deadline)) return std::nullopt;
    }
  }

  int out_, in_;
  int nextID_ = 0;
  bool eof_ = false;
  std::string buf_, transcript_;
  std::deque<json> kept_;
};

}  // namespace generator::languageserver::server::testing
