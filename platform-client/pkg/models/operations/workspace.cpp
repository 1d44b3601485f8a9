/*
 * Ties each request and body record declared in the header to a runtime name and gives each of its
 * fields a tag. The tag says where a value travels: in the query, in the path, as the JSON request
 * body, or under a key of a JSON object. The generic code that builds URLs, queries and bodies
 * receives records as type-erased references, so these tags, not the C++ member names, fix the
 * wire format. A path name must match its placeholder in the operation's path template exactly, so
 * workspace_id fills {workspace_id}.
 */
#include "platform-client/pkg/models/operations/workspace.h"

namespace platform_client::operations {

// Adjacent string literals are joined, so NAME has to be a literal: PATH_PARAM("tokenID") yields
// pathParam:"style=simple,explode=false,name=tokenID".
#define PATH_PARAM(NAME) "pathParam:\"style=simple,explode=false,name=" NAME "\""
// Marks a field as the complete request body, so the member's own name does not appear as a key in
// the JSON.
#define JSON_BODY "request:\"mediaType=application/json\""

VANTOREL_RECORD(GetAccessTokenRequest, "operations.GetAccessTokenRequest",
                VANTOREL_FIELD(WorkspaceID, "queryParam:\"style=form,explode=true,name=workspace_id\""));
VANTOREL_RECORD(GetOrganizationRequest, "operations.GetOrganizationRequest",
                VANTOREL_FIELD(OrganizationID, PATH_PARAM("organizationID")));
VANTOREL_RECORD(PublishingTokenRequest, "operations.PublishingTokenRequest",
                VANTOREL_FIELD(TokenID, PATH_PARAM("tokenID")));
VANTOREL_RECORD(CreatePublishingTokenRequestBody, "operations.CreatePublishingTokenRequestBody",
                VANTOREL_FIELD(TargetID, "json:\"target_id\""), VANTOREL_FIELD(TargetResource, "json:\"target_resource\""),
                VANTOREL_FIELD(TokenName, "json:\"token_name\""), VANTOREL_FIELD(ValidUntil, "json:\"valid_until\""));
// An unset token_name is left out, while valid_until has no omitempty and is written even at its
// zero value: a default body gives {"valid_until":"0001-01-01T00:00:00Z"}.
VANTOREL_RECORD(UpdatePublishingTokenExpirationRequestBody, "operations.UpdatePublishingTokenExpirationRequestBody",
                VANTOREL_FIELD(TokenName, "json:\"token_name,omitempty\""),
                VANTOREL_FIELD(ValidUntil, "json:\"valid_until\""));
VANTOREL_RECORD(UpdatePublishingTokenExpirationRequest, "operations.UpdatePublishingTokenExpirationRequest",
                VANTOREL_FIELD(RequestBody, JSON_BODY), VANTOREL_FIELD(TokenID, PATH_PARAM("tokenID")));
// Each key here is omitempty, matching the optional members in the header.
VANTOREL_RECORD(GetPublishingTokenPublicMetadataResponseBody, "operations.GetPublishingTokenPublicMetadataResponseBody",
                VANTOREL_FIELD(OrganizationID, "json:\"organization_id,omitempty\""),
                VANTOREL_FIELD(TargetID, "json:\"target_id,omitempty\""),
                VANTOREL_FIELD(TargetResource, "json:\"target_resource,omitempty\""),
                VANTOREL_FIELD(ValidUntil, "json:\"valid_until,omitempty\""),
                VANTOREL_FIELD(WorkspaceID, "json:\"workspace_id,omitempty\""));
VANTOREL_RECORD(CreateWorkspaceTokenRequest, "operations.CreateWorkspaceTokenRequest",
                VANTOREL_FIELD(WorkspaceToken, JSON_BODY), VANTOREL_FIELD(WorkspaceID, PATH_PARAM("workspace_id")));
VANTOREL_RECORD(DeleteWorkspaceTokenRequest, "operations.DeleteWorkspaceTokenRequest",
                VANTOREL_FIELD(TokenID, PATH_PARAM("tokenID")), VANTOREL_FIELD(WorkspaceID, PATH_PARAM("workspace_id")));
VANTOREL_RECORD(GrantUserAccessToWorkspaceRequest, "operations.GrantUserAccessToWorkspaceRequest",
                VANTOREL_FIELD(Email, PATH_PARAM("email")), VANTOREL_FIELD(WorkspaceID, PATH_PARAM("workspace_id")));
// This path name is spelled userId, unlike tokenID and organizationID, and has to stay that way to
// match its placeholder.
VANTOREL_RECORD(RevokeUserAccessToWorkspaceRequest, "operations.RevokeUserAccessToWorkspaceRequest",
                VANTOREL_FIELD(UserID, PATH_PARAM("userId")), VANTOREL_FIELD(WorkspaceID, PATH_PARAM("workspace_id")));
VANTOREL_RECORD(UpdateWorkspaceDetailsRequest, "operations.UpdateWorkspaceDetailsRequest",
                VANTOREL_FIELD(Workspace, JSON_BODY), VANTOREL_FIELD(WorkspaceID, PATH_PARAM("workspace_id")));
VANTOREL_RECORD(UpdateWorkspaceSettingsRequest, "operations.UpdateWorkspaceSettingsRequest",
                VANTOREL_FIELD(WorkspaceSettings, JSON_BODY), VANTOREL_FIELD(WorkspaceID, PATH_PARAM("workspace_id")));

#undef PATH_PARAM
#undef JSON_BODY

}  // namespace platform_client::operations
