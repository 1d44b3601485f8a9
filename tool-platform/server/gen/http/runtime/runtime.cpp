/*
 * Runs one HTTP call from a constant operation descriptor, with payloads and results handled
 * through reflection, not per-operation code. BuildRequest makes the method, URL and upload
 * stream; EncodeRequest then fills headers, query and body from the payload's fields; Send turns a
 * transport failure into a client error; DecodeResponse picks the success, named-error or
 * unexpected-status path. The steps must run in that order, since each works on what the previous
 * one returned. FieldNamed and ConvertInto tie records together purely by field name, so renaming
 * a field in one record silently breaks the link. No state is kept between calls.
 */
#include "tool-platform/server/gen/http/runtime/runtime.h"

#include <charconv>
#include <utility>

#include "support/format.h"
#include "support/http/query.h"
#include "support/reflect/codec.h"
#include "support/url/url.h"

namespace tool_platform::server::gen::http::runtime {

namespace shttp = support::http;
namespace er = tool_platform::server::gen::errors;

namespace {

// A field by declared name, also inside embedded records.
rf::AnyRef FieldNamed(rf::AnyRef record, std::string_view name) {
  // The record's own field wins over one of the same name in an embedded record.
  if (rf::AnyRef f = record.FieldByName(name); f.Valid()) return f;
  for (const rf::FieldInfo& f : record.Type().Fields()) {
    if (!f.Embedded() || f.Type().Kind() != rf::Kind::Record) continue;
    // Depth first in declaration order: the first embedded record that has the name, at whatever
    // depth, ends the search.
    if (rf::AnyRef inner = FieldNamed(record.Field(f.Index()), name); inner.Valid()) return inner;
  }
  return {};
}

}  // namespace

// The encoder it makes holds the request by reference, so the request must outlive it;
// EncodeRequest makes and uses one within a single statement. When encoding fails, neither the
// header nor the body has been touched.
EncoderMaker JSONEncoderMaker() {
  return [](shttp::Request& request) -> Encoder {
    return [&request](rf::AnyRef value) -> support::Error {
      auto text = rf::EncodeJSON(value);
      if (!text) return text.error();
      if (!request.Header.Has("Content-Type")) request.Header.Set("Content-Type", "application/json");
      request.Body = std::move(*text);
      return {};
    };
  };
}

// One pass without validation, so malformed text also gets a number. The text {"a":[1,{"b":"]"}]}
// gives 3: the bracket inside the string is skipped. A closer at depth 0 is ignored, which keeps
// the count from going negative; a bare value gives 0.
int JSONDepth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      // Skips the escaped character, so \" does not end the string. A backslash as the last
      // character moves the index past the end, which just ends the loop.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
    else if ((c == ']' || c == '}') && depth > 0) --depth;
  }
  return deepest;
}

support::Error DecodeJSONBody(std::string_view text, rf::AnyRef into) {
  // Size is checked before depth so that the depth scan runs over a bounded text, and depth before
  // decoding so that the decoder does not meet deeper nesting. A body of exactly the limit passes.
  if (text.size() > kMaxResponseBodyBytes)
    return support::Errorf("body exceeds the limit of %d bytes", kMaxResponseBodyBytes);
  if (JSONDepth(text) > kMaxResponseDepth)
    return support::Errorf("body nested deeper than %d levels", kMaxResponseDepth);
  // A bare value (the answer of checkMCPSlugAvailability) has no absent state: null is not one.
  if (rf::Kind k = into.Kind(); k == rf::Kind::Bool || k == rf::Kind::String || rf::IsSignedInt(k)) {
    std::string_view t = text;
    while (!t.empty() && std::string_view(" \t\r\n").find(t.front()) != std::string_view::npos) t.remove_prefix(1);
    while (!t.empty() && std::string_view(" \t\r\n").find(t.back()) != std::string_view::npos) t.remove_suffix(1);
    // Only the exact word null, after trimming JSON whitespace, is refused here; the quoted string
    // "null" still has its quotes and goes on to the decoder.
    if (t == "null") return support::Errorf("json: cannot unmarshal null into %s", into.Type().Name());
  }
  return rf::DecodeJSON(text, into, rf::DecodeOptions{.CaseInsensitiveKeys = true});
}

DecoderMaker JSONDecoderMaker() {
  return [](const shttp::Response& response) -> Decoder {
    return [&response](rf::AnyRef into) -> support::Error {
      // Asks for one byte more than the limit. A body cut at exactly the limit would pass the size
      // check in DecodeJSONBody as if complete; the extra byte makes an oversized body fail there
      // instead.
      std::string text = BodyText(response, kMaxResponseBodyBytes + 1);
      return DecodeJSONBody(text, into);
    };
  };
}

std::string BodyText(const shttp::Response& response, std::size_t limit) {
  if (!response.BodyStream) return response.Body.substr(0, limit);
  std::string out;
  char buf[16 * 1024];
  while (out.size() < limit) {
    // The request is capped at the room left, so the text never exceeds the limit: with 10 bytes
    // left, at most 10 are asked for although the buffer holds 16384. Reading uses up the stream,
    // so each path of DecodeResponse calls for the body at most once.
    auto n = response.BodyStream->Read(buf, std::min(sizeof buf, limit - out.size()));
    if (!n || *n == 0) break;  // a read failure keeps what was read
    out.append(buf, *n);
  }
  return out;
}

namespace {

support::Error InvalidType(const Operation& op, const Payload& payload) {
  return er::ClientError("invalid_type", op.service, op.method,
                         support::Sprintf("invalid value expected %s, got %v", op.wire.payload_name,
                                          payload.has_value() ? support::DemangledName(payload.type()) : "<nil>"));
}

// The text of a payload field, or nothing when it is an absent optional.
std::optional<std::string> ParamValue(rf::AnyRef payload, std::string_view field) {
  rf::AnyRef v = FieldNamed(payload, field);
  // An unknown field name is treated like an absent optional: the parameter is left out and no
  // error is raised.
  if (!v.Valid()) return std::nullopt;
  if (v.Kind() == rf::Kind::Optional) {
    if (v.IsNil()) return std::nullopt;
    // A present optional is unwrapped, then formatted by the kind inside it. An empty string is
    // still a value, so it is sent as an empty parameter.
    v = v.Elem();
  }
  if (v.Kind() == rf::Kind::String) return std::string(v.Text());
  if (rf::IsSignedInt(v.Kind())) return std::to_string(v.Int());
  if (rf::IsUnsignedInt(v.Kind())) return std::to_string(v.Uint());
  if (v.Kind() == rf::Kind::Bool) return v.Bool() ? "true" : "false";
  return v.String();
}

// Compares the exact spelling, case included, so header parameters should be taken from the shared
// constants to be recognised.
bool IsAccessHeader(std::string_view name) {
  for (const Param& p : {kMirlKey, kMirlSession, kMirlProject, kMirlChatSession, kAuthorizationKey})
    if (p.name == name) return true;
  return false;
}

}  // namespace

support::Result<shttp::Request> BuildRequest(std::string_view scheme, std::string_view host, const Operation& op,
                                             const support::Context* ctx, const Payload& payload) {
  shttp::Request request;
  if (op.wire.stream) {
    // The payload type is checked before the stream is fetched, since a value of another type
    // would yield no stream. A descriptor with a stream function must therefore also have a
    // payload function.
    if (!op.wire.payload(payload).Valid()) return std::unexpected(InvalidType(op, payload));
    request.BodyStream = op.wire.stream(payload);
  }
  std::string url = std::string(scheme) + "://" + std::string(host) + std::string(op.wire.path);
  // Parsing serves only as a check; the request keeps the text as it was put together.
  auto parsed = support::url::Parse(url);
  if (!parsed) {
    return std::unexpected(er::ClientError("invalid_url", op.service, op.method,
                                           support::Sprintf("invalid URL %s: %s", url, parsed.error().Message()),
                                           parsed.error()));
  }
  request.Method = std::string(op.wire.http_method);
  request.URL = std::move(url);
  // A serve answer's body is handed on unread, never collected here.
  request.StreamResponse = op.wire.success == Success::Headers;
  if (ctx) request.Ctx = *ctx;
  return request;
}

support::Error EncodeRequest(const Operation& op, shttp::Request& request, const Payload& payload,
                             const EncoderMaker& encoder) {
  // A descriptor without a payload function gives an invalid reference and so ends in
  // "invalid_type", like a payload of the wrong type. Errors found later leave the request partly
  // filled.
  rf::AnyRef ref = op.wire.payload ? op.wire.payload(payload) : rf::AnyRef();
  if (!ref.Valid()) return InvalidType(op, payload);
  for (const Param& h : op.wire.headers) {
    auto value = ParamValue(ref, h.field);
    if (!value) continue;
    request.Header.Set(h.name, std::move(*value));
    // Marked by name only when the header was really set, so the list holds no absent credentials.
    if (IsAccessHeader(h.name)) request.CredentialHeaders.emplace_back(h.name);
  }
  // A streamed body goes with the length its caller declared in "Content-Length".
  if (request.BodyStream && request.BodyLength <= 0) {
    std::string declared = request.Header.Get("Content-Length");
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(declared.data(), declared.data() + declared.size(), n);
    // The whole text must be a positive number: "120" becomes the body length and the header is
    // removed, so the length is held in one place. With "120x", "0" or no header, both length and
    // header stay as they were.
    if (ec == std::errc() && end == declared.data() + declared.size() && n > 0) {
      request.BodyLength = n;
      request.Header.Del("Content-Length");
    }
  }
  if (!op.wire.query.empty()) {
    shttp::Values query = shttp::ParseQuery(shttp::QueryOf(request.URL));
    for (const Param& q : op.wire.query) {
      // Values are appended, so a key already in the URL or listed twice keeps all its values.
      if (auto value = ParamValue(ref, q.field)) query[std::string(q.name)].push_back(std::move(*value));
    }
    request.URL = shttp::WithQuery(request.URL, shttp::EncodeValues(query));
  }
  if (op.wire.request_body) {
    // The body value is a local that must live until the encoder has run, as the encoder gets only
    // a reference to it. Headers were set earlier, so a "Content-Type" taken from the payload wins
    // over the JSON default.
    rf::AnyValue body = op.wire.request_body(ref);
    if (support::Error err = encoder(request)(body.Ref())) {
      return er::ClientError("encoding_error", op.service, op.method,
                             support::Sprintf("failed to encode request body: %s", err.Message()), err);
    }
  }
  return {};
}

support::Result<shttp::Response> Send(const Operation& op, const Doer& doer, const shttp::Request& request) {
  auto response = doer(request);
  if (response) return response;
  const support::Error& err = response.error();
  er::ToolPlatformClientError e;
  e.name = "request_error";
  e.message = err.Message();
  e.service = std::string(op.service);
  e.method = std::string(op.method);
  const auto* transport = support::As<shttp::TransportError>(err);
  // Two forms of time-out are recognised: a transport error carrying the flag, and any error that
  // matches ErrTimeout.
  e.timeout = (transport && transport->TimedOut) || support::Is(err, shttp::ErrTimeout);
  e.cause = err;
  return std::unexpected(er::ToError(std::move(e)));
}

namespace {

support::Error Decoding(const Operation& op, const support::Error& err) {
  return er::ClientError("decoding_error", op.service, op.method,
                         support::Sprintf("failed to decode response body: %s", err.Message()), err);
}

support::Error Validation(const Operation& op, const support::Error& findings) {
  return er::ClientError("validation_error", op.service, op.method,
                         support::Sprintf("invalid response: %s", findings.Message()), findings);
}

support::Error InvalidResponse(const Operation& op, int status, const std::string& body) {
  er::ToolPlatformClientError e;
  e.name = "invalid_response";
  e.message = body.empty() ? support::Sprintf("invalid response code %d", status)
                           : support::Sprintf("invalid response code %d, body: %s", status, body);
  e.service = std::string(op.service);
  e.method = std::string(op.method);
  // The flags are independent, not exclusive: 504 is both temporary and a time-out, 408 only a
  // time-out, 502 only a fault, and 418 sets none.
  e.temporary = status == 409 || status == 429 || status == 503 || status == 504;
  e.timeout = status == 408 || status == 504;
  e.fault = status == 500 || status == 501 || status == 502;
  return er::ToError(std::move(e));
}

// The serve operations' result headers, checked in order; a missing length ends the checks.
support::Result<rf::AnyValue> FromHeaders(const Operation& op, const shttp::Response& response) {
  const shttp::Headers& h = response.Header;
  er::Findings findings;
  std::string type = h.Get("Content-Type");
  if (type.empty()) findings.Add(er::NewMissingFieldFinding("content_type", "header"));
  std::string length_text = h.Get("Content-Length");
  // The error returned here carries this finding alone; a "Content-Type" finding already collected
  // is not part of it. The findings below, in contrast, are gathered and reported together.
  if (length_text.empty()) return std::unexpected(Validation(op, er::ToError(er::NewMissingFieldFinding("content_length", "header"))));
  std::int64_t length = 0;
  auto [end, ec] = std::from_chars(length_text.data(), length_text.data() + length_text.size(), length);
  // The number must span the whole text, so "12x" is a finding even though its first digits parse.
  if (ec != std::errc() || end != length_text.data() + length_text.size())
    findings.Add(er::NewFieldTypeFinding("content_length", length_text, "integer"));
  std::string modified = h.Get("Last-Modified");
  if (modified.empty()) findings.Add(er::NewMissingFieldFinding("last_modified", "header"));
  if (!findings.Empty()) return std::unexpected(Validation(op, findings.Result()));
  rf::AnyValue result = rf::AnyValue::Zero(op.wire.result());
  rf::AnyRef r = result.Ref();
  (void)FieldNamed(r, "ContentType").SetText(type);
  (void)FieldNamed(r, "ContentLength").SetInt(length);
  (void)FieldNamed(r, "LastModified").SetText(modified);
  // Only some result records have this field. It is emplaced only for a non-empty header, so
  // otherwise the optional stays absent.
  if (rf::AnyRef origin = FieldNamed(r, "AccessControlAllowOrigin"); origin.Valid()) {
    std::string value = h.Get("Access-Control-Allow-Origin");
    if (!value.empty()) (void)origin.Emplace().SetText(value);
  }
  return result;
}

}  // namespace

support::Result<Payload> DecodeResponse(const Operation& op, const shttp::Response& response,
                                         const DecoderMaker& decoder) {
  // Tested before the error kinds, and for equality: where 201 is expected, a 200 is not a success
  // and falls through to the checks below.
  if (response.StatusCode == op.success_status) {
    switch (op.wire.success) {
      case Success::None: return Payload();
      case Success::Headers: {
        auto result = FromHeaders(op, response);
        if (!result) return std::unexpected(result.error());
        // The response goes along so that the box function can hand on its unread body stream.
        return op.wire.box(std::move(*result), response);
      }
      case Success::JSONBody: break;
    }
    rf::AnyValue body = rf::AnyValue::Zero(op.wire.success_body());
    if (support::Error err = decoder(response)(body.Ref())) return std::unexpected(Decoding(op, err));
    // Checks run on the decoded wire record, before conversion, because ConvertInto skips absent
    // fields without a word and a missing one could no longer be told from a default.
    if (support::Error findings = er::Validate(body.Ref(), *op.wire.success_rules))
      return std::unexpected(Validation(op, findings));
    rf::AnyValue result = rf::AnyValue::Zero(op.wire.result());
    ConvertInto(body.Ref(), result.Ref());
    return op.wire.box(std::move(result), response);
  }
  // Status and headers decide whether the body is read as a named error. If that body then fails
  // to decode or validate, the caller gets that failure, not "invalid_response".
  if (er::SelectErrorKind(response.StatusCode, response.Header)) {
    er::ErrorBody body;
    if (support::Error err = decoder(response)(rf::AnyRef::Of(body))) return std::unexpected(Decoding(op, err));
    if (support::Error findings = er::ValidateErrorBody(body)) return std::unexpected(Validation(op, findings));
    return std::unexpected(er::ToError(er::NewErrorFromBody(body)));
  }
  return std::unexpected(InvalidResponse(op, response.StatusCode, BodyText(response)));
}

void ConvertInto(rf::AnyRef from, rf::AnyRef to) {
  if (!from.Valid() || !to.Valid()) return;
  // The source is unwrapped first, so the cases below see a plain value. An absent source resets
  // the target, unlike a field missing from the source, which leaves the target alone.
  if (from.Kind() == rf::Kind::Optional) {
    if (from.IsNil()) return to.Reset();
    return ConvertInto(from.Elem(), to);
  }
  switch (to.Kind()) {
    case rf::Kind::Optional: return ConvertInto(from, to.Emplace());
    case rf::Kind::Record:
      // Type descriptors are compared by address. Records of one type skip the field walk and are
      // copied whole by the final Set.
      if (&from.Type() == &to.Type() || from.Kind() != rf::Kind::Record) break;
      for (const rf::FieldInfo& f : to.Type().Fields()) {
        // The lookup also reaches into embedded records, so a nested source can fill a flat
        // target. From {Id, Name} to {Id, Age}, Id is copied, Name is dropped and Age keeps its
        // value.
        rf::AnyRef source = FieldNamed(from, f.Name());
        if (source.Valid()) ConvertInto(source, to.Field(f.Index()));
        else if (f.Embedded()) ConvertInto(from, to.Field(f.Index()));  // a base's fields come from the record
      }
      return;
    case rf::Kind::List:
      if (from.Kind() != rf::Kind::List) break;
      (void)to.Resize(from.Len());
      // The target was resized first, so indexes match: from [absent, "a"] to a list of optional
      // strings, entry 0 is reset and entry 1 becomes "a".
      for (std::size_t i = 0; i < from.Len(); ++i) ConvertInto(from.Index(i), to.Index(i));
      return;
    case rf::Kind::String:
      // A source of another kind leaves the target unchanged and reports nothing; the Bool case
      // works the same way.
      if (from.Kind() == rf::Kind::String) (void)to.SetText(from.Text());
      return;
    case rf::Kind::Bool:
      if (from.Kind() == rf::Kind::Bool) (void)to.SetBool(from.Bool());
      return;
    default:
      // Going through the common integer form lets signed fields of different widths convert,
      // which a same-type Set is not meant for.
      if (rf::IsSignedInt(to.Kind()) && rf::IsSignedInt(from.Kind())) {
        (void)to.SetInt(from.Int());
        return;
      }
      break;
  }
  (void)to.Set(from);  // same type (free-form values, records of one type)
}

}  // namespace tool_platform::server::gen::http::runtime
