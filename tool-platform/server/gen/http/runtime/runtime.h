// What every operation of the tool platform's generated HTTP clients shares: the operation
// descriptor, the request builder, the request encoder, the response dispatch and the
// conversions between records by field name.
//
// An operation is data (`Operation`): its service, name, method name and success status from
// the service's operation table, and its wire form (`Wire`): HTTP method and fixed path, the
// payload fields that travel as headers and query parameters, the request-body constructor,
// what a success answer carries (a JSON body with its record, check list and result record,
// result headers, or nothing). The functions here run any operation from its descriptor; the
// named builders, validators and constructors of the service packages are names for them.
//
// One call, as the API wrappers drive it:
//
//   auto req = BuildRequest(scheme, host, op, &ctx, payload);        // method, URL, no query
//   if (auto err = EncodeRequest(op, *req, payload, JSONEncoderMaker())) ...
//   auto res = Send(op, doer, *req);                                  // "request_error"
//   auto result = DecodeResponse(op, *res, JSONDecoderMaker());       // result or error
//
// Payloads and results are untyped (`types::Payload`, as the endpoints take and give them): the
// payload must be the operation's payload record (for uploads its request-data record); the
// result is the operation's result record (for the serve operations its response-data record
// holding the answer's body stream, unread; nothing for an operation without a result).
// The access fields of a payload travel only as the headers "Mirl-Key", "Mirl-Session",
// "Mirl-Project" (and "Mirl-Chat-Session", or "Authorization" for the key where an operation
// takes it there), each only when present; they are marked as
// credentials of the request (dropped on a redirect to another origin) and never logged.
//
// Thread-safety: descriptors are constants; every function may run on several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/context.h"
#include "support/errors.h"
#include "support/http/http.h"
#include "support/reflect/reflect.h"
#include "tool-platform/server/gen/errors/errors.h"
#include "tool-platform/server/gen/errors/rules.h"
#include "tool-platform/server/gen/types/payload.h"

namespace tool_platform::server::gen::http::runtime {

namespace rf = support::reflect;
using ::tool_platform::server::gen::types::Payload;

// Sends one request.
using Doer = std::function<support::Result<support::http::Response>(const support::http::Request&)>;
// Writes a value as a request's body.
using Encoder = std::function<support::Error(rf::AnyRef value)>;
using EncoderMaker = std::function<Encoder(support::http::Request&)>;
// Reads a response's body into a record.
using Decoder = std::function<support::Error(rf::AnyRef into)>;
using DecoderMaker = std::function<Decoder(const support::http::Response&)>;

// Bounds on the response bodies read as JSON, checked before decoding.
inline constexpr std::size_t kMaxResponseBodyBytes = std::size_t{16} << 20;
inline constexpr int kMaxResponseDepth = 64;

// The standard makers: the encoder sets "Content-Type" to "application/json" when the request
// has none and writes the value as compact JSON; the decoder reads a bounded JSON body, keys
// matched exactly or else without regard to ASCII letter case.
EncoderMaker JSONEncoderMaker();
DecoderMaker JSONDecoderMaker();
// The decoding of the standard decoder on a text.
support::Error DecodeJSONBody(std::string_view text, rf::AnyRef into);
// The deepest nesting of arrays and objects in a JSON text (strings skipped).
int JSONDepth(std::string_view text);

// A payload field sent as a header or a query parameter: a plain field always, an optional
// one only when present; integers in decimal.
struct Param {
  std::string_view name;   // header name or query key
  std::string_view field;  // the payload record's field
};

enum class Success : std::uint8_t {
  JSONBody,  // decoded into `success_body`, checked by `success_rules`, converted into `result`
  Headers,   // the serve operations: the result from "Content-Type", "Content-Length", "Last-Modified"
  None,      // nothing decoded, no result
};

struct Wire {
  std::string_view http_method;
  std::string_view path;
  std::span<const Param> headers = {};
  std::span<const Param> query = {};
  // The payload record inside a request value; invalid when the value is of another type.
  rf::AnyRef (*payload)(const Payload&) = nullptr;
  // The payload record's name in "invalid_type" errors.
  std::string_view payload_name = {};
  // Uploads: the request body stream of the request value (null: none).
  std::shared_ptr<support::http::BodyReader> (*stream)(const Payload&) = nullptr;
  // The JSON request body made from the payload record; null when the operation sends none.
  rf::AnyValue (*request_body)(rf::AnyRef payload) = nullptr;
  Success success = Success::JSONBody;
  const rf::TypeInfo& (*success_body)() = nullptr;
  const errors::Rules* success_rules = nullptr;
  const rf::TypeInfo& (*result)() = nullptr;
  // The result as the endpoint gives it, from the converted record and the answer.
  Payload (*box)(rf::AnyValue&& result, const support::http::Response& response) = nullptr;
};

struct Operation {
  std::string_view service;  // "deployments"
  std::string_view name;     // "GetDeployment"
  std::string_view method;   // "getDeployment", in every client-step error
  int success_status;
  const Wire& wire;
};

// The access headers: names and the payload fields they carry.
inline constexpr Param kMirlKey{"Mirl-Key", "ApikeyToken"};
inline constexpr Param kMirlSession{"Mirl-Session", "SessionToken"};
inline constexpr Param kMirlProject{"Mirl-Project", "ProjectSlugInput"};
inline constexpr Param kMirlChatSession{"Mirl-Chat-Session", "ChatSessionsToken"};
inline constexpr Param kAccessHeaders[] = {kMirlKey, kMirlSession, kMirlProject};
// The API key as the bare value of "Authorization", for the operations that take it there.
inline constexpr Param kAuthorizationKey{"Authorization", "ApikeyToken"};

// The checks of a success body that is taken as it is (a bare JSON value).
inline constexpr errors::Rules kNoChecks{};

// The request of an operation: method, scheme "://" host path, no query, no body (an upload's
// stream as its body), bound to `ctx` when given. "invalid_url" when the text is no URL;
// "invalid_type" when an upload gets another value than its request data.
support::Result<support::http::Request> BuildRequest(std::string_view scheme, std::string_view host, const Operation& op,
                                                     const support::Context* ctx, const Payload& payload);

// Adds the payload's headers, query parameters (keys sorted, form encoding) and JSON body.
support::Error EncodeRequest(const Operation& op, support::http::Request& request, const Payload& payload,
                             const EncoderMaker& encoder);

// Sends with `doer`; a failure becomes "request_error" (time-out flag from the failure).
support::Result<support::http::Response> Send(const Operation& op, const Doer& doer, const support::http::Request& request);

// The response dispatch of every operation: the success status by the operation's success
// kind; 400, 401, 403, 404, 409, 415, 422, 502 and 500 with a known error name through the
// error body into the operation's `ToolPlatformError`; anything else "invalid_response".
support::Result<Payload> DecodeResponse(const Operation& op, const support::http::Response& response,
                                             const DecoderMaker& decoder);

// The whole body of a response as text: collected, or read from its stream until its end or a
// read failure (what was read until then), at most `limit` bytes.
std::string BodyText(const support::http::Response& response, std::size_t limit = kMaxResponseBodyBytes);

// Copies `from` into `to` field by field by declared name: fields of `to` that `from` lacks
// keep their value; an absent optional gives an absent (or empty) target, a present one its
// value; lists keep their length and a null entry stays null at its index.
void ConvertInto(rf::AnyRef from, rf::AnyRef to);
template <class To, class From>
To Convert(const From& from) {
  To out{};
  ConvertInto(rf::AnyRef::Of(from), rf::AnyRef::Of(out));
  return out;
}

// A converter by name: of a present value, the new record; of a reference or an optional value
// (null or empty when absent), a new record or an absent one.
template <class To, class From>
struct Converter {
  To operator()(const From& from) const { return Convert<To>(from); }
  std::shared_ptr<To> operator()(const From* from) const {
    return from ? std::make_shared<To>(Convert<To>(*from)) : nullptr;
  }
  std::shared_ptr<To> operator()(const std::shared_ptr<From>& from) const { return (*this)(from.get()); }
  std::optional<To> operator()(const std::optional<From>& from) const {
    if (!from) return std::nullopt;
    return Convert<To>(*from);
  }
};

// Names made from these templates by the service packages.
template <class T, const errors::Rules& R>
support::Error ValidateWith(const T& body) {
  return errors::Validate(body, R);
}
template <class P>
rf::AnyRef PayloadOf(const Payload& value) {
  if (const P* p = value.template As<P>()) return rf::AnyRef::Of(*p);
  return {};
}
template <class D>
rf::AnyRef FormOf(const Payload& value) {
  if (const D* d = value.template As<D>()) return rf::AnyRef::Of(d->Payload);
  return {};
}
template <class D>
std::shared_ptr<support::http::BodyReader> StreamOf(const Payload& value) {
  if (const D* d = value.template As<D>()) return d->Body;
  return nullptr;
}
template <class B>
rf::AnyValue BodyFrom(rf::AnyRef payload) {
  B body{};
  ConvertInto(payload, rf::AnyRef::Of(body));
  return rf::AnyValue(std::move(body));
}
template <class T>
const rf::TypeInfo& TypeFn() {
  return rf::TypeOf<T>();
}
template <class R>
Payload Boxed(rf::AnyValue&& result, const support::http::Response&) {
  return Payload(std::move(*result.As<R>()));
}
// A serve operation's response data: its result and the answer's body, unread.
template <class D>
Payload BoxedWithBody(rf::AnyValue&& result, const support::http::Response& response) {
  return Payload(D{std::move(*result.As<decltype(D::Result)>()), response.BodyStream});
}

// The wire form of an operation whose success is a JSON body.
template <class Payload, class Body, class Result, const errors::Rules& R>
constexpr Wire JSONWire(std::string_view method, std::string_view path, std::string_view payload_name,
                        std::span<const Param> headers, std::span<const Param> query) {
  return Wire{.http_method = method,
              .path = path,
              .headers = headers,
              .query = query,
              .payload = &PayloadOf<Payload>,
              .payload_name = payload_name,
              .success_body = &TypeFn<Body>,
              .success_rules = &R,
              .result = &TypeFn<Result>,
              .box = &Boxed<Result>};
}

// The HTTP settings of a service's client.
struct Transport {
  std::string scheme;
  std::string host;
  EncoderMaker encoder;
  DecoderMaker decoder;
  support::Result<support::http::Request> Build(const Operation& op, const support::Context* ctx,
                                                const Payload& payload) const {
    return BuildRequest(scheme, host, op, ctx, payload);
  }
};

}  // namespace tool_platform::server::gen::http::runtime

// The per-service pieces made from its operation table `OPERATIONS(X)`, X(Op, method, status):
// the descriptors' declarations, the HTTP `Client` (one doer per operation, the restore flag,
// scheme, host, encoder and decoder makers, one builder per operation) and `NewClient`.
#define TOOL_PLATFORM_DECLARE_OPERATION_(Op, Method, Status) \
  extern const ::tool_platform::server::gen::http::runtime::Operation k##Op##Operation;
// Defines the descriptors in the service's .cpp from its `k<Op>Wire` constants.
#define TOOL_PLATFORM_DEFINE_OPERATION_(Service, Op, Method, Status) \
  const ::tool_platform::server::gen::http::runtime::Operation k##Op##Operation{Service, #Op, Method, Status, k##Op##Wire};
#define TOOL_PLATFORM_DEFINE_OPERATIONS(OPERATIONS, Service) OPERATIONS(TOOL_PLATFORM_DEFINE_OPERATION_, Service)
#define TOOL_PLATFORM_DOER_FIELD_(Op, Method, Status) ::tool_platform::server::gen::http::runtime::Doer Op##Doer;
#define TOOL_PLATFORM_DOER_INIT_(Op, Method, Status) c.Op##Doer = doer;
#define TOOL_PLATFORM_BUILDER_(Op, Method, Status)                                                               \
  ::support::Result<::support::http::Request> Build##Op##Request(const ::support::Context* ctx,                   \
                                                                 const ::tool_platform::server::gen::types::Payload& payload) const { \
    return transport_.Build(k##Op##Operation, ctx, payload);                                                       \
  }
#define TOOL_PLATFORM_OPERATION_REF_(Op, Method, Status) &k##Op##Operation,
#define TOOL_PLATFORM_HTTP_CLIENT(OPERATIONS)                                                                      \
  OPERATIONS(TOOL_PLATFORM_DECLARE_OPERATION_)                                                                     \
  inline const ::tool_platform::server::gen::http::runtime::Operation* const kOperations[] = {                     \
      OPERATIONS(TOOL_PLATFORM_OPERATION_REF_)};                                                                   \
  class Client {                                                                                                   \
   public:                                                                                                         \
    OPERATIONS(TOOL_PLATFORM_DOER_FIELD_)                                                                          \
    bool RestoreResponseBody = false;                                                                              \
    OPERATIONS(TOOL_PLATFORM_BUILDER_)                                                                             \
    const std::string& Scheme() const { return transport_.scheme; }                                               \
    const std::string& Host() const { return transport_.host; }                                                   \
    const ::tool_platform::server::gen::http::runtime::EncoderMaker& Encoder() const { return transport_.encoder; } \
    const ::tool_platform::server::gen::http::runtime::DecoderMaker& Decoder() const { return transport_.decoder; } \
    friend Client NewClient(std::string scheme, std::string host, ::tool_platform::server::gen::http::runtime::Doer doer, \
                            ::tool_platform::server::gen::http::runtime::EncoderMaker enc,                         \
                            ::tool_platform::server::gen::http::runtime::DecoderMaker dec, bool restoreBody) {     \
      Client c;                                                                                                    \
      OPERATIONS(TOOL_PLATFORM_DOER_INIT_)                                                                         \
      c.RestoreResponseBody = restoreBody;                                                                         \
      c.transport_ = {std::move(scheme), std::move(host), std::move(enc), std::move(dec)};                        \
      return c;                                                                                                    \
    }                                                                                                              \
                                                                                                                   \
   private:                                                                                                        \
    ::tool_platform::server::gen::http::runtime::Transport transport_;                                             \
  };                                                                                                               \
  Client NewClient(std::string scheme, std::string host, ::tool_platform::server::gen::http::runtime::Doer doer,  \
                   ::tool_platform::server::gen::http::runtime::EncoderMaker enc,                                  \
                   ::tool_platform::server::gen::http::runtime::DecoderMaker dec, bool restoreBody)
