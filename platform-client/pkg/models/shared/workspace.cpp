/*
 * Describes the workspace, organisation, user and token structs to the reflection layer, by giving
 * each a type name and a list of its fields with their JSON keys. The structs themselves are
 * declared in the header, and each VANTOREL_DECLARE there has its record here. The two must change
 * together: a member added to a struct is not part of its field list until it is named here.
 * Members that are optional single values carry omitempty and plain ones do not, while for
 * optional lists it differs from record to record. Three token records also name one field to be
 * masked.
 */
#include "platform-client/pkg/models/shared/workspace.h"

namespace platform_client::shared {

// Inactive and TelemetryDisabled are the optional members, hence their omitempty. Verified is a
// plain bool and has none, so false is a value to be written like true.
VANTOREL_RECORD(Workspace, "shared.Workspace", VANTOREL_FIELD(CreatedAt, "json:\"created_at\""),
                VANTOREL_FIELD(ID, "json:\"id\""), VANTOREL_FIELD(Inactive, "json:\"inactive,omitempty\""),
                VANTOREL_FIELD(Name, "json:\"name\""), VANTOREL_FIELD(OrganizationID, "json:\"organization_id\""),
                VANTOREL_FIELD(Slug, "json:\"slug\""),
                VANTOREL_FIELD(TelemetryDisabled, "json:\"telemetry_disabled,omitempty\""),
                VANTOREL_FIELD(UpdatedAt, "json:\"updated_at\""), VANTOREL_FIELD(Verified, "json:\"verified\""));

// The key telemetry_disabled has no omitempty here, unlike in Workspace, because this struct holds
// it as a plain bool.
VANTOREL_RECORD(Organization, "shared.Organization", VANTOREL_FIELD(CreatedAt, "json:\"created_at\""),
                VANTOREL_FIELD(ID, "json:\"id\""), VANTOREL_FIELD(Internal, "json:\"internal,omitempty\""),
                VANTOREL_FIELD(Name, "json:\"name\""), VANTOREL_FIELD(Slug, "json:\"slug\""),
                VANTOREL_FIELD(SsoActivated, "json:\"sso_activated\""),
                VANTOREL_FIELD(SsoConnectionID, "json:\"sso_connection_id,omitempty\""),
                VANTOREL_FIELD(TelemetryDisabled, "json:\"telemetry_disabled\""),
                VANTOREL_FIELD(UpdatedAt, "json:\"updated_at\""));

// Both fields are records themselves, so their JSON is nested under these two keys and follows the
// field lists above.
VANTOREL_RECORD(WorkspaceAndOrganization, "shared.WorkspaceAndOrganization",
                VANTOREL_FIELD(Organization, "json:\"organization\""), VANTOREL_FIELD(Workspace, "json:\"workspace\""));

// An unset webhook address is an empty string under webhook_url, as the member is neither optional
// nor marked omitempty.
VANTOREL_RECORD(WorkspaceSettings, "shared.WorkspaceSettings", VANTOREL_FIELD(CreatedAt, "json:\"created_at\""),
                VANTOREL_FIELD(UpdatedAt, "json:\"updated_at\""), VANTOREL_FIELD(WebhookURL, "json:\"webhook_url\""),
                VANTOREL_FIELD(WorkspaceID, "json:\"workspace_id\""));

// The third argument names the masked field by its member name, Key, not by its JSON key. It is a
// string, so renaming the member means changing it here by hand.
VANTOREL_PLATFORM_MASKED_RECORD(WorkspaceToken, "shared.WorkspaceToken", "Key", VANTOREL_FIELD(Alg, "json:\"alg\""),
                VANTOREL_FIELD(CreatedAt, "json:\"created_at\""),
                VANTOREL_FIELD(CreatedBy, "json:\"created_by,omitempty\""),
                VANTOREL_FIELD(CreatedByName, "json:\"created_by_name,omitempty\""),
                VANTOREL_FIELD(CreatedByPhotoURL, "json:\"created_by_photo_url,omitempty\""),
                VANTOREL_FIELD(Email, "json:\"email,omitempty\""), VANTOREL_FIELD(ID, "json:\"id\""),
                VANTOREL_FIELD(Key, "json:\"key\""), VANTOREL_FIELD(LastUsed, "json:\"last_used,omitempty\""),
                VANTOREL_FIELD(Name, "json:\"name\""), VANTOREL_FIELD(WorkspaceID, "json:\"workspace_id\""));

// The domain list is optional in the struct yet has no omitempty, so a missing list is not marked
// for leaving out.
VANTOREL_RECORD(SSOMetadata, "shared.SSOMetadata", VANTOREL_FIELD(SsoActivated, "json:\"sso_activated\""),
                VANTOREL_FIELD(SsoDomains, "json:\"sso_domains\""));

// The flags are of two kinds: admin, confirmed, email_verified and whitelisted are plain, while
// internal and has_created_api_key can be absent and carry omitempty.
VANTOREL_RECORD(User, "shared.User", VANTOREL_FIELD(Admin, "json:\"admin\""),
                VANTOREL_FIELD(Confirmed, "json:\"confirmed\""), VANTOREL_FIELD(CreatedAt, "json:\"created_at\""),
                VANTOREL_FIELD(DefaultWorkspaceID, "json:\"default_workspace_id,omitempty\""),
                VANTOREL_FIELD(DisplayName, "json:\"display_name\""), VANTOREL_FIELD(Email, "json:\"email\""),
                VANTOREL_FIELD(EmailVerified, "json:\"email_verified\""),
                VANTOREL_FIELD(GithubHandle, "json:\"github_handle,omitempty\""),
                VANTOREL_FIELD(HasCreatedAPIKey, "json:\"has_created_api_key,omitempty\""),
                VANTOREL_FIELD(ID, "json:\"id\""), VANTOREL_FIELD(Internal, "json:\"internal,omitempty\""),
                VANTOREL_FIELD(LastLoginAt, "json:\"last_login_at,omitempty\""),
                VANTOREL_FIELD(PhotoURL, "json:\"photo_url,omitempty\""),
                VANTOREL_FIELD(PylonIdentityHash, "json:\"pylon_identity_hash,omitempty\""),
                VANTOREL_FIELD(UpdatedAt, "json:\"updated_at\""), VANTOREL_FIELD(Whitelisted, "json:\"whitelisted\""));

// The two optional members differ: sso_metadata may be left out, but users is not marked for that
// even when it holds no list.
VANTOREL_RECORD(WorkspaceTeamResponse, "shared.WorkspaceTeamResponse",
                VANTOREL_FIELD(SsoMetadata, "json:\"sso_metadata,omitempty\""), VANTOREL_FIELD(Users, "json:\"users\""));

VANTOREL_RECORD(Relationship, "shared.Relationship", VANTOREL_FIELD(UserID, "json:\"user_id\""),
                VANTOREL_FIELD(WorkspaceID, "json:\"workspace_id\""));

// Only the link can be missing; the relationship is a plain member and goes with every answer.
VANTOREL_RECORD(WorkspaceInviteResponse, "shared.WorkspaceInviteResponse",
                VANTOREL_FIELD(InviteLink, "json:\"invite_link,omitempty\""),
                VANTOREL_FIELD(Relationship, "json:\"relationship\""));

// Workspace data is flattened here under prefixed keys such as workspace_id, not nested as in
// WorkspaceAndOrganization.
VANTOREL_RECORD(APIKeyDetails, "shared.APIKeyDetails", VANTOREL_FIELD(OrgSlug, "json:\"org_slug\""),
                VANTOREL_FIELD(TelemetryDisabled, "json:\"telemetry_disabled\""),
                VANTOREL_FIELD(WorkspaceCreatedAt, "json:\"workspace_created_at\""),
                VANTOREL_FIELD(WorkspaceID, "json:\"workspace_id\""),
                VANTOREL_FIELD(WorkspaceSlug, "json:\"workspace_slug\""));

// Registered with a name and no fields, so that AccessToken can list it as a field type.
VANTOREL_RECORD(Claims, "shared.Claims");

// Every field has omitempty, matching a struct in which every member is optional.
VANTOREL_RECORD(AccessTokenUser, "shared.AccessTokenUser", VANTOREL_FIELD(Admin, "json:\"admin,omitempty\""),
                VANTOREL_FIELD(CreatedAt, "json:\"created_at,omitempty\""),
                VANTOREL_FIELD(DisplayName, "json:\"display_name,omitempty\""),
                VANTOREL_FIELD(Email, "json:\"email,omitempty\""),
                VANTOREL_FIELD(EmailVerified, "json:\"email_verified,omitempty\""),
                VANTOREL_FIELD(ID, "json:\"id,omitempty\""));

VANTOREL_RECORD(Workspaces, "shared.Workspaces", VANTOREL_FIELD(ID, "json:\"id,omitempty\""),
                VANTOREL_FIELD(Name, "json:\"name,omitempty\""),
                VANTOREL_FIELD(UpdatedAt, "json:\"updated_at,omitempty\""));

// The masked name AccessToken means the string member, which shares its name with the type. The
// nested user and workspaces are not named for masking.
VANTOREL_PLATFORM_MASKED_RECORD(AccessToken, "shared.AccessToken", "AccessToken", VANTOREL_FIELD(AccessToken, "json:\"access_token\""),
                VANTOREL_FIELD(Claims, "json:\"claims\""), VANTOREL_FIELD(User, "json:\"user\""),
                VANTOREL_FIELD(Workspaces, "json:\"workspaces,omitempty\""));

// Token holds the secret and is the masked field; TokenName and TargetID remain ordinary fields.
VANTOREL_PLATFORM_MASKED_RECORD(PublishingToken, "shared.PublishingToken", "Token", VANTOREL_FIELD(CreatedAt, "json:\"created_at\""),
                VANTOREL_FIELD(CreatedBy, "json:\"created_by\""), VANTOREL_FIELD(ID, "json:\"id\""),
                VANTOREL_FIELD(OrganizationID, "json:\"organization_id\""),
                VANTOREL_FIELD(TargetID, "json:\"target_id\""),
                VANTOREL_FIELD(TargetResource, "json:\"target_resource\""), VANTOREL_FIELD(Token, "json:\"token\""),
                VANTOREL_FIELD(TokenName, "json:\"token_name\""),
                VANTOREL_FIELD(UpdatedAt, "json:\"updated_at,omitempty\""),
                VANTOREL_FIELD(UpdatedBy, "json:\"updated_by,omitempty\""),
                VANTOREL_FIELD(ValidUntil, "json:\"valid_until\""),
                VANTOREL_FIELD(WorkspaceID, "json:\"workspace_id\""));

}  // namespace platform_client::shared
