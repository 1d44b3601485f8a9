// The keys service's HTTP client: the four operations' descriptors and builders, the createKey
// request body, the success bodies with their check lists, validators and result
// constructors, and the error families of every operation and kind.
//
// Thread-safety: a `Client` is read-only after `NewClient`; everything else is pure.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/reflect/reflect.h"
#include "tool-platform/server/gen/errors/errors.h"
#include "tool-platform/server/gen/errors/rules.h"
#include "tool-platform/server/gen/http/runtime/runtime.h"
#include "tool-platform/server/gen/keys/keys.h"

namespace tool_platform::server::gen::http::keys::client {

namespace svc = ::tool_platform::server::gen::keys;
namespace runtime = ::tool_platform::server::gen::http::runtime;
namespace errors = ::tool_platform::server::gen::errors;

// Appears in client errors as the first word of the prefix, as in `[keys createKey]`.
inline constexpr std::string_view kService = "keys";

// X(Op, method name, success status): the service's operations in order.
#define TOOL_PLATFORM_KEYS_OPERATIONS(X, ...)                  \
  X(__VA_ARGS__ __VA_OPT__(, ) CreateKey, "createKey", 200)    \
  X(__VA_ARGS__ __VA_OPT__(, ) ListKeys, "listKeys", 200)      \
  X(__VA_ARGS__ __VA_OPT__(, ) RevokeKey, "revokeKey", 200)    \
  X(__VA_ARGS__ __VA_OPT__(, ) VerifyKey, "verifyKey", 200)

// The client and the error families both expand the operation table, so an entry added there
// extends both, and the source file then needs a wire description for it.
TOOL_PLATFORM_HTTP_CLIENT(TOOL_PLATFORM_KEYS_OPERATIONS);
// Gives each pair of operation and kind its own names for the shared error record, validator and
// constructor. They are aliases, so their addresses equal those of the shared functions.
TOOL_PLATFORM_ERROR_FAMILIES(TOOL_PLATFORM_KEYS_OPERATIONS)

struct CreateKeyRequestBody {
  // The payload's session token has no member here, which keeps it out of the encoded body.
  std::string Name;
  std::vector<std::string> Scopes;  // always written, "[]" when the payload has none
};
VANTOREL_DECLARE(CreateKeyRequestBody);
// A reference to the shared conversion rather than a wrapper. Absent scopes in the payload become
// an empty vector, which is why the body shows `[]`.
inline constexpr auto& NewCreateKeyRequestBody = runtime::Convert<CreateKeyRequestBody, svc::CreateKeyPayload>;

// Members are optional so that validation can tell an absent member from an empty one:
// `"scopes":[]` passes, while a body without `scopes` gives a finding.
struct KeyResponseBody {
  std::optional<std::string> ID;
  std::optional<std::string> OrganizationID;
  // Neither this member nor `Key` is in `kKeyChecks`, so both may be absent and are then absent in
  // the converted result.
  std::optional<std::string> ProjectID;
  std::optional<std::string> CreatedByUserID;
  std::optional<std::string> Name;
  std::optional<std::string> KeyPrefix;
  std::optional<std::string> Key;
  std::optional<std::vector<std::string>> Scopes;
  // Timestamps stay text. The check list tests their format, and conversion keeps the offset as it
  // was sent, for example `+02:00`.
  std::optional<std::string> CreatedAt;
  std::optional<std::string> UpdatedAt;
};
VANTOREL_DECLARE(KeyResponseBody);
// Adds no members; it is a separate type with its own record name, and `kKeyRules` serves both.
struct CreateKeyResponseBody : KeyResponseBody {};
VANTOREL_DECLARE(CreateKeyResponseBody);

struct ListKeysResponseBody {
  // Elements are pointers so that a JSON null in the list survives as a null pointer. Validation
  // passes over it and conversion keeps it in its place.
  std::optional<std::vector<std::shared_ptr<KeyResponseBody>>> Keys;
};
VANTOREL_DECLARE(ListKeysResponseBody);

struct ValidateKeyOrganizationResponseBody {
  std::optional<std::string> ID;
  std::optional<std::string> Name;
  std::optional<std::string> Slug;
};
VANTOREL_DECLARE(ValidateKeyOrganizationResponseBody);
struct ValidateKeyProjectResponseBody : ValidateKeyOrganizationResponseBody {};
VANTOREL_DECLARE(ValidateKeyProjectResponseBody);

struct VerifyKeyResponseBody {
  // An absent organization yields a single finding for itself and none for its members.
  std::optional<ValidateKeyOrganizationResponseBody> Organization;
  std::optional<std::vector<std::shared_ptr<ValidateKeyProjectResponseBody>>> Projects;
  std::optional<std::vector<std::string>> Scopes;
};
VANTOREL_DECLARE(VerifyKeyResponseBody);

// ---- Check lists, in the order of their findings ----

inline constexpr errors::Check kKeyChecks[] = {
    errors::Required("id"),         errors::Required("organization_id"), errors::Required("created_by_user_id"),
    errors::Required("name"),       errors::Required("key_prefix"),      errors::Required("scopes"),
    errors::Required("created_at"), errors::Required("updated_at"),      errors::DateTimeOf("created_at"),
    errors::DateTimeOf("updated_at")};
// The presence checks come before the format checks, and a format check says nothing about an
// absent member. Without `created_at` and with `updated_at` set to `yesterday`, there is one
// missing finding and then one format finding.
inline constexpr errors::Rules kKeyRules{kKeyChecks};
// Findings of the elements follow those of the list itself. An element `{"id":"x"}` adds seven,
// one for each of the eight required key members except `id`.
inline constexpr errors::Check kListKeysChecks[] = {errors::Required("keys"), errors::EachIn("keys", kKeyRules)};
inline constexpr errors::Rules kListKeysRules{kListKeysChecks};
// Shared by organizations and projects. Only presence is checked, so an empty slug or one with
// spaces passes.
inline constexpr errors::Check kNamedChecks[] = {errors::Required("id"), errors::Required("name"), errors::Required("slug")};
inline constexpr errors::Rules kNamedRules{kNamedChecks};
// The body's own members are reported first, then the organization's, then those of each project.
// With no organization and the projects `[{"id":"p"},null]`, the findings are `organization`,
// `name` and `slug`.
inline constexpr errors::Check kVerifyKeyChecks[] = {
    errors::Required("organization"), errors::Required("projects"), errors::Required("scopes"),
    errors::NestedIn("organization", kNamedRules), errors::EachIn("projects", kNamedRules)};
inline constexpr errors::Rules kVerifyKeyRules{kVerifyKeyChecks};

// Each validator is the shared function bound to a check list. It returns an error that tests
// false when there are no findings, and otherwise one that merges them all.
inline constexpr auto& ValidateCreateKeyResponseBody = runtime::ValidateWith<CreateKeyResponseBody, kKeyRules>;
inline constexpr auto& ValidateKeyResponseBody = runtime::ValidateWith<KeyResponseBody, kKeyRules>;
inline constexpr auto& ValidateListKeysResponseBody = runtime::ValidateWith<ListKeysResponseBody, kListKeysRules>;
inline constexpr auto& ValidateVerifyKeyResponseBody = runtime::ValidateWith<VerifyKeyResponseBody, kVerifyKeyRules>;
inline constexpr auto& ValidateValidateKeyOrganizationResponseBody =
    runtime::ValidateWith<ValidateKeyOrganizationResponseBody, kNamedRules>;
inline constexpr auto& ValidateValidateKeyProjectResponseBody =
    runtime::ValidateWith<ValidateKeyProjectResponseBody, kNamedRules>;

// These return the result directly and have no way to report a missing member, so the matching
// validator has to run first.
inline constexpr auto& NewCreateKeyKeyOK = runtime::Convert<svc::Key, CreateKeyResponseBody>;
inline constexpr auto& NewListKeysResultOK = runtime::Convert<svc::ListKeysResult, ListKeysResponseBody>;
inline constexpr auto& NewVerifyKeyValidateKeyResultOK = runtime::Convert<svc::ValidateKeyResult, VerifyKeyResponseBody>;
inline constexpr auto& unmarshalKeyResponseBodyToKeysKey = runtime::Convert<svc::Key, KeyResponseBody>;
inline constexpr auto& unmarshalValidateKeyOrganizationResponseBodyToKeysValidateKeyOrganization =
    runtime::Convert<svc::ValidateKeyOrganization, ValidateKeyOrganizationResponseBody>;
inline constexpr auto& unmarshalValidateKeyProjectResponseBodyToKeysValidateKeyProject =
    runtime::Convert<svc::ValidateKeyProject, ValidateKeyProjectResponseBody>;

}  // namespace tool_platform::server::gen::http::keys::client
