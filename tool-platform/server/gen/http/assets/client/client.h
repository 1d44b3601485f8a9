// The assets service's HTTP client: the twelve operations' descriptors and builders, the two
// JSON request bodies, the success bodies with their check lists (the asset record's among
// them), validators and result constructors, and the error families of every operation and
// kind.
//
// Thread-safety: a `Client` is read-only after `NewClient`; everything else is pure.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/reflect/reflect.h"
#include "tool-platform/server/gen/assets/assets.h"
#include "tool-platform/server/gen/errors/errors.h"
#include "tool-platform/server/gen/errors/rules.h"
#include "tool-platform/server/gen/http/runtime/runtime.h"

namespace tool_platform::server::gen::http::assets::client {

namespace svc = ::tool_platform::server::gen::assets;
namespace runtime = ::tool_platform::server::gen::http::runtime;
namespace errors = ::tool_platform::server::gen::errors;

// Turns assets replies into service results, and service forms into JSON request bodies, with
// nearly all of it fixed at compile time. A JSON reply is decoded into a record of optional
// fields, so an absent key survives decoding; the matching Validate function then walks a check
// list, and a body that passes goes on to its New...ResultOK conversion. The serve operations take
// another path: their results are built from header values. The operation list feeds both the
// client declaration and the error families, which keeps the two in step.
inline constexpr std::string_view kService = "assets";

// X(Op, method name, success status): the service's operations in order.
#define TOOL_PLATFORM_ASSETS_OPERATIONS(X, ...)                                                \
  X(__VA_ARGS__ __VA_OPT__(, ) ServeImage, "serveImage", 200)                                   \
  X(__VA_ARGS__ __VA_OPT__(, ) UploadImage, "uploadImage", 200)                                 \
  X(__VA_ARGS__ __VA_OPT__(, ) UploadFunctions, "uploadFunctions", 200)                         \
  X(__VA_ARGS__ __VA_OPT__(, ) UploadOpenAPIv3, "uploadOpenAPIv3", 200)                         \
  X(__VA_ARGS__ __VA_OPT__(, ) FetchOpenAPIv3FromURL, "fetchOpenAPIv3FromURL", 200)             \
  X(__VA_ARGS__ __VA_OPT__(, ) ServeOpenAPIv3, "serveOpenAPIv3", 200)                           \
  X(__VA_ARGS__ __VA_OPT__(, ) ServeFunction, "serveFunction", 200)                             \
  X(__VA_ARGS__ __VA_OPT__(, ) ListAssets, "listAssets", 200)                                   \
  X(__VA_ARGS__ __VA_OPT__(, ) UploadChatAttachment, "uploadChatAttachment", 200)               \
  X(__VA_ARGS__ __VA_OPT__(, ) ServeChatAttachment, "serveChatAttachment", 200)                 \
  X(__VA_ARGS__ __VA_OPT__(, ) CreateSignedChatAttachmentURL, "createSignedChatAttachmentURL", 200) \
  X(__VA_ARGS__ __VA_OPT__(, ) ServeChatAttachmentSigned, "serveChatAttachmentSigned", 200)

// Both macros read the same list, so an operation added there reaches the client and its error
// families together. In the list, `__VA_OPT__(, )` emits a comma only when extra arguments are
// forwarded, so a consumer may pass leading arguments or none.
TOOL_PLATFORM_HTTP_CLIENT(TOOL_PLATFORM_ASSETS_OPERATIONS);
TOOL_PLATFORM_ERROR_FAMILIES(TOOL_PLATFORM_ASSETS_OPERATIONS)

// ---- Request bodies ----

struct FetchOpenAPIv3FromURLRequestBody {
  std::string URL;
};
VANTOREL_DECLARE(FetchOpenAPIv3FromURLRequestBody);
// The form's ChatSessionsToken has no field here: it travels as a request header, not in the JSON.
struct CreateSignedChatAttachmentURLRequestBody {
  std::string ID;
  std::string ProjectID;
  // Unset leaves the key out: {"id":"i","project_id":"p"} without a value, and the same object
  // plus "ttl_seconds":600 with 600.
  std::optional<std::int64_t> TTLSeconds;
};
VANTOREL_DECLARE(CreateSignedChatAttachmentURLRequestBody);

// A reference to a template instance, not a wrapper. Convert takes the target type first and the
// source second, so requests name the body first and the result constructors below name the
// service result first.
inline constexpr auto& NewFetchOpenAPIv3FromURLRequestBody =
    runtime::Convert<FetchOpenAPIv3FromURLRequestBody, svc::FetchOpenAPIv3FromURLForm>;
inline constexpr auto& NewCreateSignedChatAttachmentURLRequestBody =
    runtime::Convert<CreateSignedChatAttachmentURLRequestBody, svc::CreateSignedChatAttachmentURLForm>;

// ---- Response bodies: every key optional ----

struct AssetResponseBody {
  // An empty optional stands for a key that was absent or null. A zero value still counts as
  // present, so a content_length of 0 passes the Required check.
  std::optional<std::string> ID;
  std::optional<std::string> Kind;
  std::optional<std::string> Sha256;
  std::optional<std::string> ContentType;
  std::optional<std::int64_t> ContentLength;
  // Timestamps stay text. The check list tests their format, but conversion hands them on as
  // received, so "2024-01-01T00:00:00.5Z" keeps its fraction.
  std::optional<std::string> CreatedAt;
  std::optional<std::string> UpdatedAt;
};
VANTOREL_DECLARE(AssetResponseBody);

// Shared shape of the four replies that hold just an asset. The derived types add no fields; they
// give each operation its own record type for validation and conversion while one check list
// serves them all.
struct AssetHolderResponseBody {
  std::optional<AssetResponseBody> Asset;
};
VANTOREL_DECLARE(AssetHolderResponseBody);
struct UploadImageResponseBody : AssetHolderResponseBody {};
VANTOREL_DECLARE(UploadImageResponseBody);
struct UploadFunctionsResponseBody : AssetHolderResponseBody {};
VANTOREL_DECLARE(UploadFunctionsResponseBody);
struct UploadOpenAPIv3ResponseBody : AssetHolderResponseBody {};
VANTOREL_DECLARE(UploadOpenAPIv3ResponseBody);
struct FetchOpenAPIv3FromURLResponseBody : AssetHolderResponseBody {};
VANTOREL_DECLARE(FetchOpenAPIv3FromURLResponseBody);

struct ListAssetsResponseBody {
  // Elements are pointers so that a null in the array is kept: [null, {...}] gives two entries,
  // the first a null pointer, and still passes validation. Test an entry before dereferencing it.
  std::optional<std::vector<std::shared_ptr<AssetResponseBody>>> Assets;
};
VANTOREL_DECLARE(ListAssetsResponseBody);

struct UploadChatAttachmentResponseBody {
  std::optional<AssetResponseBody> Asset;
  std::optional<std::string> URL;
};
VANTOREL_DECLARE(UploadChatAttachmentResponseBody);

struct CreateSignedChatAttachmentURLResponseBody {
  std::optional<std::string> URL;
  std::optional<std::string> ExpiresAt;
};
VANTOREL_DECLARE(CreateSignedChatAttachmentURLResponseBody);

// ---- Check lists, in the order of their findings ----

// Asset kinds, in the order the enumeration finding lists them.
inline constexpr std::string_view kAssetKinds[] = {"openapiv3", "image", "functions", "chat_attachment", "unknown"};

// Findings come out in this order: presence of all keys, then the kind, then the two dates. The
// later checks say nothing about an absent value, so a body without kind yields one finding rather
// than two, and {} yields exactly seven.
inline constexpr errors::Check kAssetChecks[] = {
    errors::Required("id"),         errors::Required("kind"),         errors::Required("sha256"),
    errors::Required("content_type"), errors::Required("content_length"), errors::Required("created_at"),
    errors::Required("updated_at"), errors::OneOf("kind", kAssetKinds), errors::DateTimeOf("created_at"),
    errors::DateTimeOf("updated_at")};
inline constexpr errors::Rules kAssetRules{kAssetChecks};
// With no asset, Required reports it and the nested rules stay silent, so {} gives one finding and
// not one for each asset key.
inline constexpr errors::Check kAssetHolderChecks[] = {errors::Required("asset"), errors::NestedIn("asset", kAssetRules)};
inline constexpr errors::Rules kAssetHolderRules{kAssetHolderChecks};
// A null list fails Required; null elements inside a present list are passed over by EachIn.
inline constexpr errors::Check kListAssetsChecks[] = {errors::Required("assets"), errors::EachIn("assets", kAssetRules)};
inline constexpr errors::Rules kListAssetsRules{kListAssetsChecks};
// Both presence checks come before the nested rules. A body lacking url whose asset lacks
// updated_at therefore reports url first, then updated_at.
inline constexpr errors::Check kUploadChatAttachmentChecks[] = {errors::Required("asset"), errors::Required("url"),
                                                                errors::NestedIn("asset", kAssetRules)};
inline constexpr errors::Rules kUploadChatAttachmentRules{kUploadChatAttachmentChecks};
// An expires_at of "soon" is present but not a date-time, so it gives one finding, from the last
// check.
inline constexpr errors::Check kCreateSignedChatAttachmentURLChecks[] = {
    errors::Required("url"), errors::Required("expires_at"), errors::DateTimeOf("expires_at")};
inline constexpr errors::Rules kCreateSignedChatAttachmentURLRules{kCreateSignedChatAttachmentURLChecks};

// The returned value tests false when the body passes; otherwise it carries all the findings, not
// just the first. The rules are a template argument, so they must remain namespace-scope
// constants.
inline constexpr auto& ValidateAssetResponseBody = runtime::ValidateWith<AssetResponseBody, kAssetRules>;
inline constexpr auto& ValidateUploadImageResponseBody = runtime::ValidateWith<UploadImageResponseBody, kAssetHolderRules>;
inline constexpr auto& ValidateUploadFunctionsResponseBody =
    runtime::ValidateWith<UploadFunctionsResponseBody, kAssetHolderRules>;
inline constexpr auto& ValidateUploadOpenAPIv3ResponseBody =
    runtime::ValidateWith<UploadOpenAPIv3ResponseBody, kAssetHolderRules>;
inline constexpr auto& ValidateFetchOpenAPIv3FromURLResponseBody =
    runtime::ValidateWith<FetchOpenAPIv3FromURLResponseBody, kAssetHolderRules>;
inline constexpr auto& ValidateListAssetsResponseBody = runtime::ValidateWith<ListAssetsResponseBody, kListAssetsRules>;
inline constexpr auto& ValidateUploadChatAttachmentResponseBody =
    runtime::ValidateWith<UploadChatAttachmentResponseBody, kUploadChatAttachmentRules>;
inline constexpr auto& ValidateCreateSignedChatAttachmentURLResponseBody =
    runtime::ValidateWith<CreateSignedChatAttachmentURLResponseBody, kCreateSignedChatAttachmentURLRules>;

// ---- Result constructors ----

inline constexpr auto& NewUploadImageResultOK = runtime::Convert<svc::UploadImageResult, UploadImageResponseBody>;
// Validate the body before converting it: the result holds Asset as a plain value and cannot show
// that the reply had none.
inline constexpr auto& NewUploadFunctionsResultOK = runtime::Convert<svc::UploadFunctionsResult, UploadFunctionsResponseBody>;
inline constexpr auto& NewUploadOpenAPIv3ResultOK = runtime::Convert<svc::UploadOpenAPIv3Result, UploadOpenAPIv3ResponseBody>;
// Fetching from a URL ends in the same result type as a direct upload, though the reply bodies are
// separate types; hence both operations in the name.
inline constexpr auto& NewFetchOpenAPIv3FromURLUploadOpenAPIv3ResultOK =
    runtime::Convert<svc::UploadOpenAPIv3Result, FetchOpenAPIv3FromURLResponseBody>;
inline constexpr auto& NewListAssetsResultOK = runtime::Convert<svc::ListAssetsResult, ListAssetsResponseBody>;
inline constexpr auto& NewUploadChatAttachmentResultOK =
    runtime::Convert<svc::UploadChatAttachmentResult, UploadChatAttachmentResponseBody>;
inline constexpr auto& NewCreateSignedChatAttachmentURLResultOK =
    runtime::Convert<svc::CreateSignedChatAttachmentURLResult, CreateSignedChatAttachmentURLResponseBody>;

// The serve results from their header values, stored unchanged.
template <class R>
R NewServeResult(std::string contentType, std::int64_t contentLength, std::string lastModified) {
  // R needs these three members and a default constructor; whatever else it holds keeps its
  // default.
  R r;
  r.ContentType = std::move(contentType);
  r.ContentLength = contentLength;
  r.LastModified = std::move(lastModified);
  return r;
}
// For results that also carry the allowed origin. A nullopt is stored as such, so a reply without
// that header stays distinct from one with a value.
template <class R>
R NewServeResultWithOrigin(std::string contentType, std::int64_t contentLength, std::string lastModified,
                           std::optional<std::string> allowOrigin) {
  R r = NewServeResult<R>(std::move(contentType), contentLength, std::move(lastModified));
  r.AccessControlAllowOrigin = std::move(allowOrigin);
  return r;
}
// Images and signed chat attachments use the variant with an origin; the other three serve results
// have no such argument.
inline constexpr auto& NewServeImageResultOK = NewServeResultWithOrigin<svc::ServeImageResult>;
inline constexpr auto& NewServeChatAttachmentSignedResultOK = NewServeResultWithOrigin<svc::ServeChatAttachmentSignedResult>;
inline constexpr auto& NewServeOpenAPIv3ResultOK = NewServeResult<svc::ServeOpenAPIv3Result>;
inline constexpr auto& NewServeFunctionResultOK = NewServeResult<svc::ServeFunctionResult>;
inline constexpr auto& NewServeChatAttachmentResultOK = NewServeResult<svc::ServeChatAttachmentResult>;

}  // namespace tool_platform::server::gen::http::assets::client
