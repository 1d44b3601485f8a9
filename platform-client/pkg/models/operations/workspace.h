// Records of the authentication, organisation, publishing-token and workspace operations.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform-client/pkg/models/operations/common.h"
#include "platform-client/pkg/models/shared/workspace.h"

namespace platform_client::operations {

using DateTime = support::datetime::DateTime;

// ---- globals ----

using CreateWorkspaceTokenGlobals = WorkspaceParam;
using DeleteWorkspaceTokenGlobals = WorkspaceParam;
using GetWorkspaceGlobals = WorkspaceParam;
using GetWorkspaceSettingsGlobals = WorkspaceParam;
using GetWorkspaceTeamGlobals = WorkspaceParam;
using GetWorkspaceTokensGlobals = WorkspaceParam;
using GrantUserAccessToWorkspaceGlobals = WorkspaceParam;
using RevokeUserAccessToWorkspaceGlobals = WorkspaceParam;
using UpdateWorkspaceDetailsGlobals = WorkspaceParam;
using UpdateWorkspaceSettingsGlobals = WorkspaceParam;

// ---- requests ----

struct GetAccessTokenRequest {
  // A plain string cannot express "not given"; an id that was never set is simply the empty
  // string.
  std::string WorkspaceID{};
  VANTOREL_PLATFORM_RECORD(GetAccessTokenRequest);
  VANTOREL_GET(WorkspaceID);
};
// Pairs with the VANTOREL_RECORD entry of the same name in workspace.cpp. A new member needs a
// VANTOREL_FIELD there too, because generic code finds fields through that list and not through
// the struct.
VANTOREL_DECLARE(GetAccessTokenRequest);

struct GetOrganizationRequest {
  // Sent as the path parameter organizationID, so it has to be filled before the URL is built.
  std::string OrganizationID{};
  VANTOREL_PLATFORM_RECORD(GetOrganizationRequest);
  VANTOREL_GET(OrganizationID);
};
VANTOREL_DECLARE(GetOrganizationRequest);

// A publishing token named in the path.
struct PublishingTokenRequest {
  // The four aliases below are this same type, so a member added here appears in all four
  // operations, and functions cannot be overloaded on the alias names.
  std::string TokenID{};
  VANTOREL_PLATFORM_RECORD(PublishingTokenRequest);
  VANTOREL_GET(TokenID);
};
VANTOREL_DECLARE(PublishingTokenRequest);
using DeletePublishingTokenRequest = PublishingTokenRequest;
using GetPublishingTokenByIDRequest = PublishingTokenRequest;
using GetPublishingTokenPublicMetadataRequest = PublishingTokenRequest;
using GetPublishingTokenTargetByIDRequest = PublishingTokenRequest;

// This is the JSON body itself. None of its keys is omitempty, so unset strings go out as ""
// rather than being left out.
struct CreatePublishingTokenRequestBody {
  std::string TargetID{};
  std::string TargetResource{};
  std::string TokenName{};
  // The default is the zero time, written as 0001-01-01T00:00:00Z, so a caller has to set a real
  // expiry.
  DateTime ValidUntil{};
  VANTOREL_PLATFORM_RECORD(CreatePublishingTokenRequestBody);
  // In this header the hooks go with records whose fields carry json keys; records that combine
  // path or query parameters with a body do without them.
  VANTOREL_PLATFORM_JSON_HOOKS();
  VANTOREL_GET(TargetID);
  VANTOREL_GET(TargetResource);
  VANTOREL_GET(TokenName);
  VANTOREL_GET(ValidUntil);
};
VANTOREL_DECLARE(CreatePublishingTokenRequestBody);

struct UpdatePublishingTokenExpirationRequestBody {
  // Optional so that "leave the name out" differs from "send an empty name": nullopt drops the
  // key, while "" is written.
  std::optional<std::string> TokenName{};
  // Not optional: changing just the name still sends an expiry, so set both when the current
  // expiry has to stay.
  DateTime ValidUntil{};
  VANTOREL_PLATFORM_RECORD(UpdatePublishingTokenExpirationRequestBody);
  VANTOREL_PLATFORM_JSON_HOOKS();
  VANTOREL_GET(TokenName);
  VANTOREL_GET(ValidUntil);
};
VANTOREL_DECLARE(UpdatePublishingTokenExpirationRequestBody);

// Joins a JSON body with a path parameter. The body stays one nested field, so its keys never mix
// with TokenID.
struct UpdatePublishingTokenExpirationRequest {
  // Leaving this at nullopt is different from a default-built body, which is present and carries
  // the zero time.
  std::optional<UpdatePublishingTokenExpirationRequestBody> RequestBody{};
  std::string TokenID{};
  VANTOREL_PLATFORM_RECORD(UpdatePublishingTokenExpirationRequest);
  VANTOREL_GET(RequestBody);
  VANTOREL_GET(TokenID);
};
VANTOREL_DECLARE(UpdatePublishingTokenExpirationRequest);

// The public metadata of a publishing token.
struct GetPublishingTokenPublicMetadataResponseBody {
  // Optional members keep a key that was missing from the reply apart from one that arrived as an
  // empty string.
  std::optional<std::string> OrganizationID{};
  std::optional<std::string> TargetID{};
  std::optional<std::string> TargetResource{};
  // Test for presence before use; an absent expiry is nullopt and not the zero time.
  std::optional<DateTime> ValidUntil{};
  std::optional<std::string> WorkspaceID{};
  VANTOREL_PLATFORM_RECORD(GetPublishingTokenPublicMetadataResponseBody);
  VANTOREL_PLATFORM_JSON_HOOKS();
  VANTOREL_GET(OrganizationID);
  VANTOREL_GET(TargetID);
  VANTOREL_GET(TargetResource);
  VANTOREL_GET(ValidUntil);
  VANTOREL_GET(WorkspaceID);
};
VANTOREL_DECLARE(GetPublishingTokenPublicMetadataResponseBody);

struct CreateWorkspaceTokenRequest {
  // The member has the same name as its type, so the type must stay qualified with shared::.
  // Inside the struct the bare name means the member.
  shared::WorkspaceToken WorkspaceToken{};
  // When unset, the path value can come from the globals record, which uses the same workspace_id
  // parameter; a value set here takes precedence.
  std::optional<std::string> WorkspaceID{};
  VANTOREL_PLATFORM_RECORD(CreateWorkspaceTokenRequest);
  VANTOREL_GET(WorkspaceToken);
  VANTOREL_GET(WorkspaceID);
};
VANTOREL_DECLARE(CreateWorkspaceTokenRequest);

// Both members are path parameters and there is no body field.
struct DeleteWorkspaceTokenRequest {
  std::string TokenID{};
  std::optional<std::string> WorkspaceID{};
  VANTOREL_PLATFORM_RECORD(DeleteWorkspaceTokenRequest);
  VANTOREL_GET(TokenID);
  VANTOREL_GET(WorkspaceID);
};
VANTOREL_DECLARE(DeleteWorkspaceTokenRequest);

using GetWorkspaceRequest = WorkspaceParam;
using GetWorkspaceSettingsRequest = WorkspaceParam;
using GetWorkspaceTeamRequest = WorkspaceParam;
using GetWorkspaceTokensRequest = WorkspaceParam;

struct GrantUserAccessToWorkspaceRequest {
  // Travels in the path under the name email, not in a body.
  std::string Email{};
  std::optional<std::string> WorkspaceID{};
  VANTOREL_PLATFORM_RECORD(GrantUserAccessToWorkspaceRequest);
  VANTOREL_GET(Email);
  VANTOREL_GET(WorkspaceID);
};
VANTOREL_DECLARE(GrantUserAccessToWorkspaceRequest);

struct RevokeUserAccessToWorkspaceRequest {
  // Goes into the path as userId; the member's spelling plays no part in the match.
  std::string UserID{};
  std::optional<std::string> WorkspaceID{};
  VANTOREL_PLATFORM_RECORD(RevokeUserAccessToWorkspaceRequest);
  VANTOREL_GET(UserID);
  VANTOREL_GET(WorkspaceID);
};
VANTOREL_DECLARE(RevokeUserAccessToWorkspaceRequest);

struct UpdateWorkspaceDetailsRequest {
  // The complete workspace is the body. Its required members are written even when unset, so a
  // record with just a new name would also send an empty slug and zero times; start from a filled
  // record.
  shared::Workspace Workspace{};
  std::optional<std::string> WorkspaceID{};
  VANTOREL_PLATFORM_RECORD(UpdateWorkspaceDetailsRequest);
  VANTOREL_GET(Workspace);
  VANTOREL_GET(WorkspaceID);
};
VANTOREL_DECLARE(UpdateWorkspaceDetailsRequest);

struct UpdateWorkspaceSettingsRequest {
  // Sent as the complete JSON body, with the workspace id kept apart in the path.
  shared::WorkspaceSettings WorkspaceSettings{};
  std::optional<std::string> WorkspaceID{};
  VANTOREL_PLATFORM_RECORD(UpdateWorkspaceSettingsRequest);
  VANTOREL_GET(WorkspaceSettings);
  VANTOREL_GET(WorkspaceID);
};
VANTOREL_DECLARE(UpdateWorkspaceSettingsRequest);

// ---- responses ----

VANTOREL_PLATFORM_RESPONSE(GetAccessTokenResponse, std::optional<shared::AccessToken>, AccessToken);
// The second argument is the payload's type and the third its member name, so this record has User
// and GetUser() next to the status code and raw response. The payload is optional because a reply
// need not carry a decoded body.
VANTOREL_PLATFORM_RESPONSE(GetUserResponse, std::optional<shared::User>, User);
VANTOREL_PLATFORM_RESPONSE(ValidateAPIKeyResponse, std::optional<shared::APIKeyDetails>, APIKeyDetails);
// Creating and fetching an organisation both give back one organisation, so their aliases share
// this record.
VANTOREL_PLATFORM_RESPONSE(OrganizationResponse, std::optional<shared::Organization>, Organization);
using CreateOrganizationResponse = OrganizationResponse;
using GetOrganizationResponse = OrganizationResponse;
// An optional list has two empty states: nullopt when no list was received, and a present list
// without elements when the body was [].
VANTOREL_PLATFORM_RESPONSE(GetOrganizationsResponse, std::optional<std::vector<shared::Organization>>, Organizations);
VANTOREL_PLATFORM_RESPONSE(PublishingTokenResponse, std::optional<shared::PublishingToken>, PublishingToken);
using CreatePublishingTokenResponse = PublishingTokenResponse;
using GetPublishingTokenByIDResponse = PublishingTokenResponse;
using DeletePublishingTokenResponse = Response;
// The payload member is called Classes although it holds publishing tokens; callers read it with
// GetClasses().
VANTOREL_PLATFORM_RESPONSE(GetPublishingTokenResponse, std::optional<std::vector<shared::PublishingToken>>, Classes);
VANTOREL_PLATFORM_RESPONSE(GetPublishingTokenPublicMetadataResponse,
                           std::optional<GetPublishingTokenPublicMetadataResponseBody>, Object);
// The payload is a plain string rather than a record, held in Res.
VANTOREL_PLATFORM_RESPONSE(TextResponse, std::optional<std::string>, Res);
using GetPublishingTokenTargetByIDResponse = TextResponse;
using UpdatePublishingTokenExpirationResponse = Response;
VANTOREL_PLATFORM_RESPONSE(WorkspaceResponse, std::optional<shared::Workspace>, Workspace);
using CreateWorkspaceResponse = WorkspaceResponse;
using GetWorkspaceResponse = WorkspaceResponse;
using CreateWorkspaceTokenResponse = Response;
using DeleteWorkspaceTokenResponse = Response;
// Carries the workspace and its organisation together as one payload record.
VANTOREL_PLATFORM_RESPONSE(GetWorkspaceByContextResponse, std::optional<shared::WorkspaceAndOrganization>,
                           WorkspaceAndOrganization);
VANTOREL_PLATFORM_RESPONSE(GetWorkspacesResponse, std::optional<std::vector<shared::Workspace>>, Workspaces);
VANTOREL_PLATFORM_RESPONSE(GetWorkspaceSettingsResponse, std::optional<shared::WorkspaceSettings>, WorkspaceSettings);
// Declared under another name: its getter `GetWorkspaceTeamResponse` would otherwise be named
// like the record, which C++ reserves for constructors.
VANTOREL_PLATFORM_RESPONSE(WorkspaceTeamResult, std::optional<shared::WorkspaceTeamResponse>, WorkspaceTeamResponse);
using GetWorkspaceTeamResponse = WorkspaceTeamResult;
// As with the publishing tokens, the list is reached through Classes and GetClasses().
VANTOREL_PLATFORM_RESPONSE(GetWorkspaceTokensResponse, std::optional<std::vector<shared::WorkspaceToken>>, Classes);
VANTOREL_PLATFORM_RESPONSE(GrantUserAccessToWorkspaceResponse, std::optional<shared::WorkspaceInviteResponse>,
                           WorkspaceInviteResponse);
using RevokeUserAccessToWorkspaceResponse = Response;
using UpdateWorkspaceDetailsResponse = Response;
using UpdateWorkspaceSettingsResponse = Response;

}  // namespace platform_client::operations
