// For the clients' tests: a server on 127.0.0.1 that records what it receives and answers
// with a set reply, the way the tests send a built request through support/http, and the
// reading of bodies and findings.
#pragma once

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/http/http.h"
#include "tool-platform/server/gen/errors/errors.h"
#include "tool-platform/server/gen/http/runtime/runtime.h"

namespace tool_platform::server::gen::http::testing {

// The short names the tests use (`using namespace` of this one).
namespace er = ::tool_platform::server::gen::errors;
namespace rt = ::tool_platform::server::gen::http::runtime;
namespace rf = ::support::reflect;
namespace tst = ::tool_platform::server::gen::http::testing;

class RecordingServer {
 public:
  RecordingServer() {
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    auto s = support::http::Server::Start([this](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
      std::lock_guard lock(mu_);
      last_ = req;
      res.Status = status_;
      res.Header = headers_;
      if (!res.Header.Has("Content-Type")) res.Header.Set("Content-Type", "application/json");
      res.Body = body_;
    });
    if (s) server_ = std::move(*s);
  }
  bool Running() const { return server_ != nullptr; }
  // "127.0.0.1:<port>".
  std::string Host() const { return "127.0.0.1:" + std::to_string(server_->Port()); }
  void Reply(int status, std::string body, support::http::Headers headers = {}) {
    std::lock_guard lock(mu_);
    status_ = status;
    body_ = std::move(body);
    headers_ = std::move(headers);
  }
  support::http::ServerRequest Last() const {
    std::lock_guard lock(mu_);
    return last_;
  }

 private:
  mutable std::mutex mu_;
  support::http::ServerRequest last_;
  int status_ = 200;
  std::string body_ = "{}";
  support::http::Headers headers_;
  std::unique_ptr<support::http::Server> server_;
};

inline runtime::Doer TestDoer() {
  return [client = support::http::Client({.Timeout = std::chrono::seconds(10)})](const support::http::Request& r) {
    return client.Do(r);
  };
}

// Builds, encodes, sends and decodes one operation the way the API wrappers do.
template <class Client, class Build>
support::Result<runtime::Payload> RoundTrip(const Client& client, const runtime::Operation& op, Build build,
                                         const runtime::Payload& payload) {
  auto request = (client.*build)(nullptr, payload);
  if (!request) return std::unexpected(request.error());
  if (auto err = runtime::EncodeRequest(op, *request, payload, client.Encoder())) return std::unexpected(err);
  auto response = runtime::Send(op, TestDoer(), *request);
  if (!response) return std::unexpected(response.error());
  return runtime::DecodeResponse(op, *response, client.Decoder());
}

// A body record read as the standard decoder reads it; a failure fails the test.
template <class T>
T Decode(const std::string& json) {
  T body;
  auto err = runtime::DecodeJSONBody(json, support::reflect::AnyRef::Of(body));
  EXPECT_FALSE(err) << err.Message();
  return body;
}

// The messages of the findings merged into a validation's error, in order.
inline std::vector<std::string> Findings(const support::Error& err) {
  std::vector<std::string> out;
  if (const auto* e = support::As<errors::ToolPlatformError>(err))
    for (const auto& h : e->History()) out.push_back(h.message);
  return out;
}

inline std::string Missing(const std::string& key) { return "\"" + key + "\" is missing from body"; }

}  // namespace tool_platform::server::gen::http::testing
