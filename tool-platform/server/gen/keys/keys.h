// The keys service's payload and result records and its service client.
//
// `Key.Key` is the key's full secret value, handed to the caller unchanged: nothing here
// keeps, logs or prints it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/reflect/reflect.h"
#include "tool-platform/server/gen/types/endpoint.h"

namespace tool_platform::server::gen::keys {

struct CreateKeyPayload {
  std::optional<std::string> SessionToken;
  std::string Name;
  std::optional<std::vector<std::string>> Scopes;
};
VANTOREL_DECLARE(CreateKeyPayload);
struct ListKeysPayload {
  std::optional<std::string> SessionToken;
};
VANTOREL_DECLARE(ListKeysPayload);
struct RevokeKeyPayload {
  std::string ID;
  std::optional<std::string> SessionToken;
};
VANTOREL_DECLARE(RevokeKeyPayload);
struct VerifyKeyPayload {
  std::optional<std::string> ApikeyToken;
};
VANTOREL_DECLARE(VerifyKeyPayload);

struct Key {
  std::string ID;
  std::string OrganizationID;
  std::optional<std::string> ProjectID;
  std::string CreatedByUserID;
  std::string Name;
  std::string KeyPrefix;
  std::optional<std::string> Key;
  std::vector<std::string> Scopes;
  std::string CreatedAt;
  std::string UpdatedAt;
};
VANTOREL_DECLARE(Key);

struct ListKeysResult {
  std::vector<std::shared_ptr<Key>> Keys;  // a null entry stays null
};
VANTOREL_DECLARE(ListKeysResult);

// An organisation or project a verified key reaches.
struct ValidateKeyOrganization {
  std::string ID;
  std::string Name;
  std::string Slug;
};
VANTOREL_DECLARE(ValidateKeyOrganization);
struct ValidateKeyProject : ValidateKeyOrganization {};
VANTOREL_DECLARE(ValidateKeyProject);

struct ValidateKeyResult {
  ValidateKeyOrganization Organization;
  std::vector<std::shared_ptr<ValidateKeyProject>> Projects;
  std::vector<std::string> Scopes;
};
VANTOREL_DECLARE(ValidateKeyResult);

// The service client: one endpoint per operation, in the service's order.
struct Client {
  types::Endpoint CreateKeyEndpoint;
  types::Endpoint ListKeysEndpoint;
  types::Endpoint RevokeKeyEndpoint;
  types::Endpoint VerifyKeyEndpoint;
};

}  // namespace tool_platform::server::gen::keys
