/*
 * Ties the keys service's body records to their JSON member names and describes how each of its
 * four operations travels over HTTP. A wire description joins the method, path and header or query
 * parameters of a request to the body type, check list and result type of its response. The
 * closing macro defines the operations from these descriptions, so it has to come after them.
 * Everything is a compile-time constant, with no state shared between calls.
 */
#include "tool-platform/server/gen/http/keys/client/client.h"

namespace tool_platform::server::gen::http::keys::client {

VANTOREL_RECORD(CreateKeyRequestBody, "client.CreateKeyRequestBody", VANTOREL_FIELD(Name, "json:\"name\""),
                VANTOREL_FIELD(Scopes, "json:\"scopes\""));
// The check lists in the header refer to members by these JSON names, so a name changed here has
// to change there too.
VANTOREL_RECORD(KeyResponseBody, "client.KeyResponseBody", VANTOREL_FIELD(ID, "json:\"id\""),
                VANTOREL_FIELD(OrganizationID, "json:\"organization_id\""), VANTOREL_FIELD(ProjectID, "json:\"project_id\""),
                VANTOREL_FIELD(CreatedByUserID, "json:\"created_by_user_id\""), VANTOREL_FIELD(Name, "json:\"name\""),
                VANTOREL_FIELD(KeyPrefix, "json:\"key_prefix\""), VANTOREL_FIELD(Key, "json:\"key\""),
                VANTOREL_FIELD(Scopes, "json:\"scopes\""), VANTOREL_FIELD(CreatedAt, "json:\"created_at\""),
                VANTOREL_FIELD(UpdatedAt, "json:\"updated_at\""));
// A base with an empty tag puts the inherited members at the top level of the object, so this body
// reads the same JSON as `KeyResponseBody`.
VANTOREL_RECORD(CreateKeyResponseBody, "client.CreateKeyResponseBody", VANTOREL_BASE(KeyResponseBody, ""));
VANTOREL_RECORD(ListKeysResponseBody, "client.ListKeysResponseBody", VANTOREL_FIELD(Keys, "json:\"keys\""));
VANTOREL_RECORD(ValidateKeyOrganizationResponseBody, "client.ValidateKeyOrganizationResponseBody",
                VANTOREL_FIELD(ID, "json:\"id\""), VANTOREL_FIELD(Name, "json:\"name\""), VANTOREL_FIELD(Slug, "json:\"slug\""));
VANTOREL_RECORD(ValidateKeyProjectResponseBody, "client.ValidateKeyProjectResponseBody",
                VANTOREL_BASE(ValidateKeyOrganizationResponseBody, ""));
VANTOREL_RECORD(VerifyKeyResponseBody, "client.VerifyKeyResponseBody", VANTOREL_FIELD(Organization, "json:\"organization\""),
                VANTOREL_FIELD(Projects, "json:\"projects\""), VANTOREL_FIELD(Scopes, "json:\"scopes\""));

namespace {

using runtime::JSONWire;
using runtime::Param;

constexpr Param kSession[] = {runtime::kMirlSession};
constexpr Param kApiKey[] = {runtime::kMirlKey};
// Pairs the query parameter with the payload field it is taken from: an `ID` of `key 1` is sent as
// `?id=key+1`.
constexpr Param kRevokeQuery[] = {{"id", "ID"}};

// The lambda is called on the spot so that the description can be completed while the constant
// stays `constexpr`.
constexpr runtime::Wire kCreateKeyWire = [] {
  auto w = JSONWire<svc::CreateKeyPayload, CreateKeyResponseBody, svc::Key, kKeyRules>(
      "POST", "/rpc/keys.create", "keys.CreateKeyPayload", kSession, {});
  // The body is built from `CreateKeyRequestBody`, which has no session member, so the session
  // token travels in its header and not in the JSON.
  w.request_body = &runtime::BodyFrom<CreateKeyRequestBody>;
  return w;
}();
constexpr runtime::Wire kListKeysWire = JSONWire<svc::ListKeysPayload, ListKeysResponseBody, svc::ListKeysResult, kListKeysRules>(
    "GET", "/rpc/keys.list", "keys.ListKeysPayload", kSession, {});
// Written out member by member because there is no response body, check list or result type to
// hand to `JSONWire`. `Success::None` makes a 200 succeed without its body being decoded.
constexpr runtime::Wire kRevokeKeyWire{.http_method = "DELETE",
                                       .path = "/rpc/keys.revoke",
                                       .headers = kSession,
                                       .query = kRevokeQuery,
                                       .payload = &runtime::PayloadOf<svc::RevokeKeyPayload>,
                                       .payload_name = "keys.RevokeKeyPayload",
                                       .success = runtime::Success::None};
// Uses the key header where the other three operations send the session.
constexpr runtime::Wire kVerifyKeyWire =
    JSONWire<svc::VerifyKeyPayload, VerifyKeyResponseBody, svc::ValidateKeyResult, kVerifyKeyRules>(
        "GET", "/rpc/keys.verify", "keys.VerifyKeyPayload", kApiKey, {});

}  // namespace

TOOL_PLATFORM_DEFINE_OPERATIONS(TOOL_PLATFORM_KEYS_OPERATIONS, kService)

}  // namespace tool_platform::server::gen::http::keys::client
