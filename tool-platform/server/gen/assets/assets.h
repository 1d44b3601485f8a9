// The assets service's payload, request-data, result and response-data records, the `Asset`
// record and the service client.
//
// The four uploads send a stream as their body (`…RequestData::Body`, read and closed by the
// doer that sends it); the five serve operations hand the response's stream on unread
// (`…ResponseData::Body`, to be read and closed by whoever receives it).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/context.h"
#include "support/errors.h"
#include "support/http/http.h"
#include "support/reflect/reflect.h"
#include "tool-platform/server/gen/types/endpoint.h"

namespace tool_platform::server::gen::assets {

// Carries the asset's id alone; unlike `ServeForm` it has no token or project field, so an image
// request cannot express either.
struct ServeImageForm {
  std::string ID;
};
VANTOREL_DECLARE(ServeImageForm);

// Common part of three uploads. It describes the stream and the caller's access, while the bytes
// themselves travel separately in `RequestData::Body`.
struct UploadForm {
  // The three access fields are optional so that a credential which was not given stays distinct
  // from one given as empty text.
  std::optional<std::string> ApikeyToken;
  std::optional<std::string> SessionToken;
  std::optional<std::string> ProjectSlugInput;
  std::string ContentType;
  // Number of bytes, stated by the caller and not measured from the stream here. The default 0
  // therefore also stands when the caller forgets to set it.
  std::int64_t ContentLength = 0;
};
VANTOREL_DECLARE(UploadForm);
// The derived forms add no fields. They exist as separate types so that each operation has its own
// request-data type and its own record name.
struct UploadImageForm : UploadForm {};
VANTOREL_DECLARE(UploadImageForm);
struct UploadFunctionsForm : UploadForm {};
VANTOREL_DECLARE(UploadFunctionsForm);
struct UploadOpenAPIv3Form : UploadForm {};
VANTOREL_DECLARE(UploadOpenAPIv3Form);

// Names a document by address instead of sending it, so there is no content type, no length and no
// `RequestData` wrapper for this operation.
struct FetchOpenAPIv3FromURLForm {
  std::optional<std::string> ApikeyToken;
  std::optional<std::string> SessionToken;
  std::optional<std::string> ProjectSlugInput;
  std::string URL;
};
VANTOREL_DECLARE(FetchOpenAPIv3FromURLForm);

// Unlike the uploads, this form identifies the project by `ProjectID`, a plain string that is
// empty and not absent when nobody sets it.
struct ServeForm {
  std::optional<std::string> ApikeyToken;
  std::optional<std::string> SessionToken;
  std::string ID;
  std::string ProjectID;
};
VANTOREL_DECLARE(ServeForm);
struct ServeOpenAPIv3Form : ServeForm {};
VANTOREL_DECLARE(ServeOpenAPIv3Form);
struct ServeFunctionForm : ServeForm {};
VANTOREL_DECLARE(ServeFunctionForm);

struct ListAssetsPayload {
  std::optional<std::string> SessionToken;
  std::optional<std::string> ProjectSlugInput;
  std::optional<std::string> ApikeyToken;
};
VANTOREL_DECLARE(ListAssetsPayload);

// Repeats the fields of `UploadForm` and adds `ChatSessionsToken`. It does not derive from it, so
// code that takes an `UploadForm&` cannot take this form.
struct UploadChatAttachmentForm {
  std::optional<std::string> ApikeyToken;
  std::optional<std::string> SessionToken;
  std::optional<std::string> ProjectSlugInput;
  std::optional<std::string> ChatSessionsToken;
  std::string ContentType;
  std::int64_t ContentLength = 0;
};
VANTOREL_DECLARE(UploadChatAttachmentForm);

struct ServeChatAttachmentForm {
  std::optional<std::string> ApikeyToken;
  std::optional<std::string> SessionToken;
  std::optional<std::string> ChatSessionsToken;
  std::string ID;
  std::string ProjectID;
};
VANTOREL_DECLARE(ServeChatAttachmentForm);

// Holds the same access fields as the chat upload plus the attachment's id and project; the signed
// address comes back in `CreateSignedChatAttachmentURLResult`.
struct CreateSignedChatAttachmentURLForm {
  std::optional<std::string> ApikeyToken;
  std::optional<std::string> SessionToken;
  std::optional<std::string> ProjectSlugInput;
  std::optional<std::string> ChatSessionsToken;
  std::string ID;
  std::string ProjectID;
  // A lifetime in seconds. Absent and 0 are different values: `std::nullopt` says that no lifetime
  // was asked for, while 0 is an explicit number, so test the optional and not the number.
  std::optional<std::int64_t> TTLSeconds;
};
VANTOREL_DECLARE(CreateSignedChatAttachmentURLForm);

// The token is the whole request: there is no id, project or session field to fall back on.
struct ServeChatAttachmentSignedForm {
  std::string Token;
};
VANTOREL_DECLARE(ServeChatAttachmentSignedForm);

// An upload's form and the stream sent as its body (absent: no body).
template <class Form>
struct RequestData {
  Form Payload;
  // Shared ownership lets the stream live on after the method that packed it returns. A reader is
  // consumed as it is read, so sending the same request data twice does not send the same bytes
  // twice.
  std::shared_ptr<support::http::BodyReader> Body;
};
using UploadImageRequestData = RequestData<UploadImageForm>;
using UploadFunctionsRequestData = RequestData<UploadFunctionsForm>;
using UploadOpenAPIv3RequestData = RequestData<UploadOpenAPIv3Form>;
using UploadChatAttachmentRequestData = RequestData<UploadChatAttachmentForm>;

// `ID` identifies the stored asset; deployment forms refer to an asset through their own `AssetID`
// field.
struct Asset {
  std::string ID;
  std::string Kind;
  std::string Sha256;
  std::string ContentType;
  std::int64_t ContentLength = 0;
  // Both times are kept as text exactly as received; parse them before comparing or doing
  // arithmetic.
  std::string CreatedAt;
  std::string UpdatedAt;
};
VANTOREL_DECLARE(Asset);

struct AssetResult {
  // The type is written `assets::Asset` because the member has the same name; a bare `Asset
  // Asset;` would change the meaning of the name inside the struct and is rejected by compilers.
  assets::Asset Asset;
};
VANTOREL_DECLARE(AssetResult);
struct UploadImageResult : AssetResult {};
VANTOREL_DECLARE(UploadImageResult);
struct UploadFunctionsResult : AssetResult {};
VANTOREL_DECLARE(UploadFunctionsResult);
struct UploadOpenAPIv3Result : AssetResult {};
VANTOREL_DECLARE(UploadOpenAPIv3Result);

// Entries are pointers, so a loop over `Assets` has to test each one before reading it.
struct ListAssetsResult {
  std::vector<std::shared_ptr<Asset>> Assets;  // a null entry stays null
};
VANTOREL_DECLARE(ListAssetsResult);

// Has an `Asset` member like `AssetResult` but is no child of it, so helpers written for
// `AssetResult` do not accept it.
struct UploadChatAttachmentResult {
  assets::Asset Asset;
  std::string URL;
};
VANTOREL_DECLARE(UploadChatAttachmentResult);

struct CreateSignedChatAttachmentURLResult {
  std::string URL;
  // Text, not a time value, and returned beside the address so that a caller can tell how long the
  // link holds.
  std::string ExpiresAt;
};
VANTOREL_DECLARE(CreateSignedChatAttachmentURLResult);

// What a serve answer carries in its headers.
struct ServeResult {
  std::string ContentType;
  std::int64_t ContentLength = 0;
  std::string LastModified;
};
VANTOREL_DECLARE(ServeResult);
struct ServeWithOriginResult : ServeResult {
  // Absent means the answer carried no such value, which differs from one present but empty.
  std::optional<std::string> AccessControlAllowOrigin;
};
VANTOREL_DECLARE(ServeWithOriginResult);
struct ServeImageResult : ServeWithOriginResult {};
VANTOREL_DECLARE(ServeImageResult);
struct ServeChatAttachmentSignedResult : ServeWithOriginResult {};
VANTOREL_DECLARE(ServeChatAttachmentSignedResult);
struct ServeOpenAPIv3Result : ServeResult {};
VANTOREL_DECLARE(ServeOpenAPIv3Result);
struct ServeFunctionResult : ServeResult {};
VANTOREL_DECLARE(ServeFunctionResult);
struct ServeChatAttachmentResult : ServeResult {};
VANTOREL_DECLARE(ServeChatAttachmentResult);

// A serve operation's result and the answer's body stream, unread.
template <class R>
struct ResponseData {
  // Filled from the answer's headers, so it can be read before the first byte of `Body` is taken.
  R Result;
  std::shared_ptr<support::http::BodyReader> Body;
};
using ServeImageResponseData = ResponseData<ServeImageResult>;
using ServeOpenAPIv3ResponseData = ResponseData<ServeOpenAPIv3Result>;
using ServeFunctionResponseData = ResponseData<ServeFunctionResult>;
using ServeChatAttachmentResponseData = ResponseData<ServeChatAttachmentResult>;
using ServeChatAttachmentSignedResponseData = ResponseData<ServeChatAttachmentSignedResult>;

// The service client: one endpoint per operation, in the service's order.
struct Client {
  // Twelve endpoints, two of which have a typed method below. The other operations are reached by
  // using their endpoint member directly, with payload and result types matched by the caller.
  types::Endpoint ServeImageEndpoint;
  types::Endpoint UploadImageEndpoint;
  types::Endpoint UploadFunctionsEndpoint;
  types::Endpoint UploadOpenAPIv3Endpoint;
  types::Endpoint FetchOpenAPIv3FromURLEndpoint;
  types::Endpoint ServeOpenAPIv3Endpoint;
  types::Endpoint ServeFunctionEndpoint;
  types::Endpoint ListAssetsEndpoint;
  types::Endpoint UploadChatAttachmentEndpoint;
  types::Endpoint ServeChatAttachmentEndpoint;
  types::Endpoint CreateSignedChatAttachmentURLEndpoint;
  types::Endpoint ServeChatAttachmentSignedEndpoint;

  // Packs the form and the stream into the request data and runs the endpoint.
  support::Result<UploadFunctionsResult> UploadFunctions(const support::Context& ctx, UploadFunctionsForm form,
                                                         std::shared_ptr<support::http::BodyReader> body) const;
  // Const, since a call changes no member of the client; the stream it is given is still consumed.
  support::Result<UploadOpenAPIv3Result> UploadOpenAPIv3(const support::Context& ctx, UploadOpenAPIv3Form form,
                                                         std::shared_ptr<support::http::BodyReader> body) const;
};

}  // namespace tool_platform::server::gen::assets
