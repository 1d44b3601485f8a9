// Records of the globals and MCP readers of `Extensions` (extensions.h), and the model of
// "x-vantorel-custom-security-scheme".
//
//   auto globals = ext.HandleGlobalsExtension(ctx, doc.get());   // the document's global parameters
//   bool hidden = ext.IsGlobalHidden(ctx, param.get());
//   auto mcp = ext.HandleMCPExtension(op.get());                 // the operation's MCP tool settings
//
// `Globals` (globals.h) and `CustomSecurityConfig` are models of the model layer: their values
// are read with node tracking and validation findings like the rest of the document.
// `CustomSecurityConfig` is read by `HandleCustomSecurityConfig` (security.h).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/extensions/extensions.h"
#include "generator/internal/extensions/globals.h"
#include "openapi/jsonschema/oas3/core/schema.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/model.h"
#include "openapi/marshaller/node.h"
#include "support/reflect/reflect.h"

namespace generator::extensions {

// The operation's settings for the MCP server target ("x-vantorel-mcp").
struct MCP {
  bool Disabled = false;
  std::string Name;
  std::vector<std::string> Scopes;
  std::string Description;
  std::string Title;
  bool DestructiveHint = false;
  bool IdempotentHint = false;
  bool OpenWorldHint = false;
  bool ReadOnlyHint = false;
};
VANTOREL_DECLARE(MCP);

// The pattern every dot-separated segment of an MCP scope must match.
inline constexpr std::string_view MCPScopeSegmentPattern = "^[a-zA-Z][a-zA-Z0-9_-]*$";

// Node-level twin of `CustomSecurityConfig` (model name "customSecurityConfig").
struct CoreCustomSecurityConfig : ::openapi::marshaller::CoreModel {
  ::openapi::marshaller::Node<std::optional<bool>> UsesScopes;
  ::openapi::marshaller::Node<::openapi::jsonschema::oas3::core::SchemaRef> Schema;  // required
};
VANTOREL_DECLARE(CoreCustomSecurityConfig);

// The value of "x-vantorel-custom-security-scheme": whether the scheme uses scopes and the
// schema of its credentials.
struct CustomSecurityConfig : ::openapi::marshaller::Model<CoreCustomSecurityConfig> {
  std::optional<bool> UsesScopes;
  ::openapi::jsonschema::oas3::JSONSchemaRef Schema;
};
VANTOREL_DECLARE(CustomSecurityConfig);

}  // namespace generator::extensions
