// The operation table: one descriptor row per operation of every group, run by
// `RunOperation`; the methods of `Auth`, `Events` and `ShortURLs` (the other groups have a file
// each: artifacts.cpp, reports.cpp, schemastore.cpp, subscriptions.cpp among them).
#include <string_view>

#include "platform-client/vantorel.h"

namespace platform_client {

namespace rf = support::reflect;
namespace op = operations;

namespace {

// 2XX JSON decodes the record, 4XX JSON the service's error record, 5XX is an SDKError.
const std::vector<DeclaredResponse> kStandard{{"2XX", {{"application/json", Decoding::JSONModel}}},
                                              {"4XX", {{"application/json", Decoding::ErrorModel}}},
                                              {"5XX", {}}};
// The event readers: exactly 200, no typed error for 4XX, the error record for 5XX JSON.
const std::vector<DeclaredResponse> kExact200{{"200", {{"application/json", Decoding::JSONModel}}},
                                              {"4XX", {}},
                                              {"5XX", {{"application/json", Decoding::ErrorModel}}}};
// The event post: any 2XX with its body unread.
const std::vector<DeclaredResponse> kPosted{
    {"2XX", {}}, {"4XX", {}}, {"5XX", {{"application/json", Decoding::ErrorModel}}}};

// Any 2XX with its body left unread; the 4XX JSON error record; 5XX is an SDKError.
const std::vector<DeclaredResponse> kUnread{
    {"2XX", {}}, {"4XX", {{"application/json", Decoding::ErrorModel}}}, {"5XX", {}}};
// Exactly 200 decodes the record; another 2XX is "unknown status code returned".
const std::vector<DeclaredResponse> kOnly200{{"200", {{"application/json", Decoding::JSONModel}}},
                                             {"4XX", {{"application/json", Decoding::ErrorModel}}},
                                             {"5XX", {}}};

// Exactly 200 with its body left unread.
const std::vector<DeclaredResponse> kOnly200Unread{
    {"200", {}}, {"4XX", {{"application/json", Decoding::ErrorModel}}}, {"5XX", {}}};
// Exactly 200 as text.
const std::vector<DeclaredResponse> kOnly200Text{{"200", {{"text/plain", Decoding::Text}}},
                                                 {"4XX", {{"application/json", Decoding::ErrorModel}}},
                                                 {"5XX", {}}};
// The suggestions: a 2XX JSON answer handed over as a stream; no typed error.
const std::vector<DeclaredResponse> kSuggestStream{
    {"2XX", {{"application/json", Decoding::Stream}}}, {"4XX", {}}, {"5XX", {}}};
// 2XX JSON decodes the record; every 4XX and 5XX is an SDKError "API error occurred".
const std::vector<DeclaredResponse> kUntypedErrors{
    {"2XX", {{"application/json", Decoding::JSONModel}}}, {"4XX", {}}, {"5XX", {}}};

// The code-sample previews: 4XX and 5XX JSON are both the service's error record.
const std::vector<DeclaredResponse> kPreview{{"2XX", {{"application/json", Decoding::JSONModel}}},
                                             {"4XX", {{"application/json", Decoding::ErrorModel}}},
                                             {"5XX", {{"application/json", Decoding::ErrorModel}}}};
// Starting a preview job: exactly 202; another 2XX is "unknown status code returned".
const std::vector<DeclaredResponse> kPreviewStarted{{"202", {{"application/json", Decoding::JSONModel}}},
                                                    {"4XX", {{"application/json", Decoding::ErrorModel}}},
                                                    {"5XX", {{"application/json", Decoding::ErrorModel}}}};
// Polling a preview job: 202 is the job at work (response 0), another 2XX the samples.
const std::vector<DeclaredResponse> kPreviewPolled{{"202", {{"application/json", Decoding::JSONModel}}},
                                                   {"2XX", {{"application/json", Decoding::JSONModel}}},
                                                   {"4XX", {{"application/json", Decoding::ErrorModel}}},
                                                   {"5XX", {{"application/json", Decoding::ErrorModel}}}};

// An OCI image manifest: decoded only when the answer has the manifest media type.
const std::vector<DeclaredResponse> kManifest{
    {"2XX", {{"application/vnd.oci.image.manifest.v1+json", Decoding::JSONModel}}},
    {"4XX", {{"application/json", Decoding::ErrorModel}}},
    {"5XX", {}}};
// A blob: the answer's body handed over unread.
const std::vector<DeclaredResponse> kBlob{{"2XX", {{"application/octet-stream", Decoding::Stream}}},
                                          {"4XX", {{"application/json", Decoding::ErrorModel}}},
                                          {"5XX", {}}};

#define VANTOREL_MULTIPART_BODY "request:\"mediaType=multipart/form-data\""
#define VANTOREL_JSON_BODY "request:\"mediaType=application/json\""

const retry::Config kPostRetry{.Strategy = "backoff",
                               .Backoff = retry::BackoffStrategy{.InitialInterval = 100,
                                                                 .MaxInterval = 2000,
                                                                 .Exponent = 1.5,
                                                                 .MaxElapsedTime = 60000},
                               .RetryConnectionErrors = true};

const OperationDescriptor kTable[] = {
    {.Method = "GET", .PathTemplate = "/v1/auth/access_token", .OperationID = "getAccessToken", .Secured = false,
     .HasQuery = true, .Responses = kStandard},
    {.Method = "GET", .PathTemplate = "/v1/user", .OperationID = "getUser", .Responses = kStandard},
    {.Method = "GET", .PathTemplate = "/v1/auth/validate", .OperationID = "validateApiKey", .Responses = kStandard},
    {.Method = "GET",
     .PathTemplate = "/v1/workspace/{workspace_id}/events/targets/{target_id}/events",
     .OperationID = "getWorkspaceEventsByTarget",
     .HasQuery = true,
     .Responses = kExact200},
    {.Method = "GET", .PathTemplate = "/v1/workspace/events/targets", .OperationID = "getWorkspaceTargets",
     .HasQuery = true, .Responses = kExact200},
    {.Method = "GET", .PathTemplate = "/v1/workspace/{workspace_id}/events/targets",
     .OperationID = "getWorkspaceTargetsDeprecated", .HasQuery = true, .Responses = kExact200},
    {.Method = "POST",
     .PathTemplate = "/v1/workspace/{workspace_id}/events",
     .OperationID = "postWorkspaceEvents",
     .RetryCodes = {"408", "500", "502", "503"},
     .BuiltInRetry = kPostRetry,
     .HasBody = true,
     .BodyField = "RequestBody",
     .BodyTag = "request:\"mediaType=application/json\"",
     .Responses = kPosted},
    {.Method = "GET", .PathTemplate = "/v1/workspace/{workspace_id}/events", .OperationID = "searchWorkspaceEvents",
     .HasQuery = true, .Responses = kExact200},
    // Organizations
    {.Method = "POST", .PathTemplate = "/v1/organization", .OperationID = "createOrganization", .HasBody = true,
     .BodyField = "Request", .BodyTag = VANTOREL_JSON_BODY, .Responses = kStandard},
    {.Method = "GET", .PathTemplate = "/v1/organization/{organizationID}", .OperationID = "getOrganization",
     .Responses = kStandard},
    {.Method = "GET", .PathTemplate = "/v1/organizations", .OperationID = "getOrganizations", .Responses = kStandard},
    // Workspaces: the records
    {.Method = "POST", .PathTemplate = "/v1/workspace", .OperationID = "createWorkspace", .HasBody = true,
     .BodyField = "Request", .BodyTag = VANTOREL_JSON_BODY, .Responses = kStandard},
    {.Method = "GET", .PathTemplate = "/v1/workspace", .OperationID = "getWorkspaceByContext", .Responses = kStandard},
    {.Method = "GET", .PathTemplate = "/v1/workspaces", .OperationID = "getWorkspaces", .Responses = kStandard},
    {.Method = "GET", .PathTemplate = "/v1/workspace/{workspace_id}", .OperationID = "getWorkspace",
     .Responses = kStandard},
    {.Method = "POST", .PathTemplate = "/v1/workspace/{workspace_id}/details", .OperationID = "updateWorkspaceDetails",
     .HasBody = true, .BodyField = "Workspace", .BodyTag = VANTOREL_JSON_BODY, .Responses = kUnread},
    // Workspaces: tokens, settings, team
    {.Method = "POST", .PathTemplate = "/v1/workspace/{workspace_id}/tokens", .OperationID = "createWorkspaceToken",
     .HasBody = true, .BodyField = "WorkspaceToken", .BodyTag = VANTOREL_JSON_BODY, .Responses = kUnread},
    {.Method = "DELETE", .PathTemplate = "/v1/workspace/{workspace_id}/tokens/{tokenID}",
     .OperationID = "deleteWorkspaceToken", .Responses = kUnread},
    {.Method = "GET", .PathTemplate = "/v1/workspace/{workspace_id}/settings", .OperationID = "getWorkspaceSettings",
     .Responses = kStandard},
    {.Method = "GET", .PathTemplate = "/v1/workspace/{workspace_id}/team", .OperationID = "getWorkspaceTeam",
     .Responses = kStandard},
    {.Method = "GET", .PathTemplate = "/v1/workspace/{workspace_id}/tokens", .OperationID = "getWorkspaceTokens",
     .Responses = kStandard},
    {.Method = "PUT", .PathTemplate = "/v1/workspace/{workspace_id}/team/email/{email}",
     .OperationID = "grantUserAccessToWorkspace", .Responses = kOnly200},
    {.Method = "DELETE", .PathTemplate = "/v1/workspace/{workspace_id}/team/{userId}",
     .OperationID = "revokeUserAccessToWorkspace", .Responses = kUnread},
    {.Method = "PUT", .PathTemplate = "/v1/workspace/{workspace_id}/settings", .OperationID = "updateWorkspaceSettings",
     .HasBody = true, .BodyField = "WorkspaceSettings", .BodyTag = VANTOREL_JSON_BODY, .Responses = kUnread},
    // Github: access and actions
    {.Method = "GET", .PathTemplate = "/v1/github/check_access", .OperationID = "checkGithubAccess", .HasQuery = true,
     .Responses = kUnread},
    {.Method = "POST", .PathTemplate = "/v1/github/configure_target", .OperationID = "githubConfigureTarget",
     .HasBody = true, .BodyField = "Request", .BodyTag = VANTOREL_JSON_BODY, .Responses = kUnread},
    {.Method = "GET", .PathTemplate = "/v1/github/action", .OperationID = "getGitHubAction", .HasQuery = true,
     .Responses = kStandard},
    {.Method = "GET", .PathTemplate = "/v1/github/setup", .OperationID = "getGithubSetupState", .HasQuery = true,
     .Responses = kStandard},
    {.Method = "POST", .PathTemplate = "/v1/github/link", .OperationID = "linkGithubAccess", .HasQuery = true,
     .Responses = kUnread},
    {.Method = "POST", .PathTemplate = "/v1/github/trigger_action", .OperationID = "githubTriggerAction",
     .HasBody = true, .BodyField = "Request", .BodyTag = VANTOREL_JSON_BODY, .Responses = kUnread},
    // PublishingTokens
    {.Method = "POST", .PathTemplate = "/v1/publishing-tokens", .OperationID = "createPublishingToken",
     .HasBody = true, .BodyField = "Request", .BodyTag = VANTOREL_JSON_BODY, .BodyOptional = true,
     .Responses = kOnly200},
    {.Method = "DELETE", .PathTemplate = "/v1/publishing-tokens/{tokenID}", .OperationID = "deletePublishingToken",
     .Responses = kOnly200Unread},
    {.Method = "GET", .PathTemplate = "/v1/publishing-tokens/{tokenID}", .OperationID = "getPublishingTokenByID",
     .Responses = kOnly200},
    {.Method = "GET", .PathTemplate = "/v1/publishing-tokens", .OperationID = "getPublishingToken",
     .Responses = kOnly200},
    {.Method = "GET", .PathTemplate = "/v1/publishing-tokens/{tokenID}/metadata",
     .OperationID = "getPublishingTokenPublicMetadata", .Responses = kOnly200},
    {.Method = "GET", .PathTemplate = "/v1/publishing-tokens/{tokenID}/target",
     .OperationID = "getPublishingTokenTargetByID", .Accept = "text/plain", .Responses = kOnly200Text},
    {.Method = "PUT", .PathTemplate = "/v1/publishing-tokens/{tokenID}",
     .OperationID = "updatePublishingTokenExpiration", .HasBody = true, .BodyField = "RequestBody",
     .BodyTag = VANTOREL_JSON_BODY, .BodyOptional = true, .Responses = kOnly200Unread},
    // Suggest
    {.Method = "POST", .PathTemplate = "/v1/suggest/openapi_from_summary", .OperationID = "suggest", .HasBody = true,
     .BodyField = "SuggestRequestBody", .BodyTag = VANTOREL_JSON_BODY, .HasHeaders = true,
     .Responses = kSuggestStream},
    {.Method = "POST", .PathTemplate = "/v1/suggest/items", .OperationID = "suggestItems", .HasBody = true,
     .BodyField = "Request", .BodyTag = VANTOREL_JSON_BODY, .Responses = kUntypedErrors},
    {.Method = "POST", .PathTemplate = "/v1/suggest/openapi", .OperationID = "suggestOpenAPI", .HasBody = true,
     .BodyField = "RequestBody", .BodyMethod = "multipart", .BodyTag = VANTOREL_MULTIPART_BODY,
     .HasHeaders = true, .Responses = kSuggestStream},
    {.Method = "POST", .PathTemplate = "/v1/suggest/openapi/{namespace_name}/{revision_reference}",
     .OperationID = "suggestOpenAPIRegistry", .HasBody = true, .BodyField = "SuggestRequestBody",
     .BodyTag = VANTOREL_JSON_BODY, .BodyOptional = true, .HasHeaders = true, .Responses = kSuggestStream},
    // CodeSamples
    {.Method = "POST", .PathTemplate = "/v1/code_sample/preview", .OperationID = "generateCodeSamplePreview",
     .HasBody = true, .BodyField = "Request", .BodyMethod = "multipart", .BodyTag = VANTOREL_MULTIPART_BODY,
     .Responses = kPreview},
    {.Method = "POST", .PathTemplate = "/v1/code_sample/preview/async", .OperationID = "generateCodeSamplePreviewAsync",
     .HasBody = true, .BodyField = "Request", .BodyMethod = "multipart", .BodyTag = VANTOREL_MULTIPART_BODY,
     .Responses = kPreviewStarted},
    {.Method = "GET", .PathTemplate = "/v1/code_sample/preview/async/{jobID}",
     .OperationID = "getCodeSamplePreviewAsync", .Responses = kPreviewPolled},
    {.Method = "GET", .PathTemplate = "/v1/code_sample", .OperationID = "getCodeSamples", .HasQuery = true,
     .Responses = kStandard},
    // Github: publishing and repository configuration
    {.Method = "GET", .PathTemplate = "/v1/github/publishing_prs", .OperationID = "githubCheckPublishingPRs",
     .HasQuery = true, .Responses = kStandard},
    {.Method = "GET", .PathTemplate = "/v1/github/publishing_secrets", .OperationID = "githubCheckPublishingSecrets",
     .HasQuery = true, .Responses = kStandard},
    {.Method = "POST", .PathTemplate = "/v1/github/configure_code_samples", .OperationID = "githubConfigureCodeSamples",
     .HasBody = true, .BodyField = "Request", .BodyTag = VANTOREL_JSON_BODY, .Responses = kStandard},
    {.Method = "POST", .PathTemplate = "/v1/github/configure_mintlify_repo",
     .OperationID = "githubConfigureMintlifyRepo", .HasBody = true, .BodyField = "Request",
     .BodyTag = VANTOREL_JSON_BODY, .Responses = kUnread},
    {.Method = "POST", .PathTemplate = "/v1/github/publishing_secrets", .OperationID = "githubStorePublishingSecrets",
     .HasBody = true, .BodyField = "Request", .BodyTag = VANTOREL_JSON_BODY, .Responses = kUnread},
    // Artifacts: namespaces, revisions, tags
    {.Method = "GET", .PathTemplate = "/v1/artifacts/namespaces", .OperationID = "getNamespaces",
     .Responses = kStandard},
    {.Method = "GET", .PathTemplate = "/v1/artifacts/namespaces/{namespace_name}/revisions",
     .OperationID = "getRevisions", .HasQuery = true, .Responses = kStandard},
    {.Method = "GET", .PathTemplate = "/v1/artifacts/namespaces/{namespace_name}/tags", .OperationID = "getTags",
     .Responses = kStandard},
    {.Method = "POST", .PathTemplate = "/v1/artifacts/namespaces/{namespace_name}/tags", .OperationID = "postTags",
     .HasBody = true, .BodyField = "AddTags", .BodyTag = VANTOREL_JSON_BODY, .BodyOptional = true,
     .Responses = kUnread},
    // Artifacts: manifests, blobs, preflight
    {.Method = "GET",
     .PathTemplate = "/v1/oci/v2/{organization_slug}/{workspace_slug}/{namespace_name}/manifests/{revision_reference}",
     .OperationID = "getManifest",
     .Accept = "application/vnd.oci.image.manifest.v1+json",
     .Responses = kManifest},
    {.Method = "GET",
     .PathTemplate = "/v1/oci/v2/{organization_slug}/{workspace_slug}/{namespace_name}/blobs/{digest}",
     .OperationID = "getBlob",
     .Accept = "application/octet-stream",
     .Responses = kBlob},
    {.Method = "POST", .PathTemplate = "/v1/artifacts/preflight", .OperationID = "preflight", .HasBody = true,
     .BodyField = "Request", .BodyTag = VANTOREL_JSON_BODY, .BodyOptional = true, .Responses = kStandard},
    // Artifacts: remote sources
    {.Method = "POST", .PathTemplate = "/v1/artifacts/remote_sources", .OperationID = "createRemoteSource",
     .HasBody = true, .BodyField = "Request", .BodyTag = VANTOREL_JSON_BODY, .BodyOptional = true,
     .Responses = kUnread},
    {.Method = "GET", .PathTemplate = "/v1/artifacts/remote_sources", .OperationID = "listRemoteSources",
     .HasQuery = true, .Responses = kStandard},
    // Artifacts: archive and visibility
    {.Method = "POST", .PathTemplate = "/v1/artifacts/namespaces/{namespace_name}/archive",
     .OperationID = "archiveNamespace", .HasBody = true, .BodyField = "RequestBody", .BodyTag = VANTOREL_JSON_BODY,
     .BodyOptional = true, .Responses = kUnread},
    {.Method = "POST", .PathTemplate = "/v1/artifacts/namespaces/{namespace_name}/visibility",
     .OperationID = "setVisibility", .HasBody = true, .BodyField = "RequestBody", .BodyTag = VANTOREL_JSON_BODY,
     .BodyOptional = true, .Responses = kUnread},
    // Reports: every 4XX is an SDKError
    {.Method = "POST", .PathTemplate = "/v1/reports", .OperationID = "uploadReport", .HasBody = true,
     .BodyField = "Request", .BodyMethod = "multipart", .BodyTag = VANTOREL_MULTIPART_BODY,
     .Responses = kUntypedErrors},
    {.Method = "GET", .PathTemplate = "/v1/reports/changes/{documentChecksum}",
     .OperationID = "getChangesReportSignedUrl", .Responses = kUntypedErrors},
    {.Method = "GET", .PathTemplate = "/v1/reports/linting/{documentChecksum}",
     .OperationID = "getLintingReportSignedUrl", .Responses = kUntypedErrors},
    // SchemaStore: the item's id travels in the body of a GET
    {.Method = "POST", .PathTemplate = "/v1/schema_store", .OperationID = "createSchemaStoreItem", .HasBody = true,
     .BodyField = "Request", .BodyTag = VANTOREL_JSON_BODY, .Responses = kStandard},
    {.Method = "GET", .PathTemplate = "/v1/schema_store", .OperationID = "getSchemaStoreItem", .HasBody = true,
     .BodyField = "Request", .BodyTag = VANTOREL_JSON_BODY, .BodyOptional = true, .Responses = kStandard},
    // Subscriptions
    {.Method = "POST", .PathTemplate = "/v1/subscriptions/{subscriptionID}/{namespaceName}/activate",
     .OperationID = "activateSubscriptionNamespace", .Responses = kUnread},
    {.Method = "POST", .PathTemplate = "/v1/subscriptions/{subscriptionID}/{namespaceName}/ignore",
     .OperationID = "ignoreSubscriptionNamespace", .Responses = kUnread},
    // ShortURLs
    {.Method = "POST", .PathTemplate = "/v1/short_urls", .OperationID = "create", .HasBody = true,
     .BodyField = "Request", .BodyTag = VANTOREL_JSON_BODY, .Responses = kUntypedErrors},
};

#undef VANTOREL_MULTIPART_BODY
#undef VANTOREL_JSON_BODY

const OperationDescriptor& Row(std::string_view id) { return *FindOperation(id); }

// The globals record of an operation whose path or query names the workspace.
op::WorkspaceParam WorkspaceGlobals(const sdkConfiguration& c) { return {c.Globals.WorkspaceID}; }

}  // namespace

const OperationDescriptor* FindOperation(std::string_view operationID) {
  for (const OperationDescriptor& d : kTable) {
    if (d.OperationID == operationID) return &d;
  }
  return nullptr;
}

// ---- Auth ----

support::Result<op::GetAccessTokenResponse> Auth::GetAccessToken(const support::Context& ctx,
                                                                 const op::GetAccessTokenRequest& request,
                                                                 CallOptions options) const {
  return Invoke(sdkConfiguration_, ctx, Row("getAccessToken"), rf::AnyRef::Of(request), rf::AnyRef(),
                &op::GetAccessTokenResponse::AccessToken, options);
}

support::Result<op::GetUserResponse> Auth::GetUser(const support::Context& ctx, CallOptions options) const {
  return Invoke(sdkConfiguration_, ctx, Row("getUser"), rf::AnyRef(), rf::AnyRef(), &op::GetUserResponse::User,
                options);
}

support::Result<op::ValidateAPIKeyResponse> Auth::ValidateAPIKey(const support::Context& ctx,
                                                                 CallOptions options) const {
  return Invoke(sdkConfiguration_, ctx, Row("validateApiKey"), rf::AnyRef(), rf::AnyRef(),
                &op::ValidateAPIKeyResponse::APIKeyDetails, options);
}

// ---- ShortURLs ----

support::Result<op::CreateResponse> ShortURLs::Create(const support::Context& ctx, const op::CreateRequestBody& request,
                                                      CallOptions options) const {
  return Invoke(sdkConfiguration_, ctx, Row("create"), rf::AnyRef::Of(request), rf::AnyRef(),
                &op::CreateResponse::ShortURL, options);
}

// ---- Events ----

support::Result<op::GetWorkspaceEventsByTargetResponse> Events::GetEventsByTarget(
    const support::Context& ctx, const op::GetWorkspaceEventsByTargetRequest& request, CallOptions options) const {
  op::GetWorkspaceEventsByTargetGlobals globals = WorkspaceGlobals(sdkConfiguration_);
  return Invoke(sdkConfiguration_, ctx, Row("getWorkspaceEventsByTarget"), rf::AnyRef::Of(request),
                rf::AnyRef::Of(globals), &op::GetWorkspaceEventsByTargetResponse::CliEventBatch, options);
}

support::Result<op::GetWorkspaceTargetsResponse> Events::GetTargets(const support::Context& ctx,
                                                                    const op::GetWorkspaceTargetsRequest& request,
                                                                    CallOptions options) const {
  return Invoke(sdkConfiguration_, ctx, Row("getWorkspaceTargets"), rf::AnyRef::Of(request), rf::AnyRef(),
                &op::GetWorkspaceTargetsResponse::TargetSDKList, options);
}

support::Result<op::GetWorkspaceTargetsDeprecatedResponse> Events::GetTargetsDeprecated(
    const support::Context& ctx, const op::GetWorkspaceTargetsDeprecatedRequest& request, CallOptions options) const {
  op::GetWorkspaceTargetsDeprecatedGlobals globals = WorkspaceGlobals(sdkConfiguration_);
  return Invoke(sdkConfiguration_, ctx, Row("getWorkspaceTargetsDeprecated"), rf::AnyRef::Of(request),
                rf::AnyRef::Of(globals), &op::GetWorkspaceTargetsDeprecatedResponse::TargetSDKList, options);
}

support::Result<op::PostWorkspaceEventsResponse> Events::Post(const support::Context& ctx,
                                                              const op::PostWorkspaceEventsRequest& request,
                                                              CallOptions options) const {
  op::PostWorkspaceEventsGlobals globals = WorkspaceGlobals(sdkConfiguration_);
  return Invoke<op::PostWorkspaceEventsResponse>(sdkConfiguration_, ctx, Row("postWorkspaceEvents"),
                                                 rf::AnyRef::Of(request), rf::AnyRef::Of(globals), options);
}

support::Result<op::SearchWorkspaceEventsResponse> Events::Search(const support::Context& ctx,
                                                                  const op::SearchWorkspaceEventsRequest& request,
                                                                  CallOptions options) const {
  op::SearchWorkspaceEventsGlobals globals = WorkspaceGlobals(sdkConfiguration_);
  return Invoke(sdkConfiguration_, ctx, Row("searchWorkspaceEvents"), rf::AnyRef::Of(request),
                rf::AnyRef::Of(globals), &op::SearchWorkspaceEventsResponse::CliEventBatch, options);
}

}  // namespace platform_client
