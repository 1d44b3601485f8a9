// The pieces of the OCI registry client that the registry access builds on: the client that
// sends one registry request, and the credentials an authenticating client asks for by host.
//
// A `Client` sends one HTTP request and returns the response or the failure; clients are
// chained (a re-basing client in front of an authenticating one in front of a retrying one),
// each handing the request on. `HTTPClient` adapts the retrying HTTP client to the interface.
//
// A `CredentialFunc` is asked with the registry's host text as written in the reference
// ("registry.example:5000") and gives the credential for that host, or the empty one.
//
// Thread-safety: implementations are immutable values, safe for concurrent `Do`.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "support/context.h"
#include "support/errors.h"
#include "support/http/http.h"
#include "support/http/retrying_client.h"

namespace support::oci {

class Client {
 public:
  virtual ~Client() = default;
  virtual Result<http::Response> Do(http::Request request) const = 0;
};
using ClientPtr = std::shared_ptr<const Client>;

class HTTPClient final : public Client {
 public:
  explicit HTTPClient(http::RetryingClient client) : client_(std::move(client)) {}
  Result<http::Response> Do(http::Request request) const override { return client_.Do(request); }

 private:
  http::RetryingClient client_;
};

struct Credential {
  std::string Username{};
  std::string Password{};
  std::string RefreshToken{};
  std::string AccessToken{};
  bool Empty() const { return Username.empty() && Password.empty() && RefreshToken.empty() && AccessToken.empty(); }
  friend bool operator==(const Credential&, const Credential&) = default;
};

using CredentialFunc = std::function<Result<Credential>(const Context& ctx, std::string_view hostport)>;

}  // namespace support::oci
