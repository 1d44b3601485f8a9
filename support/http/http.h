// HTTP client (over libcurl) and the small HTTP server the CLI and its tests run (over
// cpp-httplib). Neither library's header is included here; both live in this package's .cpp
// files only.
//
// Client. One `Client` holds settings; every `Do` is one exchange on a fresh connection set-up:
//   - `Timeout` bounds the whole exchange (connect, TLS, redirects, body, also a body read
//     later from `Response::BodyStream`); zero means `kDefaultTimeout`, so that no exchange
//     is held for ever by a server that trickles bytes; `kNoTimeout` is for exchanges meant
//     to last (event streams), which still have the stall limit. `ConnectTimeout` bounds each
//     connection set-up and `StallTimeout` ends a transfer that moves no byte for that long
//     (whole seconds; neither can be turned off, so a silent server never hangs a command).
//     A time-out fails with an error matching `ErrTimeout`.
//   - `Request::Ctx` binds the exchange to a context: its cancellation or deadline ends the
//     transfer at once with an error that matches the context's error.
//   - Proxies come from the environment as libcurl reads it (http_proxy, https_proxy,
//     HTTPS_PROXY, all_proxy, no_proxy), unless `UseEnvironmentProxy` is off: then every
//     exchange goes straight to its host.
//   - Connections: without a `Pool` every exchange makes its own. Clients given one
//     `ConnectionPool` keep idle connections there and reuse them (at most `MaxIdle` kept,
//     each closed after `IdleTimeout` unused); an exchange with `Request::CheckAddress` never
//     takes a pooled connection, as one made earlier was not checked.
//   - TLS certificates are always verified against the system's store, peer and host name.
//     There is no switch to turn verification off. `CABundlePEM` replaces the trusted roots
//     with the given PEM text; it exists so that tests can trust a CA they made, and is never
//     read from the environment.
//   - Redirects are followed here, hop by hop (http and https only, or https alone with
//     `HTTPSOnly`; at most `MaxRedirects`; never from https to http). 301, 302 and 303 turn a
//     request other than GET or HEAD into a GET without body; 307 and 308 repeat method and
//     body (a streamed body cannot be repeated: the redirect response is returned). A redirect
//     to another origin (scheme, host, port) drops "Authorization", "Cookie",
//     "Proxy-Authorization" and every header named in `Request::CredentialHeaders`, for that
//     hop and all later ones.
//   - Request bodies come from memory (`Body`, sent again as they are on every redirect or
//     retry) or from a stream (`BodyStream`) with a declared length (`BodyLength`), or in
//     chunks (chunked transfer coding) when the length is unknown (-1).
//   - Response bodies are collected into `Response::Body`, at most `MaxBodyBytes` (more fails
//     with `ErrBodyTooLarge`), or with `Request::StreamResponse` handed over unread as
//     `Response::BodyStream`, which stays readable after `Do` returns (the transfer runs as it
//     is read; `Close` ends it).
//   - `DebugLog` receives one line per request and per response: method, URL without user
//     information, query or fragment, status and time; never header values or bodies.
//   - `Response::Status` is the status line text as "404 Not Found" (code and the standard
//     reason phrase; "" after the code when the code has no standard phrase).
//   - Transport failures read `Get "<url>": <reason>` (method in title case), carry
//     `TransportError` (which says whether it was a time-out or a temporary failure such as a
//     reset connection; a refused connection is neither), and leave no response.
//
//   support::http::Client client({.Timeout = std::chrono::seconds(5)});
//   auto res = client.Do({.Method = "POST", .URL = url, .Body = json,
//                         .Header = support::http::Headers{{"Content-Type", "application/json"}}});
//   if (!res) return res.error();
//   if (res->StatusCode != 200) return support::Errorf("failed: %s", res->Status);
//
// A body can be streamed instead of collected: `Request::BodySink` receives the body of a final
// 2xx response chunk by chunk (an error it returns aborts the exchange with that error), at
// most `Request::MaxSinkBytes` (default: the client's `MaxBodyBytes`; more fails with
// `ErrBodyTooLarge`); other responses are collected into `Response::Body` as usual.
//
// Addresses. With `Request::CheckAddress` set, the host of the request and of every redirect
// is resolved here first, each of its addresses is passed to the check (any refusal ends the
// exchange with that error), and the connection is made to those addresses only, so that a
// name cannot resolve to another address between the check and the connection. Through a
// proxy the proxy resolves the name; the check still applies to what it resolves to here.
// `IsPrivateAddress` tells loopback, link-local, private and unspecified addresses.
//
// Server. `Server` listens on 127.0.0.1 (an ephemeral port unless one is asked for; a port
// that another socket listens on is refused, never shared), over TLS when given a certificate
// and key in PEM, and passes every request to one handler. It serves
// from its own threads until `Stop` or destruction. A plain-HTTP server reads every request
// within bounds: its request line and its header lines (`kMaxRequestLineBytes`,
// `kMaxRequestHeaderBytes`), its body (`MaxBodyBytes`, `BodyLimit`) and its time
// (`ReadTimeout`). A connection is closed after any refusal (the request's precheck, a body
// too large or incomplete, a malformed or oversized head) and after a request whose body
// the route does not read, so that unread bytes are never taken for the next request. `Stop` closes the listener and idle
// kept-alive connections at once, then waits for the answers being written (a streaming
// answer ends when its `Stream` returns).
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

#include "support/context.h"
#include "support/errors.h"

namespace support::http {

// Matches every failure caused by the client's time-out.
extern const Error ErrTimeout;
// A body read whole was larger than its limit.
extern const Error ErrBodyTooLarge;

// A readable byte stream (request or response body).
class BodyReader {
 public:
  virtual ~BodyReader() = default;
  // Up to `size` bytes into `out`; 0 at the end of the stream.
  virtual Result<std::size_t> Read(char* out, std::size_t size) = 0;
  // Ends the stream early; reading afterwards gives the end. Idempotent.
  virtual void Close() {}
};

// A stream over bytes held in memory.
std::shared_ptr<BodyReader> StringReader(std::string bytes);
// Reads a stream to its end; more than `limit` bytes fail with `ErrBodyTooLarge`.
Result<std::string> ReadAll(BodyReader& reader, std::size_t limit);

inline constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{256} << 20;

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
  // Cancellation and deadline of the exchange.
  Context Ctx{};
  // A streamed request body of `BodyLength` bytes (-1: unknown, sent in chunks), used instead
  // of `Body` when set.
  std::shared_ptr<BodyReader> BodyStream{};
  std::int64_t BodyLength = -1;
  // Hand the final response's body over unread in `Response::BodyStream`.
  bool StreamResponse = false;
  // Headers that carry credentials, dropped with "Authorization" and "Cookie" on a redirect
  // to another origin.
  std::vector<std::string> CredentialHeaders{};
  // The most bytes `BodySink` receives; 0: the client's `MaxBodyBytes`.
  std::uint64_t MaxSinkBytes = 0;
  // Accepts or refuses each address (text form, "127.0.0.1", "::1") that the host `host` of
  // the request or of a redirect resolves to; unset: any.
  std::function<Error(std::string_view host, std::string_view address)> CheckAddress{};
};

struct Response {
  int StatusCode = 0;
  std::string Status{};  // "200 OK"
  Headers Header{};      // of the final response
  std::string Body{};    // empty when streamed to `BodySink` or `BodyStream`
  std::string URL{};     // the final URL, after redirects
  std::shared_ptr<BodyReader> BodyStream{};  // with `Request::StreamResponse`
};

// A failure before a response arrived.
// A request that got no answer. Its message names the method and the address with the values
// of its query replaced by "REDACTED": queries can carry signed tokens, and transport failures
// end up in logs.
struct TransportError {
  std::string Method{};
  std::string URL{};
  std::string Reason{};
  bool TimedOut = false;
  // A failure that may pass by itself (a connection reset, an interrupted send or receive).
  bool Temporary = false;
  std::string Message() const;
  bool Is(const Error& target) const;
};

// `url` with the value of every query member replaced by "REDACTED" (keys and the fragment kept).
std::string RedactQueryValues(std::string_view url);

// The deadline of an exchange when the client sets none, and the one that means none.
inline constexpr std::chrono::milliseconds kDefaultTimeout{std::chrono::minutes(10)};
inline constexpr std::chrono::milliseconds kNoTimeout = std::chrono::milliseconds::max();

// Idle connections shared by the clients given it (see above). Safe for concurrent use.
struct ConnectionPoolOptions {
  long MaxIdle = 100;
  std::chrono::seconds IdleTimeout{90};
};
class ConnectionPool {
 public:
  explicit ConnectionPool(ConnectionPoolOptions options = {});
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;
  const ConnectionPoolOptions& Options() const { return opts_; }
  struct Impl;
  Impl* Get() const { return impl_.get(); }

 private:
  ConnectionPoolOptions opts_;
  std::unique_ptr<Impl> impl_;
};

struct ClientOptions {
  std::chrono::milliseconds Timeout{kDefaultTimeout};  // 0 counts as kDefaultTimeout
  std::chrono::milliseconds ConnectTimeout{std::chrono::seconds(30)};
  std::chrono::seconds StallTimeout{60};
  std::size_t MaxBodyBytes = kDefaultMaxBodyBytes;
  std::function<void(std::string_view line)> DebugLog{};
  std::string CABundlePEM{};  // tests only: trust exactly these roots
  int MaxRedirects = 10;
  std::string UserAgent = "vantorel";
  // Refuse plain http, for the first request and every redirect.
  bool HTTPSOnly = false;
  bool UseEnvironmentProxy = true;
  std::shared_ptr<ConnectionPool> Pool{};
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
// True for an address (IPv4 or IPv6 text, brackets allowed) that is loopback, link-local,
// private, carrier-grade shared, unspecified, multicast or broadcast, also when written as an
// IPv4-mapped IPv6 address; false for public addresses and for texts that are no address.
bool IsPrivateAddress(std::string_view address);
// True when the text is an IPv4 or IPv6 address (brackets allowed).
bool IsAddress(std::string_view text);

// ---- Server ----

// One part of a multipart/form-data request body, as the server's own parser reads it.
struct ServerPart {
  std::string Name{};
  std::string FileName{};
  std::string ContentType{};
  std::string Content{};
};

struct ServerRequest {
  std::string Method{};
  std::string Path{};    // without the query
  std::string Target{};  // path and query as sent
  Headers Header{};
  std::multimap<std::string, std::string> Query{};  // decoded query parameters
  std::string Body{};
  // A multipart/form-data body, read by the server library's own parser, part by part in order
  // (`Body` stays empty then).
  std::vector<ServerPart> Parts{};
  // The first value of a query parameter; empty when absent.
  std::string Param(const std::string& name) const;
};

struct ServerResponse {
  int Status = 200;
  // Without "Content-Type" the body goes as text/plain; with it set to empty text an empty
  // body goes without one (cpp-httplib labels every non-empty body).
  Headers Header{};
  std::string Body{};
  // When set, the body is sent in chunks: `Stream` is called with a writer and may write,
  // sleep and write again; returning false (or a failed write) drops the connection.
  std::function<bool(const std::function<bool(std::string_view)>& write)> Stream{};
};

using Handler = std::function<void(const ServerRequest&, ServerResponse&)>;

// The longest request line, and the most bytes of header lines a request may have; a longer
// one is answered 414 or 431 and its connection closed.
inline constexpr std::size_t kMaxRequestLineBytes = 8 * 1024;
inline constexpr std::size_t kMaxRequestHeaderBytes = 8 * 1024;

struct ServerOptions {
  int Port = 0;  // 0: an ephemeral port
  // The largest request body read; a larger one is answered 413 unread.
  std::size_t MaxBodyBytes = std::size_t{64} << 20;
  // When set, the largest body of one request, from its request line and headers (at most
  // `MaxBodyBytes` all the same): routes that read no body take a small one.
  std::function<std::size_t(const ServerRequest& head)> BodyLimit{};
  // Runs on the request line and headers before any body is read (the body, query and parts
  // are as parsed so far: `Body` and `Parts` empty); returning true answers the request with
  // `res` as it stands, without reading its body or running the handler.
  std::function<bool(const ServerRequest& head, ServerResponse& res)> Precheck{};
  // How long reading one request, its head and its body, may take in all, and how long a new
  // connection may wait before its first request begins; zero: 5 s. A sender slower than that
  // is answered 408 (while its head is still coming) and its connection closed.
  std::chrono::seconds ReadTimeout{0};
  std::chrono::seconds WriteTimeout{0};
  // How long a kept-alive connection may stay idle; zero: the library's (5 s).
  std::chrono::seconds KeepAliveTimeout{0};
  // Worker threads serving connections; zero: the library's default. Each open streaming
  // response holds one worker for as long as it stays open.
  std::size_t Threads = 0;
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
