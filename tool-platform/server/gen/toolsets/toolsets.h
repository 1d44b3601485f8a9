// The toolsets service's payload and result records and its service client.
//
// Every payload carries the access fields `SessionToken`, `ApikeyToken` and
// `ProjectSlugInput`; they travel as headers, never in a body, and `Slug` (where a payload
// has one) as the query parameter "slug". Payloads are sent as they are: the client checks
// none of their values.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/context.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"
#include "tool-platform/server/gen/types/endpoint.h"
#include "tool-platform/server/gen/types/toolset.h"

namespace tool_platform::server::gen::toolsets {

// The access fields of a payload.
struct Access {
  std::optional<std::string> SessionToken;
  std::optional<std::string> ApikeyToken;
  std::optional<std::string> ProjectSlugInput;
};
VANTOREL_DECLARE(Access);

struct CreateToolsetPayload : Access {
  std::string Name;
  std::optional<std::string> Description;
  std::optional<std::vector<std::string>> ToolUrns;
  std::optional<std::vector<std::string>> ResourceUrns;
  std::optional<types::Slug> DefaultEnvironmentSlug;
};
VANTOREL_DECLARE(CreateToolsetPayload);

struct ListToolsetsPayload : Access {};
VANTOREL_DECLARE(ListToolsetsPayload);

struct UpdateToolsetPayload : Access {
  types::Slug Slug;
  std::optional<std::string> Name;
  std::optional<std::string> Description;
  std::optional<types::Slug> DefaultEnvironmentSlug;
  std::optional<std::vector<std::string>> PromptTemplateNames;
  std::optional<std::vector<std::string>> ToolUrns;
  std::optional<std::vector<std::string>> ResourceUrns;
  std::optional<bool> McpEnabled;
  std::optional<types::Slug> McpSlug;
  std::optional<bool> McpIsPublic;
  std::optional<std::string> CustomDomainID;
  std::optional<std::string> ToolSelectionMode;
};
VANTOREL_DECLARE(UpdateToolsetPayload);

// The payloads that name one toolset (for checkMCPSlugAvailability: the MCP slug asked about).
struct SlugPayload : Access {
  types::Slug Slug;
};
VANTOREL_DECLARE(SlugPayload);
// X(Op): the operations whose payload is the slug and the access fields alone, one record each.
#define TOOL_PLATFORM_TOOLSETS_SLUG_PAYLOADS(X) \
  X(DeleteToolset) X(GetToolset) X(CheckMCPSlugAvailability) X(CloneToolset) X(RemoveOAuthServer)
#define TOOL_PLATFORM_TOOLSETS_SLUG_PAYLOAD_(Op) \
  struct Op##Payload : SlugPayload {};          \
  VANTOREL_DECLARE(Op##Payload);
TOOL_PLATFORM_TOOLSETS_SLUG_PAYLOADS(TOOL_PLATFORM_TOOLSETS_SLUG_PAYLOAD_)
#undef TOOL_PLATFORM_TOOLSETS_SLUG_PAYLOAD_

struct AddExternalOAuthServerPayload : SlugPayload {
  std::optional<types::ExternalOAuthServerForm> ExternalOauthServer;
};
VANTOREL_DECLARE(AddExternalOAuthServerPayload);
struct AddOAuthProxyServerPayload : SlugPayload {
  std::optional<types::OAuthProxyServerForm> OauthProxyServer;
};
VANTOREL_DECLARE(AddOAuthProxyServerPayload);

struct ListToolsetsResult {
  types::Entries<types::ToolsetEntry> Toolsets;
};
VANTOREL_DECLARE(ListToolsetsResult);

// The service client: one endpoint per operation, in the service's order. The endpoints of
// the seven toolset answers give a `types::Toolset`, listToolsets a `ListToolsetsResult`,
// checkMCPSlugAvailability a bool and deleteToolset nothing.
struct Client {
  types::Endpoint CreateToolsetEndpoint;
  types::Endpoint ListToolsetsEndpoint;
  types::Endpoint UpdateToolsetEndpoint;
  types::Endpoint DeleteToolsetEndpoint;
  types::Endpoint GetToolsetEndpoint;
  types::Endpoint CheckMCPSlugAvailabilityEndpoint;
  types::Endpoint CloneToolsetEndpoint;
  types::Endpoint AddExternalOAuthServerEndpoint;
  types::Endpoint RemoveOAuthServerEndpoint;
  types::Endpoint AddOAuthProxyServerEndpoint;
};

}  // namespace tool_platform::server::gen::toolsets
