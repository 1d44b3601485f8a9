#include "platform-client/pkg/models/shared/github.h"

namespace platform_client::shared {

VANTOREL_RECORD(GithubConfigureCodeSamplesRequest, "shared.GithubConfigureCodeSamplesRequest",
                VANTOREL_FIELD(Org, "json:\"org\""),
                VANTOREL_FIELD(Repo, "json:\"repo\""),
                VANTOREL_FIELD(TargetName, "json:\"targetName\""));

VANTOREL_PLATFORM_MASKED_RECORD(Auth, "shared.Auth", "Secret",
                VANTOREL_FIELD(Header, "json:\"header\""),
                VANTOREL_FIELD(Secret, "json:\"secret\""));

VANTOREL_RECORD(WorkflowDocument, "shared.WorkflowDocument",
                VANTOREL_FIELD(Auth, "json:\"auth,omitempty\""),
                VANTOREL_FIELD(Location, "json:\"location\""));

VANTOREL_RECORD(GithubConfigureCodeSamplesResponse, "shared.GithubConfigureCodeSamplesResponse",
                VANTOREL_FIELD(CodeSampleOverlayRegistryURL, "json:\"codeSampleOverlayRegistryURL\""),
                VANTOREL_FIELD(GhActionID, "json:\"ghActionID,omitempty\""),
                VANTOREL_FIELD(Source, "json:\"source\""));

VANTOREL_RECORD(GithubConfigureMintlifyRepoRequest, "shared.GithubConfigureMintlifyRepoRequest",
                VANTOREL_FIELD(Input, "json:\"input\""),
                VANTOREL_FIELD(Org, "json:\"org\""),
                VANTOREL_FIELD(Overlays, "json:\"overlays\""),
                VANTOREL_FIELD(Repo, "json:\"repo\""),
                VANTOREL_FIELD(Subdirectory, "json:\"subdirectory,omitempty\""));

VANTOREL_RECORD(GithubConfigureTargetRequest, "shared.GithubConfigureTargetRequest",
                VANTOREL_FIELD(Org, "json:\"org\""),
                VANTOREL_FIELD(RepoName, "json:\"repo_name\""));

VANTOREL_RECORD(GithubGetActionResponse, "shared.GithubGetActionResponse",
                VANTOREL_FIELD(RunStatus, "json:\"run_status,omitempty\""),
                VANTOREL_FIELD(RunURL, "json:\"run_url,omitempty\""));

VANTOREL_RECORD(GithubMissingPublishingSecretsResponse, "shared.GithubMissingPublishingSecretsResponse",
                VANTOREL_FIELD(MissingSecrets, "json:\"missing_secrets,omitempty\""));

VANTOREL_RECORD(PullRequestMetadata, "shared.PullRequestMetadata",
                VANTOREL_FIELD(BaseBranch, "json:\"base_branch,omitempty\""),
                VANTOREL_FIELD(CanMerge, "json:\"can_merge,omitempty\""),
                VANTOREL_FIELD(CreatedAt, "json:\"created_at,omitempty\""),
                VANTOREL_FIELD(Description, "json:\"description,omitempty\""),
                VANTOREL_FIELD(HeadBranch, "json:\"head_branch,omitempty\""),
                VANTOREL_FIELD(Labels, "json:\"labels,omitempty\""),
                VANTOREL_FIELD(RequestedReviewers, "json:\"requested_reviewers,omitempty\""),
                VANTOREL_FIELD(Status, "json:\"status,omitempty\""),
                VANTOREL_FIELD(Title, "json:\"title,omitempty\""));

VANTOREL_RECORD(GithubPublishingPRResponse, "shared.GithubPublishingPRResponse",
                VANTOREL_FIELD(PendingVersion, "json:\"pending_version,omitempty\""),
                VANTOREL_FIELD(PullRequest, "json:\"pull_request,omitempty\""),
                VANTOREL_FIELD(PullRequestMetadata, "json:\"pull_request_metadata,omitempty\""));

VANTOREL_RECORD(Actions, "shared.Actions",
                VANTOREL_FIELD(GenerationActionConfigured, "json:\"generation_action_configured\""),
                VANTOREL_FIELD(PublishActionConfigured, "json:\"publish_action_configured\""));

VANTOREL_RECORD(Secrets, "shared.Secrets",
                VANTOREL_FIELD(APIKeyConfigured, "json:\"api_key_configured\""),
                VANTOREL_FIELD(PublishingSecretsConfigured, "json:\"publishing_secrets_configured\""));

VANTOREL_RECORD(GithubSetupStateResponse, "shared.GithubSetupStateResponse",
                VANTOREL_FIELD(Actions, "json:\"actions\""),
                VANTOREL_FIELD(AppInstalled, "json:\"app_installed\""),
                VANTOREL_FIELD(Secrets, "json:\"secrets\""));

VANTOREL_PLATFORM_MASKED_RECORD(GithubStorePublishingSecretsRequest, "shared.GithubStorePublishingSecretsRequest", "Secrets",
                VANTOREL_FIELD(GenerateGenLockID, "json:\"generate_gen_lock_id\""),
                VANTOREL_FIELD(Secrets, "json:\"secrets,omitempty\""));

VANTOREL_RECORD(GithubTriggerActionRequest, "shared.GithubTriggerActionRequest",
                VANTOREL_FIELD(Force, "json:\"force,omitempty\""),
                VANTOREL_FIELD(GenLockID, "json:\"gen_lock_id\""),
                VANTOREL_FIELD(Org, "json:\"org\""),
                VANTOREL_FIELD(RepoName, "json:\"repo_name\""),
                VANTOREL_FIELD(SetVersion, "json:\"set_version,omitempty\""),
                VANTOREL_FIELD(TargetName, "json:\"target_name,omitempty\""));

}  // namespace platform_client::shared
