// GitHub integration records: setup state, configuration requests, publishing secrets, runs and
// publishing pull requests. Conventions: utils/records.h.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform-client/pkg/utils/records.h"
#include "support/datetime/datetime.h"
#include "support/reflect/reflect.h"

namespace platform_client::shared {

using DateTime = support::datetime::DateTime;

struct GithubConfigureCodeSamplesRequest {
  std::string Org{};
  std::string Repo{};
  std::string TargetName{};

  VANTOREL_PLATFORM_RECORD(GithubConfigureCodeSamplesRequest);
  VANTOREL_GET(Org);
  VANTOREL_GET(Repo);
  VANTOREL_GET(TargetName);
};
VANTOREL_DECLARE(GithubConfigureCodeSamplesRequest);

// The header credential of a workflow document.
struct Auth {
  std::string Header{};
  std::string Secret{};

  VANTOREL_PLATFORM_RECORD(Auth);
  VANTOREL_GET(Header);
  VANTOREL_GET(Secret);
};
VANTOREL_DECLARE(Auth);

// A document location as a workflow file names it.
struct WorkflowDocument {
  std::optional<shared::Auth> Auth{};
  std::string Location{};

  VANTOREL_PLATFORM_RECORD(WorkflowDocument);
  VANTOREL_GET(Auth);
  VANTOREL_GET(Location);
};
VANTOREL_DECLARE(WorkflowDocument);

struct GithubConfigureCodeSamplesResponse {
  std::string CodeSampleOverlayRegistryURL{};
  std::optional<std::string> GhActionID{};
  WorkflowDocument Source{};

  VANTOREL_PLATFORM_RECORD(GithubConfigureCodeSamplesResponse);
  VANTOREL_GET(CodeSampleOverlayRegistryURL);
  VANTOREL_GET(GhActionID);
  VANTOREL_GET(Source);
};
VANTOREL_DECLARE(GithubConfigureCodeSamplesResponse);

struct GithubConfigureMintlifyRepoRequest {
  std::string Input{};
  std::string Org{};
  std::optional<std::vector<std::string>> Overlays{};
  std::string Repo{};
  std::optional<std::string> Subdirectory{};

  VANTOREL_PLATFORM_RECORD(GithubConfigureMintlifyRepoRequest);
  VANTOREL_GET(Input);
  VANTOREL_GET(Org);
  VANTOREL_GET_LIST(Overlays);
  VANTOREL_GET(Repo);
  VANTOREL_GET(Subdirectory);
};
VANTOREL_DECLARE(GithubConfigureMintlifyRepoRequest);

struct GithubConfigureTargetRequest {
  std::string Org{};
  std::string RepoName{};

  VANTOREL_PLATFORM_RECORD(GithubConfigureTargetRequest);
  VANTOREL_GET(Org);
  VANTOREL_GET(RepoName);
};
VANTOREL_DECLARE(GithubConfigureTargetRequest);

// The latest GitHub Actions run of a target.
struct GithubGetActionResponse {
  std::optional<std::string> RunStatus{};
  std::optional<std::string> RunURL{};

  VANTOREL_PLATFORM_RECORD(GithubGetActionResponse);
  VANTOREL_GET(RunStatus);
  VANTOREL_GET(RunURL);
};
VANTOREL_DECLARE(GithubGetActionResponse);

struct GithubMissingPublishingSecretsResponse {
  std::optional<std::vector<std::string>> MissingSecrets{};

  VANTOREL_PLATFORM_RECORD(GithubMissingPublishingSecretsResponse);
  VANTOREL_GET(MissingSecrets);
};
VANTOREL_DECLARE(GithubMissingPublishingSecretsResponse);

struct PullRequestMetadata {
  std::optional<std::string> BaseBranch{};
  std::optional<bool> CanMerge{};
  std::optional<DateTime> CreatedAt{};
  std::optional<std::string> Description{};
  std::optional<std::string> HeadBranch{};
  std::optional<std::vector<std::string>> Labels{};
  std::optional<std::vector<std::string>> RequestedReviewers{};
  std::optional<std::string> Status{};
  std::optional<std::string> Title{};

  VANTOREL_PLATFORM_RECORD(PullRequestMetadata);
  VANTOREL_PLATFORM_JSON_HOOKS();
  VANTOREL_GET(BaseBranch);
  VANTOREL_GET(CanMerge);
  VANTOREL_GET(CreatedAt);
  VANTOREL_GET(Description);
  VANTOREL_GET(HeadBranch);
  VANTOREL_GET(Labels);
  VANTOREL_GET(RequestedReviewers);
  VANTOREL_GET(Status);
  VANTOREL_GET(Title);
};
VANTOREL_DECLARE(PullRequestMetadata);

// The open publishing pull request of a target.
struct GithubPublishingPRResponse {
  std::optional<std::string> PendingVersion{};
  std::optional<std::string> PullRequest{};
  std::optional<shared::PullRequestMetadata> PullRequestMetadata{};

  VANTOREL_PLATFORM_RECORD(GithubPublishingPRResponse);
  VANTOREL_GET(PendingVersion);
  VANTOREL_GET(PullRequest);
  VANTOREL_GET(PullRequestMetadata);
};
VANTOREL_DECLARE(GithubPublishingPRResponse);

struct Actions {
  bool GenerationActionConfigured = false;
  bool PublishActionConfigured = false;

  VANTOREL_PLATFORM_RECORD(Actions);
  VANTOREL_GET(GenerationActionConfigured);
  VANTOREL_GET(PublishActionConfigured);
};
VANTOREL_DECLARE(Actions);

struct Secrets {
  bool APIKeyConfigured = false;
  bool PublishingSecretsConfigured = false;

  VANTOREL_PLATFORM_RECORD(Secrets);
  VANTOREL_GET(APIKeyConfigured);
  VANTOREL_GET(PublishingSecretsConfigured);
};
VANTOREL_DECLARE(Secrets);

struct GithubSetupStateResponse {
  shared::Actions Actions{};
  bool AppInstalled = false;
  shared::Secrets Secrets{};

  VANTOREL_PLATFORM_RECORD(GithubSetupStateResponse);
  VANTOREL_GET(Actions);
  VANTOREL_GET(AppInstalled);
  VANTOREL_GET(Secrets);
};
VANTOREL_DECLARE(GithubSetupStateResponse);

struct GithubStorePublishingSecretsRequest {
  std::string GenerateGenLockID{};
  std::optional<std::map<std::string, std::string>> Secrets{};

  VANTOREL_PLATFORM_RECORD(GithubStorePublishingSecretsRequest);
  VANTOREL_GET(GenerateGenLockID);
  VANTOREL_GET(Secrets);
};
VANTOREL_DECLARE(GithubStorePublishingSecretsRequest);

struct GithubTriggerActionRequest {
  std::optional<bool> Force{};
  std::string GenLockID{};
  std::string Org{};
  std::string RepoName{};
  std::optional<std::string> SetVersion{};
  std::optional<std::string> TargetName{};

  VANTOREL_PLATFORM_RECORD(GithubTriggerActionRequest);
  VANTOREL_GET(Force);
  VANTOREL_GET(GenLockID);
  VANTOREL_GET(Org);
  VANTOREL_GET(RepoName);
  VANTOREL_GET(SetVersion);
  VANTOREL_GET(TargetName);
};
VANTOREL_DECLARE(GithubTriggerActionRequest);

}  // namespace platform_client::shared
