#include "platform-client/pkg/models/shared/service.h"

namespace platform_client::shared {

VANTOREL_RECORD(SchemaFile, "shared.SchemaFile",
                VANTOREL_FIELD(Content, "multipartForm:\"content\""),
                VANTOREL_FIELD(FileName, "multipartForm:\"name=fileName\""));

VANTOREL_RECORD(CodeSampleSchemaInput, "shared.CodeSampleSchemaInput",
                VANTOREL_FIELD(Language, "multipartForm:\"name=language\""),
                VANTOREL_FIELD(OperationIds, "multipartForm:\"name=operation_ids\""),
                VANTOREL_FIELD(PackageName, "multipartForm:\"name=package_name\""),
                VANTOREL_FIELD(SchemaFile, "multipartForm:\"file,name=schema_file\""),
                VANTOREL_FIELD(SDKClassName, "multipartForm:\"name=sdk_class_name\""));

VANTOREL_RECORD(UsageSnippet, "shared.UsageSnippet",
                VANTOREL_FIELD(Code, "json:\"code\""),
                VANTOREL_FIELD(Language, "json:\"language\""),
                VANTOREL_FIELD(Method, "json:\"method\""),
                VANTOREL_FIELD(OperationID, "json:\"operationId\""),
                VANTOREL_FIELD(Path, "json:\"path\""));

VANTOREL_RECORD(UsageSnippets, "shared.UsageSnippets",
                VANTOREL_FIELD(Snippets, "json:\"snippets\""));

VANTOREL_RECORD(Diagnostic, "shared.Diagnostic",
                VANTOREL_FIELD(HelpMessage, "json:\"helpMessage,omitempty\""),
                VANTOREL_FIELD(Message, "json:\"message\""),
                VANTOREL_FIELD(Path, "json:\"path\""),
                VANTOREL_FIELD(Type, "json:\"type\""));

VANTOREL_RECORD(License, "shared.License",
                VANTOREL_FIELD(Identifier, "json:\"identifier,omitempty\""));

VANTOREL_RECORD(OASInfo, "shared.OASInfo",
                VANTOREL_FIELD(Description, "json:\"description\""),
                VANTOREL_FIELD(License, "json:\"license\""),
                VANTOREL_FIELD(Summary, "json:\"summary\""),
                VANTOREL_FIELD(Title, "json:\"title\""),
                VANTOREL_FIELD(Version, "json:\"version\""));

VANTOREL_RECORD(OASOperation, "shared.OASOperation",
                VANTOREL_FIELD(Description, "json:\"description\""),
                VANTOREL_FIELD(GroupOverride, "json:\"group_override,omitempty\""),
                VANTOREL_FIELD(Method, "json:\"method\""),
                VANTOREL_FIELD(MethodNameOverride, "json:\"method_name_override,omitempty\""),
                VANTOREL_FIELD(OperationID, "json:\"operation_id\""),
                VANTOREL_FIELD(Path, "json:\"path\""),
                VANTOREL_FIELD(Tags, "json:\"tags\""));

VANTOREL_RECORD(OASSummary, "shared.OASSummary",
                VANTOREL_FIELD(Info, "json:\"info\""),
                VANTOREL_FIELD(Operations, "json:\"operations\""));

VANTOREL_RECORD(SuggestRequestBody, "shared.SuggestRequestBody",
                VANTOREL_FIELD(Diagnostics, "json:\"diagnostics\""),
                VANTOREL_FIELD(OasSummary, "json:\"oas_summary\""),
                VANTOREL_FIELD(SuggestionType, "json:\"suggestion_type\""));

VANTOREL_RECORD(SuggestOptsOld, "shared.SuggestOptsOld",
                VANTOREL_FIELD(Diagnostics, "json:\"diagnostics,omitempty\""),
                VANTOREL_FIELD(SuggestionType, "json:\"suggestion_type\""));

VANTOREL_RECORD(SuggestItemsRequestBody, "shared.SuggestItemsRequestBody",
                VANTOREL_FIELD(Items, "json:\"items\""),
                VANTOREL_FIELD(Prompt, "json:\"prompt\""));

VANTOREL_RECORD(Report, "shared.Report",
                VANTOREL_FIELD(Type, "json:\"type,omitempty\""));

VANTOREL_RECORD(SchemaStoreItem, "shared.SchemaStoreItem",
                VANTOREL_FIELD(CreatedAt, "json:\"created_at\""),
                VANTOREL_FIELD(Format, "json:\"format\""),
                VANTOREL_FIELD(ID, "json:\"id\""),
                VANTOREL_FIELD(PackageName, "json:\"packageName\""),
                VANTOREL_FIELD(SDKClassname, "json:\"sdkClassname\""),
                VANTOREL_FIELD(Spec, "json:\"spec\""));

VANTOREL_RECORD(ShortURL, "shared.ShortURL",
                VANTOREL_FIELD(FullURL, "json:\"full_url\""),
                VANTOREL_FIELD(ShortURL, "json:\"short_url\""));

VANTOREL_RECORD(TargetSDK, "shared.TargetSDK",
                VANTOREL_FIELD(CommitHead, "json:\"commit_head,omitempty\""),
                VANTOREL_FIELD(ContinuousIntegrationEnvironment, "json:\"continuous_integration_environment,omitempty\""),
                VANTOREL_FIELD(Error, "json:\"error,omitempty\""),
                VANTOREL_FIELD(GenerateConfigPostVersion, "json:\"generate_config_post_version,omitempty\""),
                VANTOREL_FIELD(GenerateEligibleFeatures, "json:\"generate_eligible_features,omitempty\""),
                VANTOREL_FIELD(GenerateGenLockID, "json:\"generate_gen_lock_id\""),
                VANTOREL_FIELD(GenerateGenLockPreFeatures, "json:\"generate_gen_lock_pre_features,omitempty\""),
                VANTOREL_FIELD(GenerateGenLockPreVersion, "json:\"generate_gen_lock_pre_version,omitempty\""),
                VANTOREL_FIELD(GenerateNumberOfOperationsIgnored, "json:\"generate_number_of_operations_ignored,omitempty\""),
                VANTOREL_FIELD(GenerateNumberOfOperationsUsed, "json:\"generate_number_of_operations_used,omitempty\""),
                VANTOREL_FIELD(GenerateNumberOfTerraformResources, "json:\"generate_number_of_terraform_resources,omitempty\""),
                VANTOREL_FIELD(GeneratePublished, "json:\"generate_published,omitempty\""),
                VANTOREL_FIELD(GenerateTarget, "json:\"generate_target\""),
                VANTOREL_FIELD(GenerateTargetName, "json:\"generate_target_name,omitempty\""),
                VANTOREL_FIELD(GenerateTargetVersion, "json:\"generate_target_version,omitempty\""),
                VANTOREL_FIELD(GhActionOrganization, "json:\"gh_action_organization,omitempty\""),
                VANTOREL_FIELD(GhActionRef, "json:\"gh_action_ref,omitempty\""),
                VANTOREL_FIELD(GhActionRepository, "json:\"gh_action_repository,omitempty\""),
                VANTOREL_FIELD(GhActionRunLink, "json:\"gh_action_run_link,omitempty\""),
                VANTOREL_FIELD(GhActionVersion, "json:\"gh_action_version,omitempty\""),
                VANTOREL_FIELD(GitRelativeCwd, "json:\"git_relative_cwd,omitempty\""),
                VANTOREL_FIELD(GitRemoteDefaultOwner, "json:\"git_remote_default_owner,omitempty\""),
                VANTOREL_FIELD(GitRemoteDefaultRepo, "json:\"git_remote_default_repo,omitempty\""),
                VANTOREL_FIELD(GitUserEmail, "json:\"git_user_email,omitempty\""),
                VANTOREL_FIELD(GitUserName, "json:\"git_user_name,omitempty\""),
                VANTOREL_FIELD(Hostname, "json:\"hostname,omitempty\""),
                VANTOREL_FIELD(ID, "json:\"id\""),
                VANTOREL_FIELD(LastEventCreatedAt, "json:\"last_event_created_at\""),
                VANTOREL_FIELD(LastEventID, "json:\"last_event_id\""),
                VANTOREL_FIELD(LastEventInteractionType, "json:\"last_event_interaction_type\""),
                VANTOREL_FIELD(LastPublishCreatedAt, "json:\"last_publish_created_at,omitempty\""),
                VANTOREL_FIELD(LastPublishGhActionRunLink, "json:\"last_publish_gh_action_run_link,omitempty\""),
                VANTOREL_FIELD(PublishPackageName, "json:\"publish_package_name,omitempty\""),
                VANTOREL_FIELD(PublishPackageRegistryName, "json:\"publish_package_registry_name,omitempty\""),
                VANTOREL_FIELD(PublishPackageURL, "json:\"publish_package_url,omitempty\""),
                VANTOREL_FIELD(PublishPackageVersion, "json:\"publish_package_version,omitempty\""),
                VANTOREL_FIELD(RepoLabel, "json:\"repo_label,omitempty\""),
                VANTOREL_FIELD(SourceBlobDigest, "json:\"source_blob_digest,omitempty\""),
                VANTOREL_FIELD(SourceNamespaceName, "json:\"source_namespace_name,omitempty\""),
                VANTOREL_FIELD(SourceRevisionDigest, "json:\"source_revision_digest,omitempty\""),
                VANTOREL_FIELD(Success, "json:\"success,omitempty\""),
                VANTOREL_FIELD(WorkflowLockPostRaw, "json:\"workflow_lock_post_raw,omitempty\""),
                VANTOREL_FIELD(WorkflowLockPreRaw, "json:\"workflow_lock_pre_raw,omitempty\""),
                VANTOREL_FIELD(WorkflowPostRaw, "json:\"workflow_post_raw,omitempty\""),
                VANTOREL_FIELD(WorkflowPreRaw, "json:\"workflow_pre_raw,omitempty\""));

}  // namespace platform_client::shared
