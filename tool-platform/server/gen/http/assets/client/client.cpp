/*
 * Describes each operation of the assets service as a constant `Wire` record: method, path,
 * headers, query, and the functions that read the payload and build the result. The record
 * registrations at the top give the body types their JSON keys, which encoding, decoding and the
 * validation rules rely on. Three shapes cover the operations: GETs that serve a file, POSTs that
 * upload a stream, and plain JSON calls. The closing macro expands the service's operation table
 * once all wires are defined.
 */
#include "tool-platform/server/gen/http/assets/client/client.h"

namespace tool_platform::server::gen::http::assets::client {

VANTOREL_RECORD(FetchOpenAPIv3FromURLRequestBody, "client.FetchOpenAPIv3FromURLRequestBody", VANTOREL_FIELD(URL, "json:\"url\""));
// The keys given here are the names on the wire. `omitempty` marks the lifetime as a key that may
// be left out, unlike the two ids.
VANTOREL_RECORD(CreateSignedChatAttachmentURLRequestBody, "client.CreateSignedChatAttachmentURLRequestBody",
                VANTOREL_FIELD(ID, "json:\"id\""), VANTOREL_FIELD(ProjectID, "json:\"project_id\""),
                VANTOREL_FIELD(TTLSeconds, "json:\"ttl_seconds,omitempty\""));
VANTOREL_RECORD(AssetResponseBody, "client.AssetResponseBody", VANTOREL_FIELD(ID, "json:\"id\""),
                VANTOREL_FIELD(Kind, "json:\"kind\""), VANTOREL_FIELD(Sha256, "json:\"sha256\""),
                VANTOREL_FIELD(ContentType, "json:\"content_type\""), VANTOREL_FIELD(ContentLength, "json:\"content_length\""),
                VANTOREL_FIELD(CreatedAt, "json:\"created_at\""), VANTOREL_FIELD(UpdatedAt, "json:\"updated_at\""));
VANTOREL_RECORD(AssetHolderResponseBody, "client.AssetHolderResponseBody", VANTOREL_FIELD(Asset, "json:\"asset\""));
// The upload and fetch answers add no field of their own: "asset" comes from the embedded holder.
// One rule table, `kAssetHolderRules`, can therefore validate all four, because the rule lookup
// also searches embedded records.
VANTOREL_RECORD(UploadImageResponseBody, "client.UploadImageResponseBody", VANTOREL_BASE(AssetHolderResponseBody, ""));
VANTOREL_RECORD(UploadFunctionsResponseBody, "client.UploadFunctionsResponseBody", VANTOREL_BASE(AssetHolderResponseBody, ""));
VANTOREL_RECORD(UploadOpenAPIv3ResponseBody, "client.UploadOpenAPIv3ResponseBody", VANTOREL_BASE(AssetHolderResponseBody, ""));
VANTOREL_RECORD(FetchOpenAPIv3FromURLResponseBody, "client.FetchOpenAPIv3FromURLResponseBody",
                VANTOREL_BASE(AssetHolderResponseBody, ""));
VANTOREL_RECORD(ListAssetsResponseBody, "client.ListAssetsResponseBody", VANTOREL_FIELD(Assets, "json:\"assets\""));
// This answer carries a "url" beside the asset, so it lists its fields directly and has its own
// rules.
VANTOREL_RECORD(UploadChatAttachmentResponseBody, "client.UploadChatAttachmentResponseBody",
                VANTOREL_FIELD(Asset, "json:\"asset\""), VANTOREL_FIELD(URL, "json:\"url\""));
VANTOREL_RECORD(CreateSignedChatAttachmentURLResponseBody, "client.CreateSignedChatAttachmentURLResponseBody",
                VANTOREL_FIELD(URL, "json:\"url\""), VANTOREL_FIELD(ExpiresAt, "json:\"expires_at\""));

namespace {

using runtime::JSONWire;
using runtime::Param;
using runtime::TypeFn;

// Each pair holds the name on the wire first and the payload member that supplies it second. A
// renamed member must be changed here too, as the second part is plain text.
constexpr Param kUploadHeaders[] = {{"Content-Type", "ContentType"},
                                    {"Content-Length", "ContentLength"},
                                    runtime::kMirlKey,
                                    runtime::kMirlProject,
                                    runtime::kMirlSession};
// The upload headers plus the chat session.
constexpr Param kChatUploadHeaders[] = {{"Content-Type", "ContentType"}, {"Content-Length", "ContentLength"},
                                        runtime::kMirlKey,               runtime::kMirlProject,
                                        runtime::kMirlSession,           runtime::kMirlChatSession};
constexpr Param kKeyProjectSession[] = {runtime::kMirlKey, runtime::kMirlProject, runtime::kMirlSession};
constexpr Param kKeySession[] = {runtime::kMirlKey, runtime::kMirlSession};
// The same three headers as `kKeyProjectSession`, in another order; the list operation is its one
// user.
constexpr Param kSessionProjectKey[] = {runtime::kMirlSession, runtime::kMirlProject, runtime::kMirlKey};
constexpr Param kKeySessionChat[] = {runtime::kMirlKey, runtime::kMirlSession, runtime::kMirlChatSession};
constexpr Param kKeyProjectSessionChat[] = {runtime::kMirlKey, runtime::kMirlProject, runtime::kMirlSession,
                                            runtime::kMirlChatSession};
constexpr Param kIDQuery[] = {{"id", "ID"}};
constexpr Param kIDProjectQuery[] = {{"id", "ID"}, {"project_id", "ProjectID"}};
constexpr Param kTokenQuery[] = {{"token", "Token"}};

// Builds the wire of an operation that answers with a file. The result type is taken from the
// `Result` member of `Data`, and success is read from the response headers, so there is no JSON
// body type and no rule table to pass. The body is boxed together with the result.
template <class Form, class Data>
constexpr runtime::Wire ServeWire(std::string_view path, std::string_view payload_name, std::span<const Param> headers,
                                  std::span<const Param> query) {
  // Members not named here keep their defaults. Designated initializers must follow the
  // declaration order of `Wire`, so a new one has to go in its proper place.
  return runtime::Wire{.http_method = "GET",
                       .path = path,
                       .headers = headers,
                       .query = query,
                       .payload = &runtime::PayloadOf<Form>,
                       .payload_name = payload_name,
                       .success = runtime::Success::Headers,
                       .result = &TypeFn<decltype(Data::Result)>,
                       .box = &runtime::BoxedWithBody<Data>};
}

// Builds the wire of an operation that sends a stream and gets JSON back. `R` is a reference
// parameter, so the rules must be an object with static storage, not a temporary.
template <class Data, class Body, class Result, const errors::Rules& R>
constexpr runtime::Wire UploadWire(std::string_view path, std::string_view payload_name, std::span<const Param> headers) {
  // The JSON wire already fits the answer: decoding into `Body`, the rules and the result. Only
  // the request side is adapted below.
  auto w = JSONWire<decltype(Data::Payload), Body, Result, R>("POST", path, payload_name, headers, {});
  // The caller passes `Data`, which holds the form and the stream together, so the default payload
  // access for a bare form is replaced and the stream gets its own accessor.
  w.payload = &runtime::FormOf<Data>;
  w.stream = &runtime::StreamOf<Data>;
  return w;
}

// The empty header list means that the id in the query is the only parameter taken from the form.
constexpr runtime::Wire kServeImageWire =
    ServeWire<svc::ServeImageForm, svc::ServeImageResponseData>("/rpc/assets.serveImage", "assets.ServeImageForm", {}, kIDQuery);
constexpr runtime::Wire kUploadImageWire =
    UploadWire<svc::UploadImageRequestData, UploadImageResponseBody, svc::UploadImageResult, kAssetHolderRules>(
        "/rpc/assets.uploadImage", "assets.UploadImageRequestData", kUploadHeaders);
constexpr runtime::Wire kUploadFunctionsWire =
    UploadWire<svc::UploadFunctionsRequestData, UploadFunctionsResponseBody, svc::UploadFunctionsResult, kAssetHolderRules>(
        "/rpc/assets.uploadFunctions", "assets.UploadFunctionsRequestData", kUploadHeaders);
constexpr runtime::Wire kUploadOpenAPIv3Wire =
    UploadWire<svc::UploadOpenAPIv3RequestData, UploadOpenAPIv3ResponseBody, svc::UploadOpenAPIv3Result, kAssetHolderRules>(
        "/rpc/assets.uploadOpenAPIv3", "assets.UploadOpenAPIv3RequestData", kUploadHeaders);
// The lambda runs at compile time and lets one member be set after `JSONWire` has filled the rest,
// while the wire stays a constant.
constexpr runtime::Wire kFetchOpenAPIv3FromURLWire = [] {
  auto w = JSONWire<svc::FetchOpenAPIv3FromURLForm, FetchOpenAPIv3FromURLResponseBody, svc::UploadOpenAPIv3Result,
                    kAssetHolderRules>("POST", "/rpc/assets.fetchOpenAPIv3FromURL", "assets.FetchOpenAPIv3FromURLForm",
                                       kKeyProjectSession, {});
  // The form also holds the values sent as headers, so the JSON to send is built from a separate
  // record that has "url" alone.
  w.request_body = &runtime::BodyFrom<FetchOpenAPIv3FromURLRequestBody>;
  return w;
}();
// An id alone is not enough here: the project travels in the query as "project_id", while the key
// and session go in headers.
constexpr runtime::Wire kServeOpenAPIv3Wire = ServeWire<svc::ServeOpenAPIv3Form, svc::ServeOpenAPIv3ResponseData>(
    "/rpc/assets.serveOpenAPIv3", "assets.ServeOpenAPIv3Form", kKeySession, kIDProjectQuery);
constexpr runtime::Wire kServeFunctionWire = ServeWire<svc::ServeFunctionForm, svc::ServeFunctionResponseData>(
    "/rpc/assets.serveFunction", "assets.ServeFunctionForm", kKeySession, kIDProjectQuery);
constexpr runtime::Wire kListAssetsWire =
    JSONWire<svc::ListAssetsPayload, ListAssetsResponseBody, svc::ListAssetsResult, kListAssetsRules>(
        "GET", "/rpc/assets.list", "assets.ListAssetsPayload", kSessionProjectKey, {});
// Differs from the other uploads in two ways: the chat session is sent as a further header, and
// the answer has its own rules because of its "url".
constexpr runtime::Wire kUploadChatAttachmentWire =
    UploadWire<svc::UploadChatAttachmentRequestData, UploadChatAttachmentResponseBody, svc::UploadChatAttachmentResult,
               kUploadChatAttachmentRules>("/rpc/assets.uploadChatAttachment", "assets.UploadChatAttachmentRequestData",
                                           kChatUploadHeaders);
constexpr runtime::Wire kServeChatAttachmentWire = ServeWire<svc::ServeChatAttachmentForm, svc::ServeChatAttachmentResponseData>(
    "/rpc/assets.serveChatAttachment", "assets.ServeChatAttachmentForm", kKeySessionChat, kIDProjectQuery);
constexpr runtime::Wire kCreateSignedChatAttachmentURLWire = [] {
  auto w = JSONWire<svc::CreateSignedChatAttachmentURLForm, CreateSignedChatAttachmentURLResponseBody,
                    svc::CreateSignedChatAttachmentURLResult, kCreateSignedChatAttachmentURLRules>(
      "POST", "/rpc/assets.createSignedChatAttachmentURL", "assets.CreateSignedChatAttachmentURLForm",
      kKeyProjectSessionChat, {});
  // Limits the JSON to "id", "project_id" and the optional "ttl_seconds"; the remaining form
  // values go out as headers.
  w.request_body = &runtime::BodyFrom<CreateSignedChatAttachmentURLRequestBody>;
  return w;
}();
// Takes its single parameter, the token, from the query and sends neither key, session nor project
// from the form.
constexpr runtime::Wire kServeChatAttachmentSignedWire =
    ServeWire<svc::ServeChatAttachmentSignedForm, svc::ServeChatAttachmentSignedResponseData>(
        "/rpc/assets.serveChatAttachmentSigned", "assets.ServeChatAttachmentSignedForm", {}, kTokenQuery);

}  // namespace

// The wires above are visible in this file only, so code that uses them has to be expanded here,
// below their definitions.
TOOL_PLATFORM_DEFINE_OPERATIONS(TOOL_PLATFORM_ASSETS_OPERATIONS, kService)

}  // namespace tool_platform::server::gen::http::assets::client
