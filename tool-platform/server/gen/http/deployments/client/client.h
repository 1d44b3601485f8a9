// The deployments service's HTTP client: the eight operations' descriptors and builders, the
// JSON request bodies, the success bodies with their check lists, validators and result
// constructors, and the error families of every operation and kind.
//
//   auto c = NewClient("https", "api.example", doer, runtime::JSONEncoderMaker(), runtime::JSONDecoderMaker(), true);
//   auto req = c.BuildGetDeploymentRequest(&ctx, deployments::GetDeploymentPayload{...});
//   auto res = runtime::DecodeResponse(kGetDeploymentOperation, response, c.Decoder());
//
// Thread-safety: a `Client` is read-only after `NewClient`; everything else is pure.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/reflect/reflect.h"
#include "tool-platform/server/gen/deployments/deployments.h"
#include "tool-platform/server/gen/errors/errors.h"
#include "tool-platform/server/gen/errors/rules.h"
#include "tool-platform/server/gen/http/runtime/runtime.h"
#include "tool-platform/server/gen/types/types.h"

namespace tool_platform::server::gen::http::deployments::client {

namespace svc = ::tool_platform::server::gen::deployments;
namespace types = ::tool_platform::server::gen::types;
namespace runtime = ::tool_platform::server::gen::http::runtime;
namespace errors = ::tool_platform::server::gen::errors;

inline constexpr std::string_view kService = "deployments";

// X(Op, method name, success status): the service's operations in order.
#define TOOL_PLATFORM_DEPLOYMENTS_OPERATIONS(X, ...)                           \
  X(__VA_ARGS__ __VA_OPT__(, ) GetDeployment, "getDeployment", 200)             \
  X(__VA_ARGS__ __VA_OPT__(, ) GetLatestDeployment, "getLatestDeployment", 200) \
  X(__VA_ARGS__ __VA_OPT__(, ) GetActiveDeployment, "getActiveDeployment", 200) \
  X(__VA_ARGS__ __VA_OPT__(, ) CreateDeployment, "createDeployment", 200)       \
  X(__VA_ARGS__ __VA_OPT__(, ) Evolve, "evolve", 200)                           \
  X(__VA_ARGS__ __VA_OPT__(, ) Redeploy, "redeploy", 200)                       \
  X(__VA_ARGS__ __VA_OPT__(, ) ListDeployments, "listDeployments", 200)         \
  X(__VA_ARGS__ __VA_OPT__(, ) GetDeploymentLogs, "getDeploymentLogs", 200)

// Both expansions read the operation list above, so one row gives an operation its descriptor, its
// builder and its error families. The __VA_ARGS__ __VA_OPT__(, ) at the head of a row lets a
// caller put its own arguments before the row's, and leaves no stray comma when there are none.
TOOL_PLATFORM_HTTP_CLIENT(TOOL_PLATFORM_DEPLOYMENTS_OPERATIONS);
TOOL_PLATFORM_ERROR_FAMILIES(TOOL_PLATFORM_DEPLOYMENTS_OPERATIONS)

// ---- Request bodies ----

struct AddOpenAPIv3DeploymentAssetFormRequestBody {
  std::string AssetID;
  std::string Name;
  std::string Slug;
};
// An entry is encoded as given. An empty Name is written as "name":"" and a slug such as "Not A
// Slug" goes out unchanged, because the slug rule is applied to response bodies and not to these.
VANTOREL_DECLARE(AddOpenAPIv3DeploymentAssetFormRequestBody);
struct AddFunctionsFormRequestBody {
  std::string AssetID;
  std::string Name;
  std::string Slug;
  std::string Runtime;
};
VANTOREL_DECLARE(AddFunctionsFormRequestBody);
// Version is the one optional key here: when unset it is left out, so a form holding just the name
// "pkg" becomes {"name":"pkg"}.
struct AddDeploymentPackageFormRequestBody {
  std::string Name;
  std::optional<std::string> Version;
};
VANTOREL_DECLARE(AddDeploymentPackageFormRequestBody);
struct AddExternalMCPFormRequestBody {
  std::string RegistryID;
  std::string Name;
  std::string Slug;
  std::string RegistryServerSpecifier;
};
VANTOREL_DECLARE(AddExternalMCPFormRequestBody);
// Same keys as the base, under a type of its own because the evolve payload has its own package
// form, svc::AddPackageForm, to convert from.
struct AddPackageFormRequestBody : AddDeploymentPackageFormRequestBody {};
VANTOREL_DECLARE(AddPackageFormRequestBody);

// An absent list and a present but empty one in the payload therefore encode alike: the key is
// missing in both cases. Entries are pointers so that a null one keeps its index, as in
// [null,{...}].
template <class T>
using Entries = std::vector<std::shared_ptr<T>>;  // written only when it has an entry; null entries as null

// Holds what travels in the JSON. The payload's access tokens and idempotency key have no field
// here because they go out as headers; a payload with just those set encodes as {}. Optional
// fields are tested for presence and not for content, so a NonBlocking of false and a GithubRepo
// of "" are both written.
struct CreateDeploymentRequestBody {
  std::optional<bool> NonBlocking;
  std::optional<std::string> GithubRepo;
  std::optional<std::string> GithubPr;
  std::optional<std::string> GithubSha;
  std::optional<std::string> ExternalID;
  std::optional<std::string> ExternalURL;
  Entries<AddOpenAPIv3DeploymentAssetFormRequestBody> Openapiv3Assets;
  Entries<AddFunctionsFormRequestBody> Functions;
  Entries<AddDeploymentPackageFormRequestBody> Packages;
  Entries<AddExternalMCPFormRequestBody> ExternalMcps;
};
VANTOREL_DECLARE(CreateDeploymentRequestBody);

// The upsert lists carry whole entries and the exclude lists carry plain strings. Lists of both
// kinds are left out when empty, so a payload with just DeploymentID "d" becomes
// {"deployment_id":"d"}.
struct EvolveRequestBody {
  std::optional<std::string> DeploymentID;
  std::optional<bool> NonBlocking;
  Entries<AddOpenAPIv3DeploymentAssetFormRequestBody> UpsertOpenapiv3Assets;
  Entries<AddPackageFormRequestBody> UpsertPackages;
  Entries<AddFunctionsFormRequestBody> UpsertFunctions;
  Entries<AddExternalMCPFormRequestBody> UpsertExternalMcps;
  std::vector<std::string> ExcludeOpenapiv3Assets;
  std::vector<std::string> ExcludePackages;
  std::vector<std::string> ExcludeFunctions;
  std::vector<std::string> ExcludeExternalMcps;
};
VANTOREL_DECLARE(EvolveRequestBody);

// The deployment's ID is the single body key; the payload's other fields must not show up in the
// JSON.
struct RedeployRequestBody {
  std::string DeploymentID;
};
VANTOREL_DECLARE(RedeployRequestBody);

// Each name below is a reference bound to one runtime::Convert specialization, so there is no
// hand-written copying to keep in step. The destination type comes first and the source second:
// request bodies are built from svc payloads, while the result constructors further down go the
// other way.
inline constexpr auto& NewCreateDeploymentRequestBody = runtime::Convert<CreateDeploymentRequestBody, svc::CreateDeploymentPayload>;
inline constexpr auto& NewEvolveRequestBody = runtime::Convert<EvolveRequestBody, svc::EvolvePayload>;
inline constexpr auto& NewRedeployRequestBody = runtime::Convert<RedeployRequestBody, svc::RedeployPayload>;
// The marshal names convert a single list entry. They allow one form to be turned into its JSON
// shape without building the whole request around it.
inline constexpr auto& marshalDeploymentsAddOpenAPIv3DeploymentAssetFormToAddOpenAPIv3DeploymentAssetFormRequestBody =
    runtime::Convert<AddOpenAPIv3DeploymentAssetFormRequestBody, svc::AddOpenAPIv3DeploymentAssetForm>;
inline constexpr auto& marshalDeploymentsAddFunctionsFormToAddFunctionsFormRequestBody =
    runtime::Convert<AddFunctionsFormRequestBody, svc::AddFunctionsForm>;
inline constexpr auto& marshalDeploymentsAddDeploymentPackageFormToAddDeploymentPackageFormRequestBody =
    runtime::Convert<AddDeploymentPackageFormRequestBody, svc::AddDeploymentPackageForm>;
inline constexpr auto& marshalDeploymentsAddExternalMCPFormToAddExternalMCPFormRequestBody =
    runtime::Convert<AddExternalMCPFormRequestBody, svc::AddExternalMCPForm>;
inline constexpr auto& marshalDeploymentsAddPackageFormToAddPackageFormRequestBody =
    runtime::Convert<AddPackageFormRequestBody, svc::AddPackageForm>;

// ---- Response bodies: every key optional ----

template <class T>
using BodyList = std::optional<std::vector<std::shared_ptr<T>>>;

// Optional fields let decoding accept a body with keys missing and leave it to the check lists to
// report them. Presence is what counts: an empty string is a present value and satisfies Required.
struct OpenAPIv3DeploymentAssetResponseBody {
  std::optional<std::string> ID;
  std::optional<std::string> AssetID;
  std::optional<std::string> Name;
  std::optional<std::string> Slug;
};
VANTOREL_DECLARE(OpenAPIv3DeploymentAssetResponseBody);
// The order of these fields matters to code that fills the struct by position, as the slug test
// does with {"i", "a", "n", slug, "node"}. Moving one would still compile, since all five have the
// same type.
struct DeploymentFunctionsResponseBody {
  std::optional<std::string> ID;
  std::optional<std::string> AssetID;
  std::optional<std::string> Name;
  std::optional<std::string> Slug;
  std::optional<std::string> Runtime;
};
VANTOREL_DECLARE(DeploymentFunctionsResponseBody);
// Version is required in a response, although the request form may leave it out.
struct DeploymentPackageResponseBody {
  std::optional<std::string> ID;
  std::optional<std::string> Name;
  std::optional<std::string> Version;
};
VANTOREL_DECLARE(DeploymentPackageResponseBody);
struct DeploymentExternalMCPResponseBody {
  std::optional<std::string> ID;
  std::optional<std::string> RegistryID;
  std::optional<std::string> Name;
  std::optional<std::string> Slug;
  std::optional<std::string> RegistryServerSpecifier;
};
VANTOREL_DECLARE(DeploymentExternalMCPResponseBody);

// A decoded deployment before its checks. IdempotencyKey, the Github and External fields,
// ClonedFrom, FunctionsAssets and ExternalMcps have no Required check, so a caller must expect
// them to be absent even in a body that passed. The order of findings comes from kDeploymentChecks
// and not from the order of these fields.
struct DeploymentResponseBody {
  std::optional<std::string> ID;
  std::optional<std::string> OrganizationID;
  std::optional<std::string> ProjectID;
  std::optional<std::string> UserID;
  std::optional<std::string> CreatedAt;
  std::optional<std::string> Status;
  std::optional<std::string> IdempotencyKey;
  std::optional<std::string> GithubRepo;
  std::optional<std::string> GithubPr;
  std::optional<std::string> GithubSha;
  std::optional<std::string> ExternalID;
  std::optional<std::string> ExternalURL;
  std::optional<std::string> ClonedFrom;
  std::optional<std::int64_t> Openapiv3ToolCount;
  // An optional vector keeps "key absent" apart from "empty list". For this key the difference
  // decides the outcome: [] passes, while a missing key is a finding.
  BodyList<OpenAPIv3DeploymentAssetResponseBody> Openapiv3Assets;
  std::optional<std::int64_t> FunctionsToolCount;
  BodyList<DeploymentFunctionsResponseBody> FunctionsAssets;
  BodyList<DeploymentPackageResponseBody> Packages;
  BodyList<DeploymentExternalMCPResponseBody> ExternalMcps;
};
VANTOREL_DECLARE(DeploymentResponseBody);
// The deployment's keys sit at the top level of this body. The latest, active, create, evolve and
// redeploy bodies nest the same keys under "deployment", which is why this one uses
// kDeploymentRules directly.
struct GetDeploymentResponseBody : DeploymentResponseBody {};
VANTOREL_DECLARE(GetDeploymentResponseBody);

// Carries counts in place of the asset lists. A count of 0 is a present value and passes; a
// missing count is a finding.
struct DeploymentSummaryResponseBody {
  std::optional<std::string> ID;
  std::optional<std::string> UserID;
  std::optional<std::string> Status;
  std::optional<std::string> CreatedAt;
  std::optional<std::int64_t> Openapiv3AssetCount;
  std::optional<std::int64_t> Openapiv3ToolCount;
  std::optional<std::int64_t> FunctionsAssetCount;
  std::optional<std::int64_t> FunctionsToolCount;
};
VANTOREL_DECLARE(DeploymentSummaryResponseBody);
// AttachmentID and AttachmentType have no check, so an event without an attachment is valid and
// both stay absent in the result.
struct DeploymentLogEventResponseBody {
  std::optional<std::string> ID;
  std::optional<std::string> AttachmentID;
  std::optional<std::string> AttachmentType;
  std::optional<std::string> CreatedAt;
  std::optional<std::string> Event;
  std::optional<std::string> Message;
};
VANTOREL_DECLARE(DeploymentLogEventResponseBody);

// A missing "deployment" key and an explicit null both decode to an empty optional, and both are
// valid answers. Callers have to test Deployment before they use it.
struct WrappedDeploymentResponseBody {
  std::optional<DeploymentResponseBody> Deployment;
};
VANTOREL_DECLARE(WrappedDeploymentResponseBody);
// The five wrapped bodies have the same shape but are distinct types, which ties each validator
// and result constructor to the body of its own operation.
struct GetLatestDeploymentResponseBody : WrappedDeploymentResponseBody {};
VANTOREL_DECLARE(GetLatestDeploymentResponseBody);
struct GetActiveDeploymentResponseBody : WrappedDeploymentResponseBody {};
VANTOREL_DECLARE(GetActiveDeploymentResponseBody);
struct CreateDeploymentResponseBody : WrappedDeploymentResponseBody {};
VANTOREL_DECLARE(CreateDeploymentResponseBody);
struct EvolveResponseBody : WrappedDeploymentResponseBody {};
VANTOREL_DECLARE(EvolveResponseBody);
struct RedeployResponseBody : WrappedDeploymentResponseBody {};
VANTOREL_DECLARE(RedeployResponseBody);

// Items is required and NextCursor is not, so a page without a cursor passes.
struct ListDeploymentsResponseBody {
  std::optional<std::string> NextCursor;
  BodyList<DeploymentSummaryResponseBody> Items;
};
VANTOREL_DECLARE(ListDeploymentsResponseBody);
// Status belongs to the response as a whole and is required beside Events; the single events carry
// no status.
struct GetDeploymentLogsResponseBody {
  std::optional<std::string> NextCursor;
  std::optional<std::string> Status;
  BodyList<DeploymentLogEventResponseBody> Events;
};
VANTOREL_DECLARE(GetDeploymentLogsResponseBody);

// ---- Check lists, in the order of their findings ----

inline constexpr errors::Check kOpenAPIv3DeploymentAssetChecks[] = {
    errors::Required("id"), errors::Required("asset_id"), errors::Required("name"), errors::Required("slug"),
    errors::SlugOf("slug")};
// Entry rules are declared before the deployment rules because EachIn and NestedIn name them
// inside constant initializers, where a later declaration could not be seen.
inline constexpr errors::Rules kOpenAPIv3DeploymentAssetRules{kOpenAPIv3DeploymentAssetChecks};
// SlugOf can add two findings for one value, the pattern first and then the length. The pattern
// admits up to 128 characters but the length limit is 40: 41 letters "a" break just the length,
// "Has.Dot" just the pattern, and "A" followed by 40 letters "a" breaks both.
inline constexpr errors::Check kDeploymentFunctionsChecks[] = {
    errors::Required("id"),   errors::Required("asset_id"), errors::Required("name"),
    errors::Required("slug"), errors::Required("runtime"),  errors::SlugOf("slug")};
inline constexpr errors::Rules kDeploymentFunctionsRules{kDeploymentFunctionsChecks};
inline constexpr errors::Check kDeploymentPackageChecks[] = {errors::Required("id"), errors::Required("name"),
                                                             errors::Required("version")};
inline constexpr errors::Rules kDeploymentPackageRules{kDeploymentPackageChecks};
inline constexpr errors::Check kDeploymentExternalMCPChecks[] = {
    errors::Required("id"),   errors::Required("registry_id"),               errors::Required("name"),
    errors::Required("slug"), errors::Required("registry_server_specifier"), errors::SlugOf("slug")};
inline constexpr errors::Rules kDeploymentExternalMCPRules{kDeploymentExternalMCPChecks};
// The order is visible to callers, since findings are reported in it. The ten Required checks come
// first, then the format of created_at, then the entries of the lists. Checks after the Required
// ones stay silent on an absent key: {} gives exactly ten findings, with no extra one for the
// date. That is also how functions_assets and external_mcps are optional here while their entries
// are still checked when the list is there. Null entries give no finding.
inline constexpr errors::Check kDeploymentChecks[] = {
    errors::Required("id"),
    errors::Required("created_at"),
    errors::Required("organization_id"),
    errors::Required("project_id"),
    errors::Required("user_id"),
    errors::Required("openapiv3_assets"),
    errors::Required("status"),
    errors::Required("packages"),
    errors::Required("openapiv3_tool_count"),
    errors::Required("functions_tool_count"),
    errors::DateTimeOf("created_at"),
    errors::EachIn("openapiv3_assets", kOpenAPIv3DeploymentAssetRules),
    errors::EachIn("functions_assets", kDeploymentFunctionsRules),
    errors::EachIn("packages", kDeploymentPackageRules),
    errors::EachIn("external_mcps", kDeploymentExternalMCPRules)};
inline constexpr errors::Rules kDeploymentRules{kDeploymentChecks};
// Here created_at must be a full date-time: "2024-05-01" is a finding and "2024-05-01T00:00:00Z"
// is not.
inline constexpr errors::Check kDeploymentSummaryChecks[] = {
    errors::Required("id"),
    errors::Required("created_at"),
    errors::Required("user_id"),
    errors::Required("status"),
    errors::Required("openapiv3_asset_count"),
    errors::Required("openapiv3_tool_count"),
    errors::Required("functions_asset_count"),
    errors::Required("functions_tool_count"),
    errors::DateTimeOf("created_at")};
inline constexpr errors::Rules kDeploymentSummaryRules{kDeploymentSummaryChecks};
// Unlike the deployment and the summary, a log event's created_at is checked for presence alone,
// so a bare date such as "2024-05-01" passes.
inline constexpr errors::Check kDeploymentLogEventChecks[] = {errors::Required("id"), errors::Required("created_at"),
                                                              errors::Required("event"), errors::Required("message")};
inline constexpr errors::Rules kDeploymentLogEventRules{kDeploymentLogEventChecks};
// There is no Required("deployment") beside the nested check, and that is what lets {} and
// {"deployment":null} pass. Once a deployment is present it gets the full list:
// {"deployment":{"id":"x"}} gives nine findings, the ten required keys less the id.
inline constexpr errors::Check kWrappedDeploymentChecks[] = {errors::NestedIn("deployment", kDeploymentRules)};
inline constexpr errors::Rules kWrappedDeploymentRules{kWrappedDeploymentChecks};
// The list itself is checked before its entries. A null among the items is passed over, and the
// entries after or before it are still checked.
inline constexpr errors::Check kListDeploymentsChecks[] = {errors::Required("items"),
                                                           errors::EachIn("items", kDeploymentSummaryRules)};
inline constexpr errors::Rules kListDeploymentsRules{kListDeploymentsChecks};
inline constexpr errors::Check kGetDeploymentLogsChecks[] = {errors::Required("events"), errors::Required("status"),
                                                             errors::EachIn("events", kDeploymentLogEventRules)};
inline constexpr errors::Rules kGetDeploymentLogsRules{kGetDeploymentLogsChecks};

// ---- Validators and result constructors ----

inline constexpr auto& ValidateGetDeploymentResponseBody = runtime::ValidateWith<GetDeploymentResponseBody, kDeploymentRules>;
// Five validators share kWrappedDeploymentRules and differ just in the body type. Each returns an
// error that tests false when there is no finding, and otherwise gathers the findings in check
// order instead of stopping at the first.
inline constexpr auto& ValidateGetLatestDeploymentResponseBody =
    runtime::ValidateWith<GetLatestDeploymentResponseBody, kWrappedDeploymentRules>;
inline constexpr auto& ValidateGetActiveDeploymentResponseBody =
    runtime::ValidateWith<GetActiveDeploymentResponseBody, kWrappedDeploymentRules>;
inline constexpr auto& ValidateCreateDeploymentResponseBody =
    runtime::ValidateWith<CreateDeploymentResponseBody, kWrappedDeploymentRules>;
inline constexpr auto& ValidateEvolveResponseBody = runtime::ValidateWith<EvolveResponseBody, kWrappedDeploymentRules>;
inline constexpr auto& ValidateRedeployResponseBody = runtime::ValidateWith<RedeployResponseBody, kWrappedDeploymentRules>;
inline constexpr auto& ValidateListDeploymentsResponseBody =
    runtime::ValidateWith<ListDeploymentsResponseBody, kListDeploymentsRules>;
inline constexpr auto& ValidateGetDeploymentLogsResponseBody =
    runtime::ValidateWith<GetDeploymentLogsResponseBody, kGetDeploymentLogsRules>;
// From here on the validators take the nested bodies on their own. The path in a message then
// starts at that body, so a bad slug in a functions entry reads "body.slug must match the regexp
// ...".
inline constexpr auto& ValidateDeploymentResponseBody = runtime::ValidateWith<DeploymentResponseBody, kDeploymentRules>;
inline constexpr auto& ValidateOpenAPIv3DeploymentAssetResponseBody =
    runtime::ValidateWith<OpenAPIv3DeploymentAssetResponseBody, kOpenAPIv3DeploymentAssetRules>;
inline constexpr auto& ValidateDeploymentFunctionsResponseBody =
    runtime::ValidateWith<DeploymentFunctionsResponseBody, kDeploymentFunctionsRules>;
inline constexpr auto& ValidateDeploymentPackageResponseBody =
    runtime::ValidateWith<DeploymentPackageResponseBody, kDeploymentPackageRules>;
inline constexpr auto& ValidateDeploymentExternalMCPResponseBody =
    runtime::ValidateWith<DeploymentExternalMCPResponseBody, kDeploymentExternalMCPRules>;
inline constexpr auto& ValidateDeploymentSummaryResponseBody =
    runtime::ValidateWith<DeploymentSummaryResponseBody, kDeploymentSummaryRules>;
inline constexpr auto& ValidateDeploymentLogEventResponseBody =
    runtime::ValidateWith<DeploymentLogEventResponseBody, kDeploymentLogEventRules>;

// Run the matching validator before one of these. Results hold required keys as plain values, such
// as Status and Openapiv3Assets, which cannot show that a key was missing. Optional ones such as
// FunctionsAssets and GithubPr stay optional, and an empty list there remains present and empty.
inline constexpr auto& NewGetDeploymentResultOK = runtime::Convert<svc::GetDeploymentResult, GetDeploymentResponseBody>;
inline constexpr auto& NewGetLatestDeploymentResultOK =
    runtime::Convert<svc::GetLatestDeploymentResult, GetLatestDeploymentResponseBody>;
inline constexpr auto& NewGetActiveDeploymentResultOK =
    runtime::Convert<svc::GetActiveDeploymentResult, GetActiveDeploymentResponseBody>;
inline constexpr auto& NewCreateDeploymentResultOK =
    runtime::Convert<svc::CreateDeploymentResult, CreateDeploymentResponseBody>;
inline constexpr auto& NewEvolveResultOK = runtime::Convert<svc::EvolveResult, EvolveResponseBody>;
inline constexpr auto& NewRedeployResultOK = runtime::Convert<svc::RedeployResult, RedeployResponseBody>;
// The service's result type is ListDeploymentResult, in the singular, while the operation and the
// body use the plural.
inline constexpr auto& NewListDeploymentsListDeploymentResultOK =
    runtime::Convert<svc::ListDeploymentResult, ListDeploymentsResponseBody>;
inline constexpr auto& NewGetDeploymentLogsResultOK =
    runtime::Convert<svc::GetDeploymentLogsResult, GetDeploymentLogsResponseBody>;
// The unmarshal names convert nested bodies singly. Within a list, a null entry remains null at
// its index, so the result's list is as long as the body's and its pointers need a test before
// use.
inline constexpr auto& unmarshalDeploymentResponseBodyToTypesDeployment =
    runtime::Convert<types::Deployment, DeploymentResponseBody>;
inline constexpr auto& unmarshalOpenAPIv3DeploymentAssetResponseBodyToTypesOpenAPIv3DeploymentAsset =
    runtime::Convert<types::OpenAPIv3DeploymentAsset, OpenAPIv3DeploymentAssetResponseBody>;
inline constexpr auto& unmarshalDeploymentFunctionsResponseBodyToTypesDeploymentFunctions =
    runtime::Convert<types::DeploymentFunctions, DeploymentFunctionsResponseBody>;
inline constexpr auto& unmarshalDeploymentPackageResponseBodyToTypesDeploymentPackage =
    runtime::Convert<types::DeploymentPackage, DeploymentPackageResponseBody>;
inline constexpr auto& unmarshalDeploymentExternalMCPResponseBodyToTypesDeploymentExternalMCP =
    runtime::Convert<types::DeploymentExternalMCP, DeploymentExternalMCPResponseBody>;
// Summaries and log events convert to types of the service's own namespace, whereas the deployment
// and its assets, functions, packages and external MCP entries convert to the types namespace.
inline constexpr auto& unmarshalDeploymentSummaryResponseBodyToDeploymentsDeploymentSummary =
    runtime::Convert<svc::DeploymentSummary, DeploymentSummaryResponseBody>;
inline constexpr auto& unmarshalDeploymentLogEventResponseBodyToDeploymentsDeploymentLogEvent =
    runtime::Convert<svc::DeploymentLogEvent, DeploymentLogEventResponseBody>;

}  // namespace tool_platform::server::gen::http::deployments::client
