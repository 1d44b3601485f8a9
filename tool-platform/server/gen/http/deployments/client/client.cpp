/*
 * Ties the deployments client's records to their JSON keys and describes how each operation
 * travels over HTTP. The record definitions give reflection the key of each field, for encoding
 * requests and decoding replies. Each wire then joins a payload type, reply body, service result
 * and check list with a method, path, header list and query list; the three operations with a JSON
 * request also name the record it is built from. The closing macro defines the operations from the
 * shared list, after the wires they depend on.
 */
#include "tool-platform/server/gen/http/deployments/client/client.h"

namespace tool_platform::server::gen::http::deployments::client {

// The first string is the record's reported name and each tag gives a field's JSON key, so
// renaming a C++ member leaves the wire format alone while editing a tag changes it.
VANTOREL_RECORD(AddOpenAPIv3DeploymentAssetFormRequestBody, "client.AddOpenAPIv3DeploymentAssetFormRequestBody",
                VANTOREL_FIELD(AssetID, "json:\"asset_id\""), VANTOREL_FIELD(Name, "json:\"name\""),
                VANTOREL_FIELD(Slug, "json:\"slug\""));
VANTOREL_RECORD(AddFunctionsFormRequestBody, "client.AddFunctionsFormRequestBody", VANTOREL_FIELD(AssetID, "json:\"asset_id\""),
                VANTOREL_FIELD(Name, "json:\"name\""), VANTOREL_FIELD(Slug, "json:\"slug\""),
                VANTOREL_FIELD(Runtime, "json:\"runtime\""));
// The version key has omitempty: a package form without a version is sent without the key, whereas
// name has no such option.
VANTOREL_RECORD(AddDeploymentPackageFormRequestBody, "client.AddDeploymentPackageFormRequestBody",
                VANTOREL_FIELD(Name, "json:\"name\""), VANTOREL_FIELD(Version, "json:\"version,omitempty\""));
VANTOREL_RECORD(AddExternalMCPFormRequestBody, "client.AddExternalMCPFormRequestBody",
                VANTOREL_FIELD(RegistryID, "json:\"registry_id\""), VANTOREL_FIELD(Name, "json:\"name\""),
                VANTOREL_FIELD(Slug, "json:\"slug\""),
                VANTOREL_FIELD(RegistryServerSpecifier, "json:\"registry_server_specifier\""));
// Adds no fields of its own. The empty tag gives the base no key, so its name and version belong
// directly to this object.
VANTOREL_RECORD(AddPackageFormRequestBody, "client.AddPackageFormRequestBody",
                VANTOREL_BASE(AddDeploymentPackageFormRequestBody, ""));
// All keys are omitempty, so a request with nothing set becomes an empty object. The idempotency
// key is not among them: it is sent as a header, listed in kCreateHeaders.
VANTOREL_RECORD(CreateDeploymentRequestBody, "client.CreateDeploymentRequestBody",
                VANTOREL_FIELD(NonBlocking, "json:\"non_blocking,omitempty\""),
                VANTOREL_FIELD(GithubRepo, "json:\"github_repo,omitempty\""),
                VANTOREL_FIELD(GithubPr, "json:\"github_pr,omitempty\""),
                VANTOREL_FIELD(GithubSha, "json:\"github_sha,omitempty\""),
                VANTOREL_FIELD(ExternalID, "json:\"external_id,omitempty\""),
                VANTOREL_FIELD(ExternalURL, "json:\"external_url,omitempty\""),
                VANTOREL_FIELD(Openapiv3Assets, "json:\"openapiv3_assets,omitempty\""),
                VANTOREL_FIELD(Functions, "json:\"functions,omitempty\""),
                VANTOREL_FIELD(Packages, "json:\"packages,omitempty\""),
                VANTOREL_FIELD(ExternalMcps, "json:\"external_mcps,omitempty\""));
// Each of the four attachment kinds has one upsert and one exclude key, so a new kind needs both.
// As all keys are omitempty, an unset deployment_id is left out rather than sent as an empty
// value.
VANTOREL_RECORD(EvolveRequestBody, "client.EvolveRequestBody",
                VANTOREL_FIELD(DeploymentID, "json:\"deployment_id,omitempty\""),
                VANTOREL_FIELD(NonBlocking, "json:\"non_blocking,omitempty\""),
                VANTOREL_FIELD(UpsertOpenapiv3Assets, "json:\"upsert_openapiv3_assets,omitempty\""),
                VANTOREL_FIELD(UpsertPackages, "json:\"upsert_packages,omitempty\""),
                VANTOREL_FIELD(UpsertFunctions, "json:\"upsert_functions,omitempty\""),
                VANTOREL_FIELD(UpsertExternalMcps, "json:\"upsert_external_mcps,omitempty\""),
                VANTOREL_FIELD(ExcludeOpenapiv3Assets, "json:\"exclude_openapiv3_assets,omitempty\""),
                VANTOREL_FIELD(ExcludePackages, "json:\"exclude_packages,omitempty\""),
                VANTOREL_FIELD(ExcludeFunctions, "json:\"exclude_functions,omitempty\""),
                VANTOREL_FIELD(ExcludeExternalMcps, "json:\"exclude_external_mcps,omitempty\""));
// Unlike in the evolve request, the id has no omitempty here: a redeploy names the deployment it
// starts from.
VANTOREL_RECORD(RedeployRequestBody, "client.RedeployRequestBody", VANTOREL_FIELD(DeploymentID, "json:\"deployment_id\""));

// The reply records from here on carry no omitempty. They are filled by decoding, where the tag
// just supplies the key to look for; whether a key must be there is decided by the check list
// named in the wire.
VANTOREL_RECORD(OpenAPIv3DeploymentAssetResponseBody, "client.OpenAPIv3DeploymentAssetResponseBody",
                VANTOREL_FIELD(ID, "json:\"id\""), VANTOREL_FIELD(AssetID, "json:\"asset_id\""),
                VANTOREL_FIELD(Name, "json:\"name\""), VANTOREL_FIELD(Slug, "json:\"slug\""));
VANTOREL_RECORD(DeploymentFunctionsResponseBody, "client.DeploymentFunctionsResponseBody", VANTOREL_FIELD(ID, "json:\"id\""),
                VANTOREL_FIELD(AssetID, "json:\"asset_id\""), VANTOREL_FIELD(Name, "json:\"name\""),
                VANTOREL_FIELD(Slug, "json:\"slug\""), VANTOREL_FIELD(Runtime, "json:\"runtime\""));
VANTOREL_RECORD(DeploymentPackageResponseBody, "client.DeploymentPackageResponseBody", VANTOREL_FIELD(ID, "json:\"id\""),
                VANTOREL_FIELD(Name, "json:\"name\""), VANTOREL_FIELD(Version, "json:\"version\""));
VANTOREL_RECORD(DeploymentExternalMCPResponseBody, "client.DeploymentExternalMCPResponseBody",
                VANTOREL_FIELD(ID, "json:\"id\""), VANTOREL_FIELD(RegistryID, "json:\"registry_id\""),
                VANTOREL_FIELD(Name, "json:\"name\""), VANTOREL_FIELD(Slug, "json:\"slug\""),
                VANTOREL_FIELD(RegistryServerSpecifier, "json:\"registry_server_specifier\""));
// Most keys match those of the create request, with one trap: functions are sent under "functions"
// but come back under "functions_assets". The Go-style tags must keep that difference.
VANTOREL_RECORD(DeploymentResponseBody, "client.DeploymentResponseBody", VANTOREL_FIELD(ID, "json:\"id\""),
                VANTOREL_FIELD(OrganizationID, "json:\"organization_id\""), VANTOREL_FIELD(ProjectID, "json:\"project_id\""),
                VANTOREL_FIELD(UserID, "json:\"user_id\""), VANTOREL_FIELD(CreatedAt, "json:\"created_at\""),
                VANTOREL_FIELD(Status, "json:\"status\""), VANTOREL_FIELD(IdempotencyKey, "json:\"idempotency_key\""),
                VANTOREL_FIELD(GithubRepo, "json:\"github_repo\""), VANTOREL_FIELD(GithubPr, "json:\"github_pr\""),
                VANTOREL_FIELD(GithubSha, "json:\"github_sha\""), VANTOREL_FIELD(ExternalID, "json:\"external_id\""),
                VANTOREL_FIELD(ExternalURL, "json:\"external_url\""), VANTOREL_FIELD(ClonedFrom, "json:\"cloned_from\""),
                VANTOREL_FIELD(Openapiv3ToolCount, "json:\"openapiv3_tool_count\""),
                VANTOREL_FIELD(Openapiv3Assets, "json:\"openapiv3_assets\""),
                VANTOREL_FIELD(FunctionsToolCount, "json:\"functions_tool_count\""),
                VANTOREL_FIELD(FunctionsAssets, "json:\"functions_assets\""), VANTOREL_FIELD(Packages, "json:\"packages\""),
                VANTOREL_FIELD(ExternalMcps, "json:\"external_mcps\""));
// Here the deployment's keys sit at the top level of the reply, with no "deployment" key around
// them. Its wire therefore uses kDeploymentRules and not the wrapped rules.
VANTOREL_RECORD(GetDeploymentResponseBody, "client.GetDeploymentResponseBody", VANTOREL_BASE(DeploymentResponseBody, ""));
// Carries counts of assets and tools where the full deployment record also has the asset lists
// themselves.
VANTOREL_RECORD(DeploymentSummaryResponseBody, "client.DeploymentSummaryResponseBody", VANTOREL_FIELD(ID, "json:\"id\""),
                VANTOREL_FIELD(UserID, "json:\"user_id\""), VANTOREL_FIELD(Status, "json:\"status\""),
                VANTOREL_FIELD(CreatedAt, "json:\"created_at\""),
                VANTOREL_FIELD(Openapiv3AssetCount, "json:\"openapiv3_asset_count\""),
                VANTOREL_FIELD(Openapiv3ToolCount, "json:\"openapiv3_tool_count\""),
                VANTOREL_FIELD(FunctionsAssetCount, "json:\"functions_asset_count\""),
                VANTOREL_FIELD(FunctionsToolCount, "json:\"functions_tool_count\""));
VANTOREL_RECORD(DeploymentLogEventResponseBody, "client.DeploymentLogEventResponseBody", VANTOREL_FIELD(ID, "json:\"id\""),
                VANTOREL_FIELD(AttachmentID, "json:\"attachment_id\""),
                VANTOREL_FIELD(AttachmentType, "json:\"attachment_type\""),
                VANTOREL_FIELD(CreatedAt, "json:\"created_at\""), VANTOREL_FIELD(Event, "json:\"event\""),
                VANTOREL_FIELD(Message, "json:\"message\""));
// Common shape of five replies (latest, active, create, evolve and redeploy), which hold the
// deployment under one key. The records derived from it add nothing but give each operation its
// own type, and their wires share kWrappedDeploymentRules.
VANTOREL_RECORD(WrappedDeploymentResponseBody, "client.WrappedDeploymentResponseBody",
                VANTOREL_FIELD(Deployment, "json:\"deployment\""));
VANTOREL_RECORD(GetLatestDeploymentResponseBody, "client.GetLatestDeploymentResponseBody",
                VANTOREL_BASE(WrappedDeploymentResponseBody, ""));
VANTOREL_RECORD(GetActiveDeploymentResponseBody, "client.GetActiveDeploymentResponseBody",
                VANTOREL_BASE(WrappedDeploymentResponseBody, ""));
VANTOREL_RECORD(CreateDeploymentResponseBody, "client.CreateDeploymentResponseBody",
                VANTOREL_BASE(WrappedDeploymentResponseBody, ""));
VANTOREL_RECORD(EvolveResponseBody, "client.EvolveResponseBody", VANTOREL_BASE(WrappedDeploymentResponseBody, ""));
VANTOREL_RECORD(RedeployResponseBody, "client.RedeployResponseBody", VANTOREL_BASE(WrappedDeploymentResponseBody, ""));
// The next_cursor key is the reply's side of paging; the request's side is the cursor parameter in
// kListQuery.
VANTOREL_RECORD(ListDeploymentsResponseBody, "client.ListDeploymentsResponseBody",
                VANTOREL_FIELD(NextCursor, "json:\"next_cursor\""), VANTOREL_FIELD(Items, "json:\"items\""));
// Pages like the deployment list, and carries a status beside the events of the page.
VANTOREL_RECORD(GetDeploymentLogsResponseBody, "client.GetDeploymentLogsResponseBody",
                VANTOREL_FIELD(NextCursor, "json:\"next_cursor\""), VANTOREL_FIELD(Status, "json:\"status\""),
                VANTOREL_FIELD(Events, "json:\"events\""));

namespace {

using runtime::Param;
using runtime::PayloadOf;
using runtime::TypeFn;

using runtime::JSONWire;
// The shared header list, used by every wire below except the one for create.
constexpr auto& kAccess = runtime::kAccessHeaders;
// Each entry pairs a name on the wire with a payload field, so IdempotencyKey leaves as the
// Idempotency-Key header. Create uses this list in place of kAccess, so a header added to the
// shared list does not reach it by itself and has to be repeated here.
constexpr Param kCreateHeaders[] = {runtime::kMirlKey, runtime::kMirlSession, runtime::kMirlProject,
                                    {"Idempotency-Key", "IdempotencyKey"}};
// Query key first, payload field second: a payload with ID "x" asks for `id=x`.
constexpr Param kGetQuery[] = {{"id", "ID"}};
constexpr Param kListQuery[] = {{"cursor", "Cursor"}};
// The id goes by deployment_id here, while the get operation calls its parameter id; the two lists
// are not interchangeable.
constexpr Param kLogsQuery[] = {{"deployment_id", "DeploymentID"}, {"cursor", "Cursor"}};

// Template arguments run payload, reply body, service result, check list. The list has to fit the
// body's shape, since a wrapped and an unwrapped deployment keep their keys at different levels.
constexpr runtime::Wire kGetDeploymentWire =
    JSONWire<svc::GetDeploymentPayload, GetDeploymentResponseBody, svc::GetDeploymentResult, kDeploymentRules>(
        "GET", "/rpc/deployments.get", "deployments.GetDeploymentPayload", kAccess, kGetQuery);
// The empty braces mean no query parameters. The path is spelled out and not derived from the
// operation's name: getLatestDeployment goes to deployments.latest.
constexpr runtime::Wire kGetLatestDeploymentWire =
    JSONWire<svc::GetLatestDeploymentPayload, GetLatestDeploymentResponseBody, svc::GetLatestDeploymentResult,
             kWrappedDeploymentRules>("GET", "/rpc/deployments.latest", "deployments.GetLatestDeploymentPayload", kAccess, {});
constexpr runtime::Wire kGetActiveDeploymentWire =
    JSONWire<svc::GetActiveDeploymentPayload, GetActiveDeploymentResponseBody, svc::GetActiveDeploymentResult,
             kWrappedDeploymentRules>("GET", "/rpc/deployments.active", "deployments.GetActiveDeploymentPayload", kAccess, {});
// JSONWire takes no request record in its arguments, so the lambda builds the wire, sets
// request_body on that local copy and returns it. Being called on the spot, it still gives a
// constexpr value.
constexpr runtime::Wire kCreateDeploymentWire = [] {
  auto w = JSONWire<svc::CreateDeploymentPayload, CreateDeploymentResponseBody, svc::CreateDeploymentResult,
                    kWrappedDeploymentRules>("POST", "/rpc/deployments.create", "deployments.CreateDeploymentPayload",
                                             kCreateHeaders, {});
  // Stores the address of the instance for this record; no body is built here. The record type
  // chosen decides which payload fields reach the JSON.
  w.request_body = &runtime::BodyFrom<CreateDeploymentRequestBody>;
  return w;
}();
// Same pattern as create, but with the shared headers, as this operation sends no idempotency key.
constexpr runtime::Wire kEvolveWire = [] {
  auto w = JSONWire<svc::EvolvePayload, EvolveResponseBody, svc::EvolveResult, kWrappedDeploymentRules>(
      "POST", "/rpc/deployments.evolve", "deployments.EvolvePayload", kAccess, {});
  w.request_body = &runtime::BodyFrom<EvolveRequestBody>;
  return w;
}();
// The deployment id travels in the JSON body, so the query list is empty, whereas the get
// operation puts its id in the query.
constexpr runtime::Wire kRedeployWire = [] {
  auto w = JSONWire<svc::RedeployPayload, RedeployResponseBody, svc::RedeployResult, kWrappedDeploymentRules>(
      "POST", "/rpc/deployments.redeploy", "deployments.RedeployPayload", kAccess, {});
  w.request_body = &runtime::BodyFrom<RedeployRequestBody>;
  return w;
}();
// The service result is ListDeploymentResult, in the singular, although the payload and body types
// say ListDeployments.
constexpr runtime::Wire kListDeploymentsWire =
    JSONWire<svc::ListDeploymentsPayload, ListDeploymentsResponseBody, svc::ListDeploymentResult, kListDeploymentsRules>(
        "GET", "/rpc/deployments.list", "deployments.ListDeploymentsPayload", kAccess, kListQuery);
// Sends both the deployment id and the cursor in the query; as a GET wire it names no request
// record.
constexpr runtime::Wire kGetDeploymentLogsWire =
    JSONWire<svc::GetDeploymentLogsPayload, GetDeploymentLogsResponseBody, svc::GetDeploymentLogsResult,
             kGetDeploymentLogsRules>("GET", "/rpc/deployments.logs", "deployments.GetDeploymentLogsPayload", kAccess,
                                      kLogsQuery);

}  // namespace

// Has to stay below the wires. They live in the unnamed namespace and nothing else here refers to
// them, so this expansion is what puts them to use.
TOOL_PLATFORM_DEFINE_OPERATIONS(TOOL_PLATFORM_DEPLOYMENTS_OPERATIONS, kService)

}  // namespace tool_platform::server::gen::http::deployments::client
