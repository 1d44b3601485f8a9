#include "platform-client/pkg/models/operations/integrations.h"

namespace platform_client::operations {

VANTOREL_RECORD(CheckGithubAccessRequest, "operations.CheckGithubAccessRequest",
                VANTOREL_FIELD(Org, "queryParam:\"style=form,explode=true,name=org\""),
                VANTOREL_FIELD(Repo, "queryParam:\"style=form,explode=true,name=repo\""));

VANTOREL_RECORD(GithubTargetRequest, "operations.GithubTargetRequest",
                VANTOREL_FIELD(GenerateGenLockID, "queryParam:\"style=form,explode=true,name=generate_gen_lock_id\""),
                VANTOREL_FIELD(Org, "queryParam:\"style=form,explode=true,name=org\""),
                VANTOREL_FIELD(Repo, "queryParam:\"style=form,explode=true,name=repo\""));

VANTOREL_RECORD(GithubCheckPublishingSecretsRequest, "operations.GithubCheckPublishingSecretsRequest",
                VANTOREL_FIELD(GenerateGenLockID, "queryParam:\"style=form,explode=true,name=generate_gen_lock_id\""));

VANTOREL_RECORD(GetGitHubActionRequest, "operations.GetGitHubActionRequest",
                VANTOREL_FIELD(Org, "queryParam:\"style=form,explode=true,name=org\""),
                VANTOREL_FIELD(Repo, "queryParam:\"style=form,explode=true,name=repo\""),
                VANTOREL_FIELD(TargetName, "queryParam:\"style=form,explode=true,name=targetName\""));

VANTOREL_PLATFORM_MASKED_RECORD(LinkGithubAccessRequest, "operations.LinkGithubAccessRequest", "GithubOidcToken",
                VANTOREL_FIELD(GithubOidcToken, "queryParam:\"style=form,explode=true,name=github_oidc_token\""),
                VANTOREL_FIELD(GithubOrg, "queryParam:\"style=form,explode=true,name=github_org\""),
                VANTOREL_FIELD(InstallationID, "queryParam:\"style=form,explode=true,name=installation_id\""));

VANTOREL_RECORD(GetWorkspaceEventsByTargetRequest, "operations.GetWorkspaceEventsByTargetRequest",
                VANTOREL_FIELD(AfterCreatedAt, "queryParam:\"style=form,explode=true,name=after_created_at\""),
                VANTOREL_FIELD(TargetID, "pathParam:\"style=simple,explode=false,name=target_id\""),
                VANTOREL_FIELD(WorkspaceID, "pathParam:\"style=simple,explode=false,name=workspace_id\""));

VANTOREL_RECORD(GetWorkspaceTargetsRequest, "operations.GetWorkspaceTargetsRequest",
                VANTOREL_FIELD(AfterLastEventCreatedAt, "queryParam:\"style=form,explode=true,name=after_last_event_created_at\""));

VANTOREL_RECORD(GetWorkspaceTargetsDeprecatedRequest, "operations.GetWorkspaceTargetsDeprecatedRequest",
                VANTOREL_FIELD(AfterLastEventCreatedAt, "queryParam:\"style=form,explode=true,name=after_last_event_created_at\""),
                VANTOREL_FIELD(WorkspaceID, "pathParam:\"style=simple,explode=false,name=workspace_id\""));

VANTOREL_RECORD(PostWorkspaceEventsRequest, "operations.PostWorkspaceEventsRequest",
                VANTOREL_FIELD(RequestBody, "request:\"mediaType=application/json\""),
                VANTOREL_FIELD(WorkspaceID, "pathParam:\"style=simple,explode=false,name=workspace_id\""));

VANTOREL_RECORD(SearchWorkspaceEventsRequest, "operations.SearchWorkspaceEventsRequest",
                VANTOREL_FIELD(ExecutionID, "queryParam:\"style=form,explode=true,name=execution_id\""),
                VANTOREL_FIELD(GenerateGenLockID, "queryParam:\"style=form,explode=true,name=generate_gen_lock_id\""),
                VANTOREL_FIELD(InteractionType, "queryParam:\"style=form,explode=true,name=interaction_type\""),
                VANTOREL_FIELD(Limit, "queryParam:\"style=form,explode=true,name=limit\""),
                VANTOREL_FIELD(LintReportDigest, "queryParam:\"style=form,explode=true,name=lint_report_digest\""),
                VANTOREL_FIELD(OpenapiDiffReportDigest, "queryParam:\"style=form,explode=true,name=openapi_diff_report_digest\""),
                VANTOREL_FIELD(SourceRevisionDigest, "queryParam:\"style=form,explode=true,name=source_revision_digest\""),
                VANTOREL_FIELD(Success, "queryParam:\"style=form,explode=true,name=success\""),
                VANTOREL_FIELD(WorkspaceID, "pathParam:\"style=simple,explode=false,name=workspace_id\""));

VANTOREL_RECORD(MethodPaths, "operations.MethodPaths",
                VANTOREL_FIELD(Method, "queryParam:\"name=method\""),
                VANTOREL_FIELD(Path, "queryParam:\"name=path\""));

VANTOREL_RECORD(GetCodeSamplesRequest, "operations.GetCodeSamplesRequest",
                VANTOREL_FIELD(Languages, "queryParam:\"style=form,explode=true,name=languages\""),
                VANTOREL_FIELD(MethodPaths, "queryParam:\"style=form,explode=true,name=method_paths\""),
                VANTOREL_FIELD(OperationIds, "queryParam:\"style=form,explode=true,name=operation_ids\""),
                VANTOREL_FIELD(RegistryURL, "queryParam:\"style=form,explode=true,name=registry_url\""));

VANTOREL_RECORD(GetCodeSamplePreviewAsyncRequest, "operations.GetCodeSamplePreviewAsyncRequest",
                VANTOREL_FIELD(JobID, "pathParam:\"style=simple,explode=false,name=jobID\""));

VANTOREL_RECORD(GenerateCodeSamplePreviewAsyncResponseBody, "operations.GenerateCodeSamplePreviewAsyncResponseBody",
                VANTOREL_FIELD(JobID, "json:\"job_id\""),
                VANTOREL_FIELD(Status, "json:\"status\""));

VANTOREL_RECORD(GetCodeSamplePreviewAsyncResponseBody, "operations.GetCodeSamplePreviewAsyncResponseBody",
                VANTOREL_FIELD(Status, "json:\"status\""));

VANTOREL_RECORD(SuggestRequest, "operations.SuggestRequest",
                VANTOREL_FIELD(SuggestRequestBody, "request:\"mediaType=application/json\""),
                VANTOREL_FIELD(XSessionID, "header:\"style=simple,explode=false,name=x-session-id\""));

VANTOREL_RECORD(SuggestOpenAPIRequestBody, "operations.SuggestOpenAPIRequestBody",
                VANTOREL_FIELD(Opts, "multipartForm:\"name=opts,json\""),
                VANTOREL_FIELD(Schema, "multipartForm:\"file,name=schema\""));

VANTOREL_RECORD(SuggestOpenAPIRequest, "operations.SuggestOpenAPIRequest",
                VANTOREL_FIELD(RequestBody, "request:\"mediaType=multipart/form-data\""),
                VANTOREL_FIELD(XSessionID, "header:\"style=simple,explode=false,name=x-session-id\""));

VANTOREL_RECORD(SuggestOpenAPIRegistryRequest, "operations.SuggestOpenAPIRegistryRequest",
                VANTOREL_FIELD(SuggestRequestBody, "request:\"mediaType=application/json\""),
                VANTOREL_FIELD(NamespaceName, "pathParam:\"style=simple,explode=false,name=namespace_name\""),
                VANTOREL_FIELD(RevisionReference, "pathParam:\"style=simple,explode=false,name=revision_reference\""),
                VANTOREL_FIELD(XSessionID, "header:\"style=simple,explode=false,name=x-session-id\""));

}  // namespace platform_client::operations
