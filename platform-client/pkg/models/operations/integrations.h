// Records of the GitHub, event, code-sample and suggestion operations. Conventions:
// utils/records.h and operations/common.h.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform-client/pkg/models/operations/common.h"
#include "platform-client/pkg/models/operations/enums.h"
#include "platform-client/pkg/models/shared/cli_event.h"
#include "platform-client/pkg/models/shared/enums.h"
#include "platform-client/pkg/models/shared/github.h"
#include "platform-client/pkg/models/shared/service.h"
#include "platform-client/pkg/utils/records.h"
#include "support/datetime/datetime.h"
#include "support/reflect/reflect.h"

namespace platform_client::operations {

using DateTime = support::datetime::DateTime;

// ---- globals ----
using GetWorkspaceEventsByTargetGlobals = WorkspaceParam;
using GetWorkspaceTargetsDeprecatedGlobals = WorkspaceParam;
using PostWorkspaceEventsGlobals = WorkspaceParam;
using SearchWorkspaceEventsGlobals = WorkspaceParam;

// ---- GitHub ----

struct CheckGithubAccessRequest {
  std::string Org{};
  std::string Repo{};

  VANTOREL_PLATFORM_RECORD(CheckGithubAccessRequest);
  VANTOREL_GET(Org);
  VANTOREL_GET(Repo);
};
VANTOREL_DECLARE(CheckGithubAccessRequest);

// A target of a repository.
struct GithubTargetRequest {
  std::string GenerateGenLockID{};
  std::string Org{};
  std::string Repo{};

  VANTOREL_PLATFORM_RECORD(GithubTargetRequest);
  VANTOREL_GET(GenerateGenLockID);
  VANTOREL_GET(Org);
  VANTOREL_GET(Repo);
};
VANTOREL_DECLARE(GithubTargetRequest);
using GithubCheckPublishingPRsRequest = GithubTargetRequest;
using GetGithubSetupStateRequest = GithubTargetRequest;

struct GithubCheckPublishingSecretsRequest {
  std::string GenerateGenLockID{};

  VANTOREL_PLATFORM_RECORD(GithubCheckPublishingSecretsRequest);
  VANTOREL_GET(GenerateGenLockID);
};
VANTOREL_DECLARE(GithubCheckPublishingSecretsRequest);

struct GetGitHubActionRequest {
  std::string Org{};
  std::string Repo{};
  std::optional<std::string> TargetName{};

  VANTOREL_PLATFORM_RECORD(GetGitHubActionRequest);
  VANTOREL_GET(Org);
  VANTOREL_GET(Repo);
  VANTOREL_GET(TargetName);
};
VANTOREL_DECLARE(GetGitHubActionRequest);

struct LinkGithubAccessRequest {
  std::optional<std::string> GithubOidcToken{};
  std::optional<std::string> GithubOrg{};
  std::optional<std::string> InstallationID{};

  VANTOREL_PLATFORM_RECORD(LinkGithubAccessRequest);
  VANTOREL_GET(GithubOidcToken);
  VANTOREL_GET(GithubOrg);
  VANTOREL_GET(InstallationID);
};
VANTOREL_DECLARE(LinkGithubAccessRequest);

// ---- events ----

struct GetWorkspaceEventsByTargetRequest {
  std::optional<DateTime> AfterCreatedAt{};
  std::string TargetID{};
  std::optional<std::string> WorkspaceID{};

  VANTOREL_PLATFORM_RECORD(GetWorkspaceEventsByTargetRequest);
  VANTOREL_PLATFORM_JSON_HOOKS();
  VANTOREL_GET(AfterCreatedAt);
  VANTOREL_GET(TargetID);
  VANTOREL_GET(WorkspaceID);
};
VANTOREL_DECLARE(GetWorkspaceEventsByTargetRequest);

struct GetWorkspaceTargetsRequest {
  std::optional<DateTime> AfterLastEventCreatedAt{};

  VANTOREL_PLATFORM_RECORD(GetWorkspaceTargetsRequest);
  VANTOREL_PLATFORM_JSON_HOOKS();
  VANTOREL_GET(AfterLastEventCreatedAt);
};
VANTOREL_DECLARE(GetWorkspaceTargetsRequest);

struct GetWorkspaceTargetsDeprecatedRequest {
  std::optional<DateTime> AfterLastEventCreatedAt{};
  std::optional<std::string> WorkspaceID{};

  VANTOREL_PLATFORM_RECORD(GetWorkspaceTargetsDeprecatedRequest);
  VANTOREL_PLATFORM_JSON_HOOKS();
  VANTOREL_GET(AfterLastEventCreatedAt);
  VANTOREL_GET(WorkspaceID);
};
VANTOREL_DECLARE(GetWorkspaceTargetsDeprecatedRequest);

// The events to store, sent as a JSON array.
struct PostWorkspaceEventsRequest {
  std::optional<std::vector<shared::CliEvent>> RequestBody{};
  std::optional<std::string> WorkspaceID{};

  VANTOREL_PLATFORM_RECORD(PostWorkspaceEventsRequest);
  VANTOREL_GET_LIST(RequestBody);
  VANTOREL_GET(WorkspaceID);
};
VANTOREL_DECLARE(PostWorkspaceEventsRequest);

struct SearchWorkspaceEventsRequest {
  std::optional<std::string> ExecutionID{};
  std::optional<std::string> GenerateGenLockID{};
  std::optional<shared::InteractionType> InteractionType{};
  std::optional<std::int64_t> Limit{};
  std::optional<std::string> LintReportDigest{};
  std::optional<std::string> OpenapiDiffReportDigest{};
  std::optional<std::string> SourceRevisionDigest{};
  std::optional<bool> Success{};
  std::optional<std::string> WorkspaceID{};

  VANTOREL_PLATFORM_RECORD(SearchWorkspaceEventsRequest);
  VANTOREL_GET(ExecutionID);
  VANTOREL_GET(GenerateGenLockID);
  VANTOREL_GET(InteractionType);
  VANTOREL_GET(Limit);
  VANTOREL_GET(LintReportDigest);
  VANTOREL_GET(OpenapiDiffReportDigest);
  VANTOREL_GET(SourceRevisionDigest);
  VANTOREL_GET(Success);
  VANTOREL_GET(WorkspaceID);
};
VANTOREL_DECLARE(SearchWorkspaceEventsRequest);

// ---- code samples ----

// One element of the `method_paths` query parameter.
struct MethodPaths {
  shared::HTTPMethod Method{};
  std::string Path{};

  VANTOREL_PLATFORM_RECORD(MethodPaths);
  VANTOREL_GET(Method);
  VANTOREL_GET(Path);
};
VANTOREL_DECLARE(MethodPaths);

struct GetCodeSamplesRequest {
  std::optional<std::vector<std::string>> Languages{};
  std::optional<std::vector<operations::MethodPaths>> MethodPaths{};
  std::optional<std::vector<std::string>> OperationIds{};
  std::string RegistryURL{};

  VANTOREL_PLATFORM_RECORD(GetCodeSamplesRequest);
  VANTOREL_GET(Languages);
  VANTOREL_GET(MethodPaths);
  VANTOREL_GET(OperationIds);
  VANTOREL_GET(RegistryURL);
};
VANTOREL_DECLARE(GetCodeSamplesRequest);

struct GetCodeSamplePreviewAsyncRequest {
  std::string JobID{};

  VANTOREL_PLATFORM_RECORD(GetCodeSamplePreviewAsyncRequest);
  VANTOREL_GET(JobID);
};
VANTOREL_DECLARE(GetCodeSamplePreviewAsyncRequest);

struct GenerateCodeSamplePreviewAsyncResponseBody {
  std::string JobID{};
  CodeSamplesJobStatus Status{};

  VANTOREL_PLATFORM_RECORD(GenerateCodeSamplePreviewAsyncResponseBody);
  VANTOREL_GET(JobID);
  VANTOREL_GET(Status);
};
VANTOREL_DECLARE(GenerateCodeSamplePreviewAsyncResponseBody);

struct GetCodeSamplePreviewAsyncResponseBody {
  CodeSamplesJobStatus Status{};

  VANTOREL_PLATFORM_RECORD(GetCodeSamplePreviewAsyncResponseBody);
  VANTOREL_GET(Status);
};
VANTOREL_DECLARE(GetCodeSamplePreviewAsyncResponseBody);

// ---- suggestions ----

// The document file of a suggestion body: the shape of the shared code-sample file.
using Schema = shared::SchemaFile;

struct SuggestRequest {
  shared::SuggestRequestBody SuggestRequestBody{};
  std::string XSessionID{};

  VANTOREL_PLATFORM_RECORD(SuggestRequest);
  VANTOREL_GET(SuggestRequestBody);
  VANTOREL_GET(XSessionID);
};
VANTOREL_DECLARE(SuggestRequest);

// Sent as multipart/form-data.
struct SuggestOpenAPIRequestBody {
  std::optional<shared::SuggestOptsOld> Opts{};
  operations::Schema Schema{};

  VANTOREL_PLATFORM_RECORD(SuggestOpenAPIRequestBody);
  VANTOREL_GET(Opts);
  VANTOREL_GET(Schema);
};
VANTOREL_DECLARE(SuggestOpenAPIRequestBody);

struct SuggestOpenAPIRequest {
  SuggestOpenAPIRequestBody RequestBody{};
  std::string XSessionID{};

  VANTOREL_PLATFORM_RECORD(SuggestOpenAPIRequest);
  VANTOREL_GET(RequestBody);
  VANTOREL_GET(XSessionID);
};
VANTOREL_DECLARE(SuggestOpenAPIRequest);

struct SuggestOpenAPIRegistryRequest {
  std::optional<shared::SuggestRequestBody> SuggestRequestBody{};
  std::string NamespaceName{};
  std::string RevisionReference{};
  std::string XSessionID{};

  VANTOREL_PLATFORM_RECORD(SuggestOpenAPIRegistryRequest);
  VANTOREL_GET(SuggestRequestBody);
  VANTOREL_GET(NamespaceName);
  VANTOREL_GET(RevisionReference);
  VANTOREL_GET(XSessionID);
};
VANTOREL_DECLARE(SuggestOpenAPIRegistryRequest);

// ---- responses ----

using CheckGithubAccessResponse = Response;
VANTOREL_PLATFORM_RESPONSE(GithubCheckPublishingPRsResponse, std::optional<shared::GithubPublishingPRResponse>,
                           GithubPublishingPRResponse);
VANTOREL_PLATFORM_RESPONSE(GithubCheckPublishingSecretsResponse,
                           std::optional<shared::GithubMissingPublishingSecretsResponse>,
                           GithubMissingPublishingSecretsResponse);
// Declared under another name: its getter would otherwise be named like the record.
VANTOREL_PLATFORM_RESPONSE(GithubConfigureCodeSamplesResult, std::optional<shared::GithubConfigureCodeSamplesResponse>,
                           GithubConfigureCodeSamplesResponse);
using GithubConfigureCodeSamplesResponse = GithubConfigureCodeSamplesResult;
using GithubConfigureMintlifyRepoResponse = Response;
using GithubConfigureTargetResponse = Response;
VANTOREL_PLATFORM_RESPONSE(GetGitHubActionResponse, std::optional<shared::GithubGetActionResponse>,
                           GithubGetActionResponse);
// Declared under another name: its getter would otherwise be named like the record.
VANTOREL_PLATFORM_RESPONSE(GithubSetupStateResult, std::optional<shared::GithubSetupStateResponse>,
                           GithubSetupStateResponse);
using GetGithubSetupStateResponse = GithubSetupStateResult;
using LinkGithubAccessResponse = Response;
using GithubStorePublishingSecretsResponse = Response;
using GithubTriggerActionResponse = Response;
VANTOREL_PLATFORM_RESPONSE(CliEventBatchResponse, std::optional<std::vector<shared::CliEvent>>, CliEventBatch);
using GetWorkspaceEventsByTargetResponse = CliEventBatchResponse;
using SearchWorkspaceEventsResponse = CliEventBatchResponse;
VANTOREL_PLATFORM_RESPONSE(TargetSDKListResponse, std::optional<std::vector<shared::TargetSDK>>, TargetSDKList);
using GetWorkspaceTargetsResponse = TargetSDKListResponse;
using GetWorkspaceTargetsDeprecatedResponse = TargetSDKListResponse;
using PostWorkspaceEventsResponse = Response;
VANTOREL_PLATFORM_RESPONSE(UsageSnippetsResponse, std::optional<shared::UsageSnippets>, UsageSnippets);
using GenerateCodeSamplePreviewResponse = UsageSnippetsResponse;
using GetCodeSamplesResponse = UsageSnippetsResponse;
VANTOREL_PLATFORM_RESPONSE(GenerateCodeSamplePreviewAsyncResponse,
                           std::optional<GenerateCodeSamplePreviewAsyncResponseBody>, Object);
// The finished samples (any 2XX but 202), or the state of a job not yet finished (202).
struct GetCodeSamplePreviewAsyncResponse : UsageSnippetsResponse {
  std::optional<GetCodeSamplePreviewAsyncResponseBody> Object{};
  VANTOREL_PLATFORM_RECORD(GetCodeSamplePreviewAsyncResponse);
  VANTOREL_GET(Object);
};
// The response body as a stream, unread: the caller reads and closes it.
VANTOREL_PLATFORM_RESPONSE(StreamResponse, std::shared_ptr<support::http::BodyReader>, Schema);
using SuggestResponse = StreamResponse;
using SuggestOpenAPIResponse = StreamResponse;
using SuggestOpenAPIRegistryResponse = StreamResponse;
VANTOREL_PLATFORM_RESPONSE(SuggestItemsResponse, std::optional<std::vector<std::string>>, Strings);

}  // namespace platform_client::operations
