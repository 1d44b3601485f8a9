/*
 * Registers the keys records with the reflection support, each under a text name beginning with
 * "keys." and with its members listed. The structs are declared in the header, so adding, renaming
 * or removing a member there calls for the same change here.
 */
#include "tool-platform/server/gen/keys/keys.h"

namespace tool_platform::server::gen::keys {

VANTOREL_RECORD(CreateKeyPayload, "keys.CreateKeyPayload", VANTOREL_FIELD(SessionToken, ""), VANTOREL_FIELD(Name, ""),
                VANTOREL_FIELD(Scopes, ""));
VANTOREL_RECORD(ListKeysPayload, "keys.ListKeysPayload", VANTOREL_FIELD(SessionToken, ""));
VANTOREL_RECORD(RevokeKeyPayload, "keys.RevokeKeyPayload", VANTOREL_FIELD(ID, ""), VANTOREL_FIELD(SessionToken, ""));
VANTOREL_RECORD(VerifyKeyPayload, "keys.VerifyKeyPayload", VANTOREL_FIELD(ApikeyToken, ""));
// The member Key shares its struct's name, which C++ allows only while the struct has no
// user-declared constructor.
VANTOREL_RECORD(Key, "keys.Key", VANTOREL_FIELD(ID, ""), VANTOREL_FIELD(OrganizationID, ""), VANTOREL_FIELD(ProjectID, ""),
                VANTOREL_FIELD(CreatedByUserID, ""), VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(KeyPrefix, ""),
                VANTOREL_FIELD(Key, ""), VANTOREL_FIELD(Scopes, ""), VANTOREL_FIELD(CreatedAt, ""),
                VANTOREL_FIELD(UpdatedAt, ""));
VANTOREL_RECORD(ListKeysResult, "keys.ListKeysResult", VANTOREL_FIELD(Keys, ""));
VANTOREL_RECORD(ValidateKeyOrganization, "keys.ValidateKeyOrganization", VANTOREL_FIELD(ID, ""), VANTOREL_FIELD(Name, ""),
                VANTOREL_FIELD(Slug, ""));
// Adds no members, so the base entry alone supplies ID, Name and Slug.
VANTOREL_RECORD(ValidateKeyProject, "keys.ValidateKeyProject", VANTOREL_BASE(ValidateKeyOrganization, ""));
VANTOREL_RECORD(ValidateKeyResult, "keys.ValidateKeyResult", VANTOREL_FIELD(Organization, ""), VANTOREL_FIELD(Projects, ""),
                VANTOREL_FIELD(Scopes, ""));

}  // namespace tool_platform::server::gen::keys
