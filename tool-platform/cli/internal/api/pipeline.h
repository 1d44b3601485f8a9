// The endpoint pipeline that every tool-platform operation goes through, and the HTTP clients
// it sends with.
//
// An endpoint (`NewEndpoint`) is made once per operation from the operation's descriptor and
// the service's generated HTTP client; each call builds the request (method, URL), encodes the
// payload's headers, query and JSON body, sends it through the operation's doer and decodes
// the answer into the operation's result or an error (`runtime::DecodeResponse`). The
// `New…Client` constructors of this package wire one endpoint per operation of their service.
//
// Doers:
//   - `SharedHTTPClient()`: the one process-wide client of the typed clients of this package:
//     600 s per exchange, a pool of at most 100 idle connections each closed after 90 s, 10 s
//     for connecting (TLS handshake included), no proxy from the environment, every request
//     first through `contentLengthPreservingTransport`.
//   - `NewHTTPClient()`: a client with the same settings and a pool of its own, sending
//     straight through (the command-line toolsets client makes one per construction).
//
// Keys travel only where they are safe: a request that carries an API key or a session
// ("Mirl-Key", "Mirl-Session", "Mirl-Chat-Session", "Authorization") goes only over https or
// to a loopback address (core/auth's rule); any other address fails as a "request_error"
// before anything is sent.
//
// Thread-safety: endpoints and doers are immutable and may be called from several threads.
#pragma once

#include <string>

#include "support/errors.h"
#include "support/http/http.h"
#include "tool-platform/server/gen/http/runtime/runtime.h"
#include "tool-platform/server/gen/types/endpoint.h"

namespace tool_platform::cli::api {

namespace runtime = ::tool_platform::server::gen::http::runtime;
namespace gentypes = ::tool_platform::server::gen::types;

// The options record of every `New…Client`: scheme and host (with its port) of the API.
struct Options {
  std::string Scheme;
  std::string Host;
};

// Declares the body length of a streamed request from its "Content-Length" header when the
// request declares none (or zero) and the header holds a positive decimal integer. The header
// itself never reaches the wire: the client writes the declared length.
class contentLengthPreservingTransport {
 public:
  explicit contentLengthPreservingTransport(runtime::Doer transport) : transport(std::move(transport)) {}
  support::Result<support::http::Response> RoundTrip(const support::http::Request& request) const;

 private:
  runtime::Doer transport;
};

// The settings of both clients.
inline constexpr auto kExchangeTimeout = std::chrono::seconds(600);
inline constexpr long kMaxIdleConnections = 100;
inline constexpr auto kIdleConnectionTimeout = std::chrono::seconds(90);
inline constexpr auto kHandshakeTimeout = std::chrono::seconds(10);

const runtime::Doer& SharedHTTPClient();
runtime::Doer NewHTTPClient();

// The endpoint of `op` against `scheme://host`, sending through `doer`. With `restore` set the
// decoder reads a streamed body whole and hands on an in-memory copy; otherwise a body that
// the caller does not receive (every failure) is closed.
gentypes::Endpoint MakeEndpoint(std::string scheme, std::string host, const runtime::Operation& op, runtime::Doer doer,
                                runtime::EncoderMaker encoder, runtime::DecoderMaker decoder, bool restore);

// The endpoint of `op` over a generated HTTP client and its doer for that operation.
template <class HTTPClient>
gentypes::Endpoint NewEndpoint(const HTTPClient& client, const runtime::Doer& doer, const runtime::Operation& op) {
  return MakeEndpoint(client.Scheme(), client.Host(), op, doer, client.Encoder(), client.Decoder(),
                      client.RestoreResponseBody);
}

}  // namespace tool_platform::cli::api

// Wires `svc.<Op>Endpoint` for every operation of a service table, in its order.
#define TOOL_PLATFORM_API_WIRE_(HttpClient, Service, Ns, Op, Method, Status) \
  Service.Op##Endpoint = ::tool_platform::cli::api::NewEndpoint(HttpClient, HttpClient.Op##Doer, Ns::k##Op##Operation);
