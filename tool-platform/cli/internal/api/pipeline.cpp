/*
 * Turns an operation descriptor into a callable endpoint and supplies the HTTP clients that
 * endpoints send with. A call runs in a fixed order: build the request, encode the payload, check
 * where credentials would go, send, optionally buffer the body, decode. The first failing step
 * ends the call with its error. The shared client adds a transport that settles the body length; a
 * client from NewHTTPClient sends without it.
 */
#include "tool-platform/cli/internal/api/pipeline.h"

#include <charconv>
#include <memory>
#include <utility>

#include "platform-client/vantorel.h"
#include "support/format.h"
#include "tool-platform/server/gen/errors/errors.h"

namespace tool_platform::cli::api {

namespace shttp = support::http;
namespace er = tool_platform::server::gen::errors;

support::Result<shttp::Response> contentLengthPreservingTransport::RoundTrip(const shttp::Request& request) const {
  shttp::Request r = request;
  std::string declared = r.Header.Get("Content-Length");
  r.Header.Del("Content-Length");
  // A length already set on the request wins over the header. With BodyLength 0, a header of
  // "1024" sets 1024; "12x" is ignored because parsing stops before the end, and "0" or "-5"
  // because n must be positive.
  if (r.BodyStream && r.BodyLength <= 0 && !declared.empty()) {
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(declared.data(), declared.data() + declared.size(), n);
    if (ec == std::errc() && end == declared.data() + declared.size() && n > 0) r.BodyLength = n;
  }
  return transport(r);
}

namespace {

shttp::ClientOptions ClientSettings() {
  shttp::ClientOptions o;
  o.Timeout = kExchangeTimeout;
  o.ConnectTimeout = kHandshakeTimeout;
  o.UseEnvironmentProxy = false;
  o.Pool = std::make_shared<shttp::ConnectionPool>(
      shttp::ConnectionPoolOptions{.MaxIdle = kMaxIdleConnections, .IdleTimeout = kIdleConnectionTimeout});
  return o;
}

// Each call makes a new client with its own connection pool; copies of the returned doer share
// that client and keep it alive.
runtime::Doer Direct() {
  auto client = std::make_shared<const shttp::Client>(ClientSettings());
  return [client](const shttp::Request& r) { return client->Do(r); };
}

// Looks at the presence of the headers, not their values. A new header that carries a credential
// must be added to this list, or the address check in MakeEndpoint will not cover it.
bool CarriesSecret(const shttp::Request& r) {
  for (const char* name : {"Mirl-Key", "Mirl-Session", "Mirl-Chat-Session", "Authorization"})
    if (r.Header.Has(name)) return true;
  return false;
}

}  // namespace

const runtime::Doer& SharedHTTPClient() {
  // A function-local static is initialised once, even when several threads make the first call
  // together.
  static const runtime::Doer shared = [] {
    auto transport = std::make_shared<const contentLengthPreservingTransport>(Direct());
    return runtime::Doer([transport](const shttp::Request& r) { return transport->RoundTrip(r); });
  }();
  return shared;
}

runtime::Doer NewHTTPClient() { return Direct(); }

gentypes::Endpoint MakeEndpoint(std::string scheme, std::string host, const runtime::Operation& op, runtime::Doer doer,
                                runtime::EncoderMaker encoder, runtime::DecoderMaker decoder, bool restore) {
  // op is captured by reference and must outlive the endpoint; everything else is moved into the
  // closure.
  return [scheme = std::move(scheme), host = std::move(host), &op, doer = std::move(doer), encoder = std::move(encoder),
          decoder = std::move(decoder), restore](const support::Context& ctx, gentypes::Payload payload) -> support::Result<gentypes::Payload> {
    auto request = runtime::BuildRequest(scheme, host, op, &ctx, payload);
    if (!request) return std::unexpected(request.error());
    if (support::Error err = runtime::EncodeRequest(op, *request, payload, encoder)) return std::unexpected(err);
    // Must follow EncodeRequest, which fills in the headers inspected here, and precede Send. The
    // message names scheme and host only, so it does not repeat the credential.
    if (CarriesSecret(*request) && !platform_client::KeyMayTravelTo(request->URL)) {
      return std::unexpected(er::ClientError(
          "request_error", op.service, op.method,
          support::Sprintf("credentials are sent only over https or to a loopback address, not to %s://%s", scheme, host)));
    }
    auto response = runtime::Send(op, doer, *request);
    if (!response) return std::unexpected(response.error());
    if (restore && response->BodyStream) {
      // The bound is one byte above the limit, so a body of exactly kMaxResponseBodyBytes still
      // fits. The stream is closed before the result is checked, which covers a failed read too.
      auto bytes = shttp::ReadAll(*response->BodyStream, runtime::kMaxResponseBodyBytes + 1);
      response->BodyStream->Close();
      if (!bytes) return std::unexpected(bytes.error());
      response->BodyStream = shttp::StringReader(std::move(*bytes));
    }
    auto out = runtime::DecodeResponse(op, *response, decoder);
    // On success the body stays open, since the result may hand it to the caller unread.
    if (!out && response->BodyStream) response->BodyStream->Close();
    return out;
  };
}

}  // namespace tool_platform::cli::api
