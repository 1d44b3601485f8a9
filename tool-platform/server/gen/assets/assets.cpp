/*
 * Ties the asset records to their names and field lists, and sends the two typed uploads through
 * the shared endpoint call. Each record entry repeats the field or base structure of its struct,
 * so a struct and its entry have to change together. An upload starts with a form and a stream,
 * which are packed into one request-data value and handed to the matching endpoint. The answer
 * comes back as a typed result or as an error. Nothing is kept between calls: the client methods
 * are const and work on their arguments and the endpoint members.
 */
#include "tool-platform/server/gen/assets/assets.h"

namespace tool_platform::server::gen::assets {

VANTOREL_RECORD(ServeImageForm, "assets.ServeImageForm", VANTOREL_FIELD(ID, ""));
// The fields common to the image, functions and OpenAPI uploads are listed once here. The three
// entries that follow refer to this one as their base, so a field added to it needs no copy in
// them.
VANTOREL_RECORD(UploadForm, "assets.UploadForm", VANTOREL_FIELD(ApikeyToken, ""), VANTOREL_FIELD(SessionToken, ""),
                VANTOREL_FIELD(ProjectSlugInput, ""), VANTOREL_FIELD(ContentType, ""), VANTOREL_FIELD(ContentLength, ""));
VANTOREL_RECORD(UploadImageForm, "assets.UploadImageForm", VANTOREL_BASE(UploadForm, ""));
VANTOREL_RECORD(UploadFunctionsForm, "assets.UploadFunctionsForm", VANTOREL_BASE(UploadForm, ""));
VANTOREL_RECORD(UploadOpenAPIv3Form, "assets.UploadOpenAPIv3Form", VANTOREL_BASE(UploadForm, ""));
VANTOREL_RECORD(FetchOpenAPIv3FromURLForm, "assets.FetchOpenAPIv3FromURLForm", VANTOREL_FIELD(ApikeyToken, ""),
                VANTOREL_FIELD(SessionToken, ""), VANTOREL_FIELD(ProjectSlugInput, ""), VANTOREL_FIELD(URL, ""));
// Serving by project takes `ProjectID` next to the asset's `ID`, where the upload and list records
// use `ProjectSlugInput`. The two are separate fields and are not interchangeable.
VANTOREL_RECORD(ServeForm, "assets.ServeForm", VANTOREL_FIELD(ApikeyToken, ""), VANTOREL_FIELD(SessionToken, ""),
                VANTOREL_FIELD(ID, ""), VANTOREL_FIELD(ProjectID, ""));
VANTOREL_RECORD(ServeOpenAPIv3Form, "assets.ServeOpenAPIv3Form", VANTOREL_BASE(ServeForm, ""));
VANTOREL_RECORD(ServeFunctionForm, "assets.ServeFunctionForm", VANTOREL_BASE(ServeForm, ""));
VANTOREL_RECORD(ListAssetsPayload, "assets.ListAssetsPayload", VANTOREL_FIELD(SessionToken, ""),
                VANTOREL_FIELD(ProjectSlugInput, ""), VANTOREL_FIELD(ApikeyToken, ""));
// Listed in full because the struct does not derive from `UploadForm`; a change to the common
// upload fields has to be repeated here by hand.
VANTOREL_RECORD(UploadChatAttachmentForm, "assets.UploadChatAttachmentForm", VANTOREL_FIELD(ApikeyToken, ""),
                VANTOREL_FIELD(SessionToken, ""), VANTOREL_FIELD(ProjectSlugInput, ""), VANTOREL_FIELD(ChatSessionsToken, ""),
                VANTOREL_FIELD(ContentType, ""), VANTOREL_FIELD(ContentLength, ""));
VANTOREL_RECORD(ServeChatAttachmentForm, "assets.ServeChatAttachmentForm", VANTOREL_FIELD(ApikeyToken, ""),
                VANTOREL_FIELD(SessionToken, ""), VANTOREL_FIELD(ChatSessionsToken, ""), VANTOREL_FIELD(ID, ""),
                VANTOREL_FIELD(ProjectID, ""));
VANTOREL_RECORD(CreateSignedChatAttachmentURLForm, "assets.CreateSignedChatAttachmentURLForm",
                VANTOREL_FIELD(ApikeyToken, ""), VANTOREL_FIELD(SessionToken, ""), VANTOREL_FIELD(ProjectSlugInput, ""),
                VANTOREL_FIELD(ChatSessionsToken, ""), VANTOREL_FIELD(ID, ""), VANTOREL_FIELD(ProjectID, ""),
                VANTOREL_FIELD(TTLSeconds, ""));
VANTOREL_RECORD(ServeChatAttachmentSignedForm, "assets.ServeChatAttachmentSignedForm", VANTOREL_FIELD(Token, ""));
VANTOREL_RECORD(Asset, "assets.Asset", VANTOREL_FIELD(ID, ""), VANTOREL_FIELD(Kind, ""), VANTOREL_FIELD(Sha256, ""),
                VANTOREL_FIELD(ContentType, ""), VANTOREL_FIELD(ContentLength, ""), VANTOREL_FIELD(CreatedAt, ""),
                VANTOREL_FIELD(UpdatedAt, ""));
// The asset sits one level down, under the field `Asset`, and is not flattened into the result.
// The three upload results below inherit that nesting.
VANTOREL_RECORD(AssetResult, "assets.AssetResult", VANTOREL_FIELD(Asset, ""));
VANTOREL_RECORD(UploadImageResult, "assets.UploadImageResult", VANTOREL_BASE(AssetResult, ""));
VANTOREL_RECORD(UploadFunctionsResult, "assets.UploadFunctionsResult", VANTOREL_BASE(AssetResult, ""));
VANTOREL_RECORD(UploadOpenAPIv3Result, "assets.UploadOpenAPIv3Result", VANTOREL_BASE(AssetResult, ""));
VANTOREL_RECORD(ListAssetsResult, "assets.ListAssetsResult", VANTOREL_FIELD(Assets, ""));
VANTOREL_RECORD(UploadChatAttachmentResult, "assets.UploadChatAttachmentResult", VANTOREL_FIELD(Asset, ""),
                VANTOREL_FIELD(URL, ""));
VANTOREL_RECORD(CreateSignedChatAttachmentURLResult, "assets.CreateSignedChatAttachmentURLResult", VANTOREL_FIELD(URL, ""),
                VANTOREL_FIELD(ExpiresAt, ""));
VANTOREL_RECORD(ServeResult, "assets.ServeResult", VANTOREL_FIELD(ContentType, ""), VANTOREL_FIELD(ContentLength, ""),
                VANTOREL_FIELD(LastModified, ""));
// Adds the origin field on top of the serve fields, giving a chain of two bases for the image and
// signed-attachment results. The three plain serve results further down stop at `ServeResult` and
// have no origin field.
VANTOREL_RECORD(ServeWithOriginResult, "assets.ServeWithOriginResult", VANTOREL_BASE(ServeResult, ""),
                VANTOREL_FIELD(AccessControlAllowOrigin, ""));
VANTOREL_RECORD(ServeImageResult, "assets.ServeImageResult", VANTOREL_BASE(ServeWithOriginResult, ""));
VANTOREL_RECORD(ServeChatAttachmentSignedResult, "assets.ServeChatAttachmentSignedResult",
                VANTOREL_BASE(ServeWithOriginResult, ""));
VANTOREL_RECORD(ServeOpenAPIv3Result, "assets.ServeOpenAPIv3Result", VANTOREL_BASE(ServeResult, ""));
VANTOREL_RECORD(ServeFunctionResult, "assets.ServeFunctionResult", VANTOREL_BASE(ServeResult, ""));
VANTOREL_RECORD(ServeChatAttachmentResult, "assets.ServeChatAttachmentResult", VANTOREL_BASE(ServeResult, ""));

// Form and stream are taken by value, so a caller may move them in or keep its own copies. The
// stream is a shared pointer: a copy kept by the caller still refers to the same reader and the
// same read position.
support::Result<UploadFunctionsResult> Client::UploadFunctions(const support::Context& ctx, UploadFunctionsForm form,
                                                               std::shared_ptr<support::http::BodyReader> body) const {
  // An endpoint receives a single payload value, hence the wrapping of form and stream. The type
  // packed here has to be the one the endpoint's sender expects, so endpoint, request data and
  // result type change as a set.
  return types::CallEndpoint<UploadFunctionsResult>(UploadFunctionsEndpoint, ctx,
                                                    UploadFunctionsRequestData{std::move(form), std::move(body)});
}

// Same path as `UploadFunctions` with the OpenAPI types. The two forms have identical fields but
// are distinct types, so passing one to the other method does not compile.
support::Result<UploadOpenAPIv3Result> Client::UploadOpenAPIv3(const support::Context& ctx, UploadOpenAPIv3Form form,
                                                               std::shared_ptr<support::http::BodyReader> body) const {
  return types::CallEndpoint<UploadOpenAPIv3Result>(UploadOpenAPIv3Endpoint, ctx,
                                                    UploadOpenAPIv3RequestData{std::move(form), std::move(body)});
}

}  // namespace tool_platform::server::gen::assets
