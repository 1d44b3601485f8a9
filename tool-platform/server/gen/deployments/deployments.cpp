/*
 * Ties the deployment records to their names and field lists, and runs the three typed client
 * calls. Payload entries mostly build on the `Access` entry, and results mostly build on
 * `WrappedDeployment` or the shared deployment fields, so common fields are listed once. A call
 * moves its payload into `types::CallEndpoint` together with the endpoint for that operation, and
 * gets a typed result or an error back. A struct and its entry have to be changed together.
 */
#include "tool-platform/server/gen/deployments/deployments.h"

namespace tool_platform::server::gen::deployments {

// Base of most payload entries below. A field added here reaches all of those, but not
// `RedeployPayload`, which lists its access fields itself.
VANTOREL_RECORD(Access, "deployments.Access", VANTOREL_FIELD(ApikeyToken, ""), VANTOREL_FIELD(SessionToken, ""),
                VANTOREL_FIELD(ProjectSlugInput, ""));
VANTOREL_RECORD(GetDeploymentPayload, "deployments.GetDeploymentPayload", VANTOREL_BASE(Access, ""), VANTOREL_FIELD(ID, ""));
VANTOREL_RECORD(GetLatestDeploymentPayload, "deployments.GetLatestDeploymentPayload", VANTOREL_BASE(Access, ""));
VANTOREL_RECORD(GetActiveDeploymentPayload, "deployments.GetActiveDeploymentPayload", VANTOREL_BASE(Access, ""));
VANTOREL_RECORD(AddOpenAPIv3DeploymentAssetForm, "deployments.AddOpenAPIv3DeploymentAssetForm",
                VANTOREL_FIELD(AssetID, ""), VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(Slug, ""));
// Differs from the OpenAPI asset entry by `Runtime`; both refer to an uploaded asset through
// `AssetID`, so the upload has to come first to supply that id.
VANTOREL_RECORD(AddFunctionsForm, "deployments.AddFunctionsForm", VANTOREL_FIELD(AssetID, ""), VANTOREL_FIELD(Name, ""),
                VANTOREL_FIELD(Slug, ""), VANTOREL_FIELD(Runtime, ""));
VANTOREL_RECORD(AddDeploymentPackageForm, "deployments.AddDeploymentPackageForm", VANTOREL_FIELD(Name, ""),
                VANTOREL_FIELD(Version, ""));
VANTOREL_RECORD(AddExternalMCPForm, "deployments.AddExternalMCPForm", VANTOREL_FIELD(RegistryID, ""),
                VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(Slug, ""), VANTOREL_FIELD(RegistryServerSpecifier, ""));
VANTOREL_RECORD(AddPackageForm, "deployments.AddPackageForm", VANTOREL_BASE(AddDeploymentPackageForm, ""));
// The four lists at the end describe what a new deployment is made of. `EvolvePayload` has the
// same four groups under names that start with `Upsert` and `Exclude`.
VANTOREL_RECORD(CreateDeploymentPayload, "deployments.CreateDeploymentPayload", VANTOREL_BASE(Access, ""),
                VANTOREL_FIELD(IdempotencyKey, ""), VANTOREL_FIELD(NonBlocking, ""), VANTOREL_FIELD(GithubRepo, ""),
                VANTOREL_FIELD(GithubPr, ""), VANTOREL_FIELD(GithubSha, ""), VANTOREL_FIELD(ExternalID, ""),
                VANTOREL_FIELD(ExternalURL, ""), VANTOREL_FIELD(Openapiv3Assets, ""), VANTOREL_FIELD(Functions, ""),
                VANTOREL_FIELD(Packages, ""), VANTOREL_FIELD(ExternalMcps, ""));
// Each of the four groups appears twice: as a list of full forms to upsert and as a list of
// strings to exclude. A new kind of part therefore needs two fields here and one in
// `CreateDeploymentPayload`.
VANTOREL_RECORD(EvolvePayload, "deployments.EvolvePayload", VANTOREL_BASE(Access, ""), VANTOREL_FIELD(DeploymentID, ""),
                VANTOREL_FIELD(NonBlocking, ""), VANTOREL_FIELD(UpsertOpenapiv3Assets, ""),
                VANTOREL_FIELD(UpsertPackages, ""), VANTOREL_FIELD(UpsertFunctions, ""),
                VANTOREL_FIELD(UpsertExternalMcps, ""), VANTOREL_FIELD(ExcludeOpenapiv3Assets, ""),
                VANTOREL_FIELD(ExcludePackages, ""), VANTOREL_FIELD(ExcludeFunctions, ""),
                VANTOREL_FIELD(ExcludeExternalMcps, ""));
// The access fields are written out after `DeploymentID` because the struct has no `Access` base.
// Keep them in step with that entry by hand.
VANTOREL_RECORD(RedeployPayload, "deployments.RedeployPayload", VANTOREL_FIELD(DeploymentID, ""),
                VANTOREL_FIELD(ApikeyToken, ""), VANTOREL_FIELD(SessionToken, ""), VANTOREL_FIELD(ProjectSlugInput, ""));
VANTOREL_RECORD(ListDeploymentsPayload, "deployments.ListDeploymentsPayload", VANTOREL_BASE(Access, ""),
                VANTOREL_FIELD(Cursor, ""));
VANTOREL_RECORD(GetDeploymentLogsPayload, "deployments.GetDeploymentLogsPayload", VANTOREL_BASE(Access, ""),
                VANTOREL_FIELD(DeploymentID, ""), VANTOREL_FIELD(Cursor, ""));
VANTOREL_RECORD(DeploymentSummary, "deployments.DeploymentSummary", VANTOREL_FIELD(ID, ""), VANTOREL_FIELD(UserID, ""),
                VANTOREL_FIELD(Status, ""), VANTOREL_FIELD(CreatedAt, ""), VANTOREL_FIELD(Openapiv3AssetCount, ""),
                VANTOREL_FIELD(Openapiv3ToolCount, ""), VANTOREL_FIELD(FunctionsAssetCount, ""),
                VANTOREL_FIELD(FunctionsToolCount, ""));
VANTOREL_RECORD(DeploymentLogEvent, "deployments.DeploymentLogEvent", VANTOREL_FIELD(ID, ""),
                VANTOREL_FIELD(AttachmentID, ""), VANTOREL_FIELD(AttachmentType, ""), VANTOREL_FIELD(CreatedAt, ""),
                VANTOREL_FIELD(Event, ""), VANTOREL_FIELD(Message, ""));
// The deployment's fields are the result itself, with no wrapper around them. The five entries
// built on `WrappedDeployment` place the deployment under a `Deployment` field instead, so the two
// shapes are read differently.
VANTOREL_RECORD(GetDeploymentResult, "deployments.GetDeploymentResult", VANTOREL_BASE(types::DeploymentFields, ""));
VANTOREL_RECORD(WrappedDeployment, "deployments.WrappedDeployment", VANTOREL_FIELD(Deployment, ""));
VANTOREL_RECORD(GetLatestDeploymentResult, "deployments.GetLatestDeploymentResult", VANTOREL_BASE(WrappedDeployment, ""));
VANTOREL_RECORD(GetActiveDeploymentResult, "deployments.GetActiveDeploymentResult", VANTOREL_BASE(WrappedDeployment, ""));
VANTOREL_RECORD(CreateDeploymentResult, "deployments.CreateDeploymentResult", VANTOREL_BASE(WrappedDeployment, ""));
VANTOREL_RECORD(EvolveResult, "deployments.EvolveResult", VANTOREL_BASE(WrappedDeployment, ""));
VANTOREL_RECORD(RedeployResult, "deployments.RedeployResult", VANTOREL_BASE(WrappedDeployment, ""));
// `NextCursor` continues a listing: its value goes into `Cursor` of the next
// `ListDeploymentsPayload`.
VANTOREL_RECORD(ListDeploymentResult, "deployments.ListDeploymentResult", VANTOREL_FIELD(NextCursor, ""),
                VANTOREL_FIELD(Items, ""));
// Logs are paged in the same way as the listing, and each page also carries the deployment's
// `Status`.
VANTOREL_RECORD(GetDeploymentLogsResult, "deployments.GetDeploymentLogsResult", VANTOREL_FIELD(NextCursor, ""),
                VANTOREL_FIELD(Status, ""), VANTOREL_FIELD(Events, ""));

// A success holds the deployment's fields directly, so there is no inner optional to test once the
// result itself is known to be good.
support::Result<GetDeploymentResult> Client::GetDeployment(const support::Context& ctx, GetDeploymentPayload p) const {
  return types::CallEndpoint<GetDeploymentResult>(GetDeploymentEndpoint, ctx, std::move(p));
}
// The payload is taken by value and moved on, so the form lists are not copied again on the way to
// the endpoint.
support::Result<CreateDeploymentResult> Client::CreateDeployment(const support::Context& ctx,
                                                                 CreateDeploymentPayload p) const {
  return types::CallEndpoint<CreateDeploymentResult>(CreateDeploymentEndpoint, ctx, std::move(p));
}
// Follows the same path as `CreateDeployment`. A successful result may still hold no deployment,
// which is a separate case from a failed call.
support::Result<EvolveResult> Client::Evolve(const support::Context& ctx, EvolvePayload p) const {
  return types::CallEndpoint<EvolveResult>(EvolveEndpoint, ctx, std::move(p));
}

}  // namespace tool_platform::server::gen::deployments
