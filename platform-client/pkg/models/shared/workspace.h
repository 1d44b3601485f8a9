// Workspaces, organisations, their settings, members and tokens, users, the details of a
// validated API key, access tokens and publishing tokens. Conventions: utils/records.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform-client/pkg/models/shared/enums.h"
#include "platform-client/pkg/utils/records.h"
#include "support/datetime/datetime.h"
#include "support/reflect/reflect.h"

namespace platform_client::shared {

using DateTime = support::datetime::DateTime;

struct Workspace {
  DateTime CreatedAt{};
  std::string ID{};
  // Optional, so "not reported" differs from false. Test the contained value, because the optional
  // itself converts to true even when it holds false.
  std::optional<bool> Inactive{};
  std::string Name{};
  std::string OrganizationID{};
  std::string Slug{};
  std::optional<bool> TelemetryDisabled{};
  DateTime UpdatedAt{};
  // A plain bool starts as false, so a workspace whose flag was never filled in looks the same as
  // an unverified one.
  bool Verified = false;

  VANTOREL_PLATFORM_RECORD(Workspace);
  // The hooks stand on exactly those structs in this header that have a DateTime member of their
  // own. WorkspaceAndOrganization has none, as its dates sit inside the nested records.
  VANTOREL_PLATFORM_JSON_HOOKS();
  VANTOREL_GET(CreatedAt);
  VANTOREL_GET(ID);
  VANTOREL_GET(Inactive);
  VANTOREL_GET(Name);
  VANTOREL_GET(OrganizationID);
  VANTOREL_GET(Slug);
  VANTOREL_GET(TelemetryDisabled);
  VANTOREL_GET(UpdatedAt);
  VANTOREL_GET(Verified);
};
VANTOREL_DECLARE(Workspace);

// Defined, like Workspace, before WorkspaceAndOrganization, which holds both by value and needs
// the complete types.
struct Organization {
  DateTime CreatedAt{};
  std::string ID{};
  std::optional<bool> Internal{};
  std::string Name{};
  std::string Slug{};
  bool SsoActivated = false;
  // Separate from SsoActivated: nothing in the struct ties the two together, so check for a value
  // even when the flag is true.
  std::optional<std::string> SsoConnectionID{};
  bool TelemetryDisabled = false;
  DateTime UpdatedAt{};

  VANTOREL_PLATFORM_RECORD(Organization);
  VANTOREL_PLATFORM_JSON_HOOKS();
  VANTOREL_GET(CreatedAt);
  VANTOREL_GET(ID);
  VANTOREL_GET(Internal);
  VANTOREL_GET(Name);
  VANTOREL_GET(Slug);
  VANTOREL_GET(SsoActivated);
  VANTOREL_GET(SsoConnectionID);
  VANTOREL_GET(TelemetryDisabled);
  VANTOREL_GET(UpdatedAt);
};
VANTOREL_DECLARE(Organization);

// The workspace that the caller's key belongs to, with its organisation.
struct WorkspaceAndOrganization {
  // The namespace is needed because the member has the type's name; without it the name would
  // change meaning within the struct.
  shared::Organization Organization{};
  shared::Workspace Workspace{};

  VANTOREL_PLATFORM_RECORD(WorkspaceAndOrganization);
  VANTOREL_GET(Organization);
  VANTOREL_GET(Workspace);
};
VANTOREL_DECLARE(WorkspaceAndOrganization);

struct WorkspaceSettings {
  DateTime CreatedAt{};
  DateTime UpdatedAt{};
  // Not optional, so an empty string is the only sign that no address was set.
  std::string WebhookURL{};
  std::string WorkspaceID{};

  VANTOREL_PLATFORM_RECORD(WorkspaceSettings);
  VANTOREL_PLATFORM_JSON_HOOKS();
  VANTOREL_GET(CreatedAt);
  VANTOREL_GET(UpdatedAt);
  VANTOREL_GET(WebhookURL);
  VANTOREL_GET(WorkspaceID);
};
VANTOREL_DECLARE(WorkspaceSettings);

// An API token of a workspace.
struct WorkspaceToken {
  std::string Alg{};
  DateTime CreatedAt{};
  // This and the other details of the creator are separate optionals. One can be present without
  // the next, so each needs its own check.
  std::optional<std::string> CreatedBy{};
  std::optional<std::string> CreatedByName{};
  std::optional<std::string> CreatedByPhotoURL{};
  std::optional<std::string> Email{};
  std::string ID{};
  // The secret itself. The record in the source file names this member as the one to mask, so a
  // rename has to be carried over there.
  std::string Key{};
  // No value stands for a token without a known use, which a default date-time could not express
  // clearly.
  std::optional<DateTime> LastUsed{};
  std::string Name{};
  std::string WorkspaceID{};

  VANTOREL_PLATFORM_RECORD(WorkspaceToken);
  VANTOREL_PLATFORM_JSON_HOOKS();
  VANTOREL_GET(Alg);
  VANTOREL_GET(CreatedAt);
  VANTOREL_GET(CreatedBy);
  VANTOREL_GET(CreatedByName);
  VANTOREL_GET(CreatedByPhotoURL);
  VANTOREL_GET(Email);
  VANTOREL_GET(ID);
  VANTOREL_GET(Key);
  VANTOREL_GET(LastUsed);
  VANTOREL_GET(Name);
  VANTOREL_GET(WorkspaceID);
};
VANTOREL_DECLARE(WorkspaceToken);

struct SSOMetadata {
  bool SsoActivated = false;
  // Two levels of emptiness: no value is a missing list, an empty vector is a list with no
  // domains.
  std::optional<std::vector<std::string>> SsoDomains{};

  VANTOREL_PLATFORM_RECORD(SSOMetadata);
  VANTOREL_GET(SsoActivated);
  // In this header VANTOREL_GET_LIST goes with the list fields whose JSON tag lacks omitempty,
  // SsoDomains and Users. Workspaces in AccessToken has omitempty and uses VANTOREL_GET.
  VANTOREL_GET_LIST(SsoDomains);
};
VANTOREL_DECLARE(SSOMetadata);

struct User {
  bool Admin = false;
  bool Confirmed = false;
  DateTime CreatedAt{};
  // Can be missing, so code that picks a workspace for the user needs another choice when there is
  // no value.
  std::optional<std::string> DefaultWorkspaceID{};
  std::string DisplayName{};
  std::string Email{};
  bool EmailVerified = false;
  std::optional<std::string> GithubHandle{};
  std::optional<bool> HasCreatedAPIKey{};
  std::string ID{};
  std::optional<bool> Internal{};
  // Optional, while CreatedAt and UpdatedAt are plain; check it before using it as a date-time.
  std::optional<DateTime> LastLoginAt{};
  std::optional<std::string> PhotoURL{};
  std::optional<std::string> PylonIdentityHash{};
  DateTime UpdatedAt{};
  bool Whitelisted = false;

  VANTOREL_PLATFORM_RECORD(User);
  VANTOREL_PLATFORM_JSON_HOOKS();
  VANTOREL_GET(Admin);
  VANTOREL_GET(Confirmed);
  VANTOREL_GET(CreatedAt);
  VANTOREL_GET(DefaultWorkspaceID);
  VANTOREL_GET(DisplayName);
  VANTOREL_GET(Email);
  VANTOREL_GET(EmailVerified);
  VANTOREL_GET(GithubHandle);
  VANTOREL_GET(HasCreatedAPIKey);
  VANTOREL_GET(ID);
  VANTOREL_GET(Internal);
  VANTOREL_GET(LastLoginAt);
  VANTOREL_GET(PhotoURL);
  VANTOREL_GET(PylonIdentityHash);
  VANTOREL_GET(UpdatedAt);
  VANTOREL_GET(Whitelisted);
};
VANTOREL_DECLARE(User);

// The members of a workspace.
struct WorkspaceTeamResponse {
  // Absent metadata and metadata with SsoActivated false are different answers.
  std::optional<shared::SSOMetadata> SsoMetadata{};
  std::optional<std::vector<shared::User>> Users{};

  VANTOREL_PLATFORM_RECORD(WorkspaceTeamResponse);
  VANTOREL_GET(SsoMetadata);
  VANTOREL_GET_LIST(Users);
};
VANTOREL_DECLARE(WorkspaceTeamResponse);

// One membership.
struct Relationship {
  // Both identifiers are plain strings in this order, so swapping them in an aggregate initialiser
  // compiles without complaint.
  std::string UserID{};
  std::string WorkspaceID{};

  VANTOREL_PLATFORM_RECORD(Relationship);
  VANTOREL_GET(UserID);
  VANTOREL_GET(WorkspaceID);
};
VANTOREL_DECLARE(Relationship);

// The answer to adding a person to a workspace.
struct WorkspaceInviteResponse {
  // The link is optional, so the membership below can be there without it.
  std::optional<std::string> InviteLink{};
  shared::Relationship Relationship{};

  VANTOREL_PLATFORM_RECORD(WorkspaceInviteResponse);
  VANTOREL_GET(InviteLink);
  VANTOREL_GET(Relationship);
};
VANTOREL_DECLARE(WorkspaceInviteResponse);

// What the service reports for a validated API key.
struct APIKeyDetails {
  std::string OrgSlug{};
  bool TelemetryDisabled = false;
  // Belongs to the workspace, not to the key, whose own creation time is not part of this record.
  DateTime WorkspaceCreatedAt{};
  std::string WorkspaceID{};
  std::string WorkspaceSlug{};

  VANTOREL_PLATFORM_RECORD(APIKeyDetails);
  VANTOREL_PLATFORM_JSON_HOOKS();
  VANTOREL_GET(OrgSlug);
  VANTOREL_GET(TelemetryDisabled);
  VANTOREL_GET(WorkspaceCreatedAt);
  VANTOREL_GET(WorkspaceID);
  VANTOREL_GET(WorkspaceSlug);
};
VANTOREL_DECLARE(APIKeyDetails);

// The claims of an access token: an object with no declared members, written as {} and read
// ignoring whatever it holds.
struct Claims {
  // Written out here because this struct does not use VANTOREL_PLATFORM_RECORD. With no members to
  // compare, two Claims are equal in every case.
  friend bool operator==(const Claims&, const Claims&) = default;
};
VANTOREL_DECLARE(Claims);

// The user as an access token describes it.
struct AccessTokenUser {
  // Unlike in User, even the flags are optional here, so a missing admin entry can be told from
  // false; treat no value as unknown.
  std::optional<bool> Admin{};
  std::optional<DateTime> CreatedAt{};
  std::optional<std::string> DisplayName{};
  std::optional<std::string> Email{};
  std::optional<bool> EmailVerified{};
  std::optional<std::string> ID{};

  VANTOREL_PLATFORM_RECORD(AccessTokenUser);
  VANTOREL_PLATFORM_JSON_HOOKS();
  VANTOREL_GET(Admin);
  VANTOREL_GET(CreatedAt);
  VANTOREL_GET(DisplayName);
  VANTOREL_GET(Email);
  VANTOREL_GET(EmailVerified);
  VANTOREL_GET(ID);
};
VANTOREL_DECLARE(AccessTokenUser);

// One workspace as an access token lists it.
struct Workspaces {
  std::optional<std::string> ID{};
  std::optional<std::string> Name{};
  std::optional<DateTime> UpdatedAt{};

  VANTOREL_PLATFORM_RECORD(Workspaces);
  VANTOREL_PLATFORM_JSON_HOOKS();
  VANTOREL_GET(ID);
  VANTOREL_GET(Name);
  VANTOREL_GET(UpdatedAt);
};
VANTOREL_DECLARE(Workspaces);

// An access token with the user it was issued to.
struct AccessToken {
  // Shares its name with the struct, which C++ accepts only while the struct has no user-declared
  // constructor.
  std::string AccessToken{};
  shared::Claims Claims{};
  // The reduced user type, not shared::User, so each of its members has to be checked for a value.
  AccessTokenUser User{};
  std::optional<std::vector<shared::Workspaces>> Workspaces{};

  // Qualified because the bare name means the string member inside this struct.
  VANTOREL_PLATFORM_RECORD(shared::AccessToken);
  VANTOREL_GET(AccessToken);
  VANTOREL_GET(Claims);
  VANTOREL_GET(User);
  VANTOREL_GET(Workspaces);
};
VANTOREL_DECLARE(AccessToken);

// A token that grants access to one resource for publishing.
struct PublishingToken {
  DateTime CreatedAt{};
  std::string CreatedBy{};
  std::string ID{};
  std::string OrganizationID{};
  std::string TargetID{};
  shared::TargetResource TargetResource{};
  std::string Token{};
  std::string TokenName{};
  // No value means that no update is recorded. UpdatedBy is a separate optional and needs its own
  // check.
  std::optional<DateTime> UpdatedAt{};
  std::optional<std::string> UpdatedBy{};
  // Not optional: a token built by default holds the default date-time here, not a "no expiry"
  // state.
  DateTime ValidUntil{};
  std::string WorkspaceID{};

  VANTOREL_PLATFORM_RECORD(PublishingToken);
  VANTOREL_PLATFORM_JSON_HOOKS();
  VANTOREL_GET(CreatedAt);
  VANTOREL_GET(CreatedBy);
  VANTOREL_GET(ID);
  VANTOREL_GET(OrganizationID);
  VANTOREL_GET(TargetID);
  VANTOREL_GET(TargetResource);
  VANTOREL_GET(Token);
  VANTOREL_GET(TokenName);
  VANTOREL_GET(UpdatedAt);
  VANTOREL_GET(UpdatedBy);
  VANTOREL_GET(ValidUntil);
  VANTOREL_GET(WorkspaceID);
};
VANTOREL_DECLARE(PublishingToken);

}  // namespace platform_client::shared
