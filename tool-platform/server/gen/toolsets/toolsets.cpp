/*
 * Registers the toolsets payloads and the listing result with the reflection support, in step with
 * the structs in the header. Payloads reach the access fields through their base, either Access
 * directly or SlugPayload, which itself builds on Access.
 */
#include "tool-platform/server/gen/toolsets/toolsets.h"

namespace tool_platform::server::gen::toolsets {

VANTOREL_RECORD(Access, "toolsets.Access", VANTOREL_FIELD(SessionToken, ""), VANTOREL_FIELD(ApikeyToken, ""),
                VANTOREL_FIELD(ProjectSlugInput, ""));
VANTOREL_RECORD(CreateToolsetPayload, "toolsets.CreateToolsetPayload", VANTOREL_BASE(Access, ""), VANTOREL_FIELD(Name, ""),
                VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(ToolUrns, ""), VANTOREL_FIELD(ResourceUrns, ""),
                VANTOREL_FIELD(DefaultEnvironmentSlug, ""));
VANTOREL_RECORD(ListToolsetsPayload, "toolsets.ListToolsetsPayload", VANTOREL_BASE(Access, ""));
// Builds on Access and lists its own Slug, so a field added to SlugPayload does not reach this
// payload.
VANTOREL_RECORD(UpdateToolsetPayload, "toolsets.UpdateToolsetPayload", VANTOREL_BASE(Access, ""), VANTOREL_FIELD(Slug, ""),
                VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(DefaultEnvironmentSlug, ""),
                VANTOREL_FIELD(PromptTemplateNames, ""), VANTOREL_FIELD(ToolUrns, ""), VANTOREL_FIELD(ResourceUrns, ""),
                VANTOREL_FIELD(McpEnabled, ""), VANTOREL_FIELD(McpSlug, ""), VANTOREL_FIELD(McpIsPublic, ""),
                VANTOREL_FIELD(CustomDomainID, ""), VANTOREL_FIELD(ToolSelectionMode, ""));
VANTOREL_RECORD(SlugPayload, "toolsets.SlugPayload", VANTOREL_BASE(Access, ""), VANTOREL_FIELD(Slug, ""));
// Pastes and stringizes the operation name: GetToolset gives the record GetToolsetPayload, named
// "toolsets.GetToolsetPayload" once the adjacent literals join.
#define TOOL_PLATFORM_TOOLSETS_SLUG_PAYLOAD_(Op) \
  VANTOREL_RECORD(Op##Payload, "toolsets." #Op "Payload", VANTOREL_BASE(SlugPayload, ""));
// Runs over the same operation list that generates the structs in the header, so an operation
// added there gains both its struct and its record.
TOOL_PLATFORM_TOOLSETS_SLUG_PAYLOADS(TOOL_PLATFORM_TOOLSETS_SLUG_PAYLOAD_)
#undef TOOL_PLATFORM_TOOLSETS_SLUG_PAYLOAD_
VANTOREL_RECORD(AddExternalOAuthServerPayload, "toolsets.AddExternalOAuthServerPayload", VANTOREL_BASE(SlugPayload, ""),
                VANTOREL_FIELD(ExternalOauthServer, ""));
VANTOREL_RECORD(AddOAuthProxyServerPayload, "toolsets.AddOAuthProxyServerPayload", VANTOREL_BASE(SlugPayload, ""),
                VANTOREL_FIELD(OauthProxyServer, ""));
VANTOREL_RECORD(ListToolsetsResult, "toolsets.ListToolsetsResult", VANTOREL_FIELD(Toolsets, ""));

}  // namespace tool_platform::server::gen::toolsets
