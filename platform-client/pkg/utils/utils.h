// The platform client's runtime: requests built from annotated records, JSON by annotations,
// security, retries and response matching. Records are described with support/reflect; their
// field annotations (Go-style tag text) say how each field travels:
//
//   pathParam:"style=simple,explode=false,name=workspace_id"   queryParam:"style=form,explode=true,name=q"
//   header:"style=simple,explode=false,name=x-session-id"      request:"mediaType=application/json"
//   multipartForm:"file,name=file"  multipartForm:"name=data,json"  form:"name=a"  json:"key,omitempty"
//   security:"scheme,type=apiKey,subtype=header,name=x-api-key"  const:"v1"  default:"true"
//
// Each kind of annotation is parsed once per field and kept with the field's type.
//
// Values. "Following" a value looks through optionals (std::optional, std::shared_ptr,
// pointers) and any-values to what they hold; a null one is absent. Date-times
// (support::datetime::DateTime) and `types::Date` are plain values, every other record is a
// model serialised field by field.
//
// Thread-safety: every function is safe to call from several threads at once.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform-client/pkg/retry/config.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/mime/media_type.h"
#include "support/http/http.h"
#include "support/http/query.h"
#include "support/reflect/reflect.h"

namespace platform_client::utils {

namespace rf = support::reflect;

// ---- HTTP values the runtime passes around ----

struct Request {
  support::Context Context{};
  std::string Method = "GET";
  std::string URL{};
  support::http::Headers Header{};
  // A body held in memory is sent whole on every attempt; a streamed body (`BodyStream`, with
  // `ContentLength`, -1 when unknown) once.
  std::optional<std::string> Body{};
  std::shared_ptr<support::http::BodyReader> BodyStream{};
  std::int64_t ContentLength = -1;
};

struct Response {
  int StatusCode = 0;
  std::string Status{};
  support::http::Headers Header{};
  // Readable; closed by whoever consumes it.
  std::shared_ptr<support::http::BodyReader> Body{};
  std::shared_ptr<const utils::Request> Request{};
};
using ResponsePtr = std::shared_ptr<Response>;

// Sends one request: its response, or an error.
class HTTPClient {
 public:
  virtual ~HTTPClient() = default;
  virtual support::Result<ResponsePtr> Do(const Request& request) = 0;
};

// The client over support/http: TLS verified, proxies from the environment, the given limit
// on each exchange, and the credential headers of the platform's security record dropped on
// redirects to other origins.
std::shared_ptr<HTTPClient> NewDefaultHTTPClient(std::chrono::milliseconds timeout,
                                                 std::function<void(std::string_view)> debugLog = {});

// ---- annotations ----

struct paramTag {
  std::string Style;
  bool Explode = false;
  std::string ParamName;
  std::string Serialization = {};
  bool Inline = false;
};
struct requestTag {
  std::string MediaType = "application/octet-stream";
};
struct multipartFormTag {
  bool File = false, Content = false, JSON = false;
  std::string Name;
};
struct formTag {
  std::string Name;
  bool JSON = false;
  std::string Style = "form";
  bool Explode = true;
};
struct securityTag {
  bool Option = false, Scheme = false;
  std::string Name, Type, SubType, Env;
};

std::optional<paramTag> parseParamTag(std::string_view kind, const rf::FieldInfo& field, std::string_view defaultStyle,
                                      bool defaultExplode);
std::optional<requestTag> getRequestTag(const rf::FieldInfo& field);
multipartFormTag parseMultipartFormTag(const rf::FieldInfo& field);
formTag parseFormTag(const rf::FieldInfo& field);
// Fails for a malformed annotation ("name", "type", "subtype" or "env" without a value).
support::Result<std::optional<securityTag>> parseSecurityTag(const rf::FieldInfo& field);
std::optional<std::string> parseConstTag(const rf::FieldInfo& field);
std::optional<std::string> parseDefaultTag(const rf::FieldInfo& field);

// The cached forms, with the standard defaults of each kind.
const std::optional<paramTag>& PathParamOf(const rf::FieldInfo& field);
const std::optional<paramTag>& QueryParamOf(const rf::FieldInfo& field);
const std::optional<paramTag>& HeaderParamOf(const rf::FieldInfo& field);
const std::optional<requestTag>& RequestTagOf(const rf::FieldInfo& field);
const multipartFormTag& MultipartFormTagOf(const rf::FieldInfo& field);
const formTag& FormTagOf(const rf::FieldInfo& field);
const support::Result<std::optional<securityTag>>& SecurityTagOf(const rf::FieldInfo& field);

// ---- value text ----

std::string valToString(rf::AnyRef value);
bool isNil(rf::AnyRef value);
// Looks through optionals and any-values; invalid when absent.
rf::AnyRef Follow(rf::AnyRef value);
bool IsPlainValue(const rf::TypeInfo& type);
bool IsModelRecord(const rf::TypeInfo& type);

// ---- JSON by annotations ----

// `annotations` may be null (none).
support::Result<std::string> MarshalJSON(rf::AnyRef value, const rf::Annotations* annotations, bool topLevel);
support::Error UnmarshalJSON(std::string_view data, rf::AnyRef target, const rf::Annotations* annotations,
                             bool topLevel, bool disallowUnknownFields);
std::string handleDefaultConstValue(std::string_view text, rf::AnyRef value, const rf::Annotations* annotations);
// The standard rules: declaration order, names as declared unless annotated, HTML escaping.
support::Result<std::string> StandardJSON(rf::AnyRef value);
support::Error StandardUnmarshal(std::string_view data, rf::AnyRef target, bool disallowUnknownFields);

// ---- URL, query and headers ----

support::Result<std::string> GenerateURL(const support::Context& ctx, std::string_view serverURL,
                                         std::string_view path, rf::AnyRef pathParams, rf::AnyRef globals);
std::string ReplaceParameters(std::string_view text, const std::map<std::string, std::string>& params);
support::Error PopulateQueryParams(const support::Context& ctx, Request& req, rf::AnyRef queryParams, rf::AnyRef globals);
void PopulateHeaders(const support::Context& ctx, Request& req, rf::AnyRef headerParams, rf::AnyRef globals);

// Query values and their form encoding (names ascending), shared with the other clients.
using support::http::EncodeValues;
using support::http::ParseQuery;
using support::http::Values;
using FieldNameFn = std::function<std::string(const rf::FieldInfo&)>;
Values populateForm(std::string_view name, bool explode, rf::AnyRef value, std::string_view delimiter,
                    const std::optional<std::string>& defaultValue, const FieldNameFn& fieldName);
std::vector<std::string> parseDelimitedArray(bool explode, rf::AnyRef list, std::string_view delimiter);
// A path segment: letters, digits and "-_.~$&+:=@" stay, every other byte is %XX.
std::string PathSegmentEscape(std::string_view text);
// The URL as it travels: bytes of its path that a path cannot hold (a placeholder's braces
// left in a template, spaces, controls) become %XX; existing escapes, the query and the
// fragment stay as they are.
std::string EscapeURLPath(std::string_view url);
// "x-session-id" → "X-Session-Id".
std::string CanonicalHeaderKey(std::string_view name);
// Joins a path to the base URL's path: one "/" between, repeated slashes collapsed, dot
// segments resolved, a trailing "/" of the path kept.
support::Result<std::string> JoinURLPath(std::string_view base, std::string_view path);
// The URL's query ("" when none) and the URL with its query replaced.
using support::http::QueryOf;
using support::http::WithQuery;

// ---- bodies ----

// A body is built in memory, except where the request holds a `types::Stream`: a stream as
// the body itself, or as the content of multipart file parts (the body is then the parts'
// bytes with the streams read between them as it is sent). A stream declared with a length
// must give exactly that many bytes, or the read fails and with it the send. A streamed body
// can be sent once; the call sequence refuses to send it again after an attempt has begun
// reading it.
struct SerializedBody {
  // Absent: no body. Else the bytes in memory, or a stream.
  std::optional<std::string> Bytes{};
  std::shared_ptr<support::http::BodyReader> Stream{};
  // Of the stream; -1 when unknown (sent in chunks).
  std::int64_t Length = -1;
  std::string ContentType{};
  bool Present() const { return Bytes.has_value() || Stream != nullptr; }
};
support::Result<SerializedBody> SerializeRequestBody(const support::Context& ctx, rf::AnyRef request, bool nullable,
                                                     bool optional, std::string_view requestFieldName,
                                                     std::string_view serializationMethod, std::string_view tag);
// Random 60-hexadecimal-digit boundary from the cryptographic source.
support::Result<std::string> RandomBoundary();

// ---- security ----

using SecuritySource = std::function<support::Result<rf::AnyValue>(const support::Context&)>;
template <class T>
SecuritySource AsSecuritySource(T security) {
  return [security = std::move(security)](const support::Context&) -> support::Result<rf::AnyValue> {
    return rf::AnyValue(security);
  };
}
support::Error PopulateSecurity(const support::Context& ctx, Request& req, const SecuritySource* source);

// ---- retries ----

// The clock of the retry loop (tests inject one) and the random source of the jitter.
struct RetryEnvironment {
  support::http::RetryClock Clock{};
  std::function<double()> Uniform{};  // [0, 1)
};
void SetRetryEnvironmentForTest(RetryEnvironment env);

std::chrono::nanoseconds nextInterval(const retry::BackoffStrategy& strategy, int attempt);
std::chrono::nanoseconds retryIntervalFromResponse(const Response* res);
// A transport error that reports a time-out or a temporary failure.
bool IsRetryableTransportError(const support::Error& err);
support::Result<ResponsePtr> Retry(const support::Context& ctx, const retry::Config& config,
                                   const std::vector<std::string>& statusCodes,
                                   const std::function<support::Result<ResponsePtr>()>& operation);

// ---- responses ----

bool MatchStatusCodes(const std::vector<std::string>& codes, int statusCode);
bool MatchContentType(std::string_view contentType, std::string_view pattern);
// Reads the body whole (bounded) and puts a fresh reader over the bytes back in its place.
support::Result<std::string> ConsumeRawBody(Response& res);
support::Error UnmarshalJsonFromResponseBody(support::http::BodyReader& body, rf::AnyRef target,
                                             const rf::Annotations* annotations);
// The bare media type (lower case) and parameters of a Content-Type value (RFC 2045/2231).
using MediaType = support::mime::MediaType;
using support::mime::ParseMediaType;

// Bodies read whole are bounded to this many bytes.
inline constexpr std::size_t kMaxBodyBytes = support::http::kDefaultMaxBodyBytes;

}  // namespace platform_client::utils
