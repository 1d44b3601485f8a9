// HTTP client (over libcurl) and the small HTTP server the CLI and its tests run (over
// cpp-httplib). Neither library's header is included here; both live in this package's .cpp
// files only.
//
// Client. One `Client` holds settings; every `Do` is one exchange on a fresh connection set-up:
//   - `Timeout` bounds the whole exchange (connect, TLS, redirects, body); zero means none.
//     A time-out fails with an error matching `ErrTimeout`.
//   - Proxies come from the environment as libcurl reads it (http_proxy, https_proxy,
//     HTTPS_PROXY, all_proxy, no_proxy).
//   - TLS certificates are always verified against the system's store, peer and host name.
//     There is no switch to turn verification off. `CABundlePEM` replaces the trusted roots
//     with the given PEM text; it exists so that tests can trust a CA they made, and is never
//     read from the environment.
//   - Redirects are followed (http and https only, or https alone with `HTTPSOnly`; at most
//     `MaxRedirects`). An
//     "Authorization" header is sent to the host and port of the first request only: a
//     redirect to any other origin goes without it.
//   - `Response::Status` is the status line text as "404 Not Found" (code and the standard
//     reason phrase; "" after the code when the code has no standard phrase).
//   - Transport failures read `Get "<url>": <reason>` (method in title case), carry
//     `TransportError`, and leave no response.
//
//   support::http::Client client({.Timeout = std::chrono::seconds(5)});
//   auto res = client.Do({.Method = "POST", .URL = url, .Body = json,
//                         .Header = support::http::Headers{{"Content-Type", "application/json"}}});
//   if (!res) return res.error();
//   if (res->StatusCode != 200) return support::Errorf("failed: %s", res->Status);
//
// A body can be streamed instead of collected: `Request::BodySink` receives the body of a final
// 2xx response chunk by chunk (an error it returns aborts the exchange with that error);
// other responses are collected into `Response::Body` as usual.
//
// Server. `Server` listens on 127.0.0.1 (an ephemeral port unless one is asked for), over TLS
// when given a certificate and key in PEM, and passes every request to one handler. It serves
// from its own threads until `Stop` or destruction.
//
// Thread-safety: a `Client` is an immutable value and may be used from several threads at
// once. A `Server`'s handler runs on the server's threads, possibly several at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/errors.h"

namespace support::http {

// Matches every failure caused by the client's time-out.
extern const Error ErrTimeout;

// Header fields in order; names compare without regard to case.
class Headers {
 public:
  Headers() = default;
  Headers(std::initializer_list<std::pair<std::string, std::string>> fields);
  // Replaces every field of that name with one.
  void Set(std::string_view name, std::string value);
  void Add(std::string name, std::string value);
  void Del(std::string_view name);
  // The first value of that name; empty when absent.
  std::string Get(std::string_view name) const;
  bool Has(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& Fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

struct Request {
  std::string Method = "GET";
  std::string URL{};
  Headers Header{};
  std::string Body{};
  // Receives the body of a final 2xx response instead of `Response::Body`.
  std::function<Error(std::string_view chunk)> BodySink{};
};

struct Response {
  int StatusCode = 0;
  std::string Status{};  // "200 OK"
  Headers Header{};      // of the final response
  std::string Body{};    // empty when streamed to `BodySink`
  std::string URL{};     // the final URL, after redirects
};

// A failure before a response arrived.
struct TransportError {
  std::string Method{};
  std::string URL{};
  std::string Reason{};
  bool TimedOut = false;
  std::string Message() const;
  bool Is(const Error& target) const;
};

struct ClientOptions {
  std::chrono::milliseconds Timeout{0};
  std::string CABundlePEM{};  // tests only: trust exactly these roots
  int MaxRedirects = 10;
  std::string UserAgent = "vantorel";
  // Refuse plain http, for the first request and every redirect.
  bool HTTPSOnly = false;
};

class Client {
 public:
  Client() = default;
  explicit Client(ClientOptions options) : opts_(std::move(options)) {}
  Result<Response> Do(const Request& request) const;
  Result<Response> Get(std::string url, Headers header = {}) const {
    return Do(Request{.URL = std::move(url), .Header = std::move(header)});
  }
  const ClientOptions& Options() const { return opts_; }

 private:
  ClientOptions opts_;
};

// "404 Not Found": the code and its standard reason phrase.
std::string StatusLine(int code);
// The standard reason phrase of a code ("Not Found"), empty when there is none.
std::string_view StatusText(int code);

// Escapes a text for a URL query component: letters, digits and "-_.~" stay, a space becomes
// "+", every other byte "%XX" (upper-case hexadecimal).
std::string QueryEscape(std::string_view text);

// True when the URL's host is a loopback address ("localhost", 127.0.0.0/8, "[::1]").
bool IsLoopbackURL(std::string_view url);

// ---- Server ----

struct ServerRequest {
  std::string Method{};
  std::string Path{};    // without the query
  std::string Target{};  // path and query as sent
  Headers Header{};
  std::multimap<std::string, std::string> Query{};  // decoded query parameters
  std::string Body{};
  // The first value of a query parameter; empty when absent.
  std::string Param(const std::string& name) const;
};

struct ServerResponse {
  int Status = 200;
  Headers Header{};
  std::string Body{};
};

using Handler = std::function<void(const ServerRequest&, ServerResponse&)>;

struct ServerOptions {
  int Port = 0;  // 0: an ephemeral port
  // Both set: serve HTTPS with this certificate chain (PEM) and private key (PEM).
  std::string CertPEM{};
  std::string KeyPEM{};
};

class Server {
 public:
  // Listens on 127.0.0.1 and serves `handler` until stopped.
  static Result<std::unique_ptr<Server>> Start(Handler handler, ServerOptions options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int Port() const;
  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
  std::string URL() const;
  void Stop();

  struct Impl;

 private:
  explicit Server(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Certificates for tests: a CA made at run time, and a server certificate it signed for
// 127.0.0.1 and "localhost".
struct TestPKI {
  std::string CACertPEM{};
  std::string ServerCertPEM{};
  std::string ServerKeyPEM{};
};
Result<TestPKI> MakeTestPKI();

}  // namespace support::http
