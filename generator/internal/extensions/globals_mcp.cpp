/*
 * Reads the document's global parameters, a parameter's hidden flag and an operation's MCP
 * settings from their extension maps. Each reader resolves the key through the rewrites held by
 * `Extensions`, while error messages use the canonical name. An absent extension is a success with
 * an empty result. Globals pass through the model layer, which reports findings, whereas MCP is
 * decoded straight into a plain struct and its scopes are then checked here.
 */
#include "generator/internal/extensions/globals_mcp.h"

#include <re2/re2.h>

#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/validation/validation.h"
#include "support/reflect/codec.h"
#include "support/yaml/decode.h"

namespace generator::extensions {

VANTOREL_RECORD(MCP, "extensions.MCP", VANTOREL_FIELD(Disabled, "key:disabled"), VANTOREL_FIELD(Name, "key:name"),
                VANTOREL_FIELD(Scopes, "key:scopes"), VANTOREL_FIELD(Description, "key:description"),
                VANTOREL_FIELD(Title, "key:title"), VANTOREL_FIELD(DestructiveHint, "key:destructiveHint"),
                VANTOREL_FIELD(IdempotentHint, "key:idempotentHint"), VANTOREL_FIELD(OpenWorldHint, "key:openWorldHint"),
                VANTOREL_FIELD(ReadOnlyHint, "key:readOnlyHint"));
// The `required:true` mark on Schema stands on this node-level record and is not repeated on the
// high-level one below.
VANTOREL_RECORD(CoreCustomSecurityConfig, "extensions.CoreCustomSecurityConfig",
                VANTOREL_BASE(::openapi::marshaller::CoreModel, "model:customSecurityConfig"),
                VANTOREL_FIELD(UsesScopes, "key:usesScopes"), VANTOREL_FIELD(Schema, "key:schema required:true"));
VANTOREL_RECORD(CustomSecurityConfig, "extensions.CustomSecurityConfig",
                VANTOREL_BASE(::openapi::marshaller::Model<CoreCustomSecurityConfig>, ""),
                VANTOREL_FIELD(UsesScopes, "key:usesScopes"), VANTOREL_FIELD(Schema, "key:schema"));

namespace {

const re2::RE2 kScopeSegment{std::string(MCPScopeSegmentPattern)};

}  // namespace

// There are three outcomes: a null pointer when the extension is absent, a filled model when it
// was read without findings, and an error otherwise. Callers must test the pointer as well as the
// result.
support::Result<std::shared_ptr<Globals>> Extensions::HandleGlobalsExtension(
    const support::Context& ctx, const ::openapi::openapi::OpenAPI* doc) const {
  const ExtensionMap* ext = doc ? doc->Extensions.get() : nullptr;
  if (::openapi::extensions::Len(ext) == 0) return std::shared_ptr<Globals>();
  auto globals = std::make_shared<Globals>();
  auto read = ::openapi::extensions::UnmarshalExtensionModel(ctx, ext, GetResolvedName(Extension::Globals),
                                                             globals.get());
  if (!read) {
    if (support::Is(read.error(), ::openapi::extensions::ErrNotFound)) return std::shared_ptr<Globals>();
    return std::unexpected(read.error());
  }
  if (read->empty()) return globals;
  support::yaml::NodePtr node;
  // The error takes its position from the first finding and its cause from all of them joined. If
  // the first is not a validation error, `node` stays null.
  if (const auto* finding = support::As<::openapi::validation::Error>(read->front())) node = finding->Node;
  return std::unexpected(Invalid("failed to validate " + std::string(Name(Extension::Globals)), node,
                                 support::Join(std::span<const support::Error>(*read))));
}

bool Extensions::IsGlobalHidden(const support::Context& /*ctx*/, const ::openapi::openapi::Parameter* param) const {
  if (!param) return false;
  auto hidden = getExtensionValue<bool>(GetResolvedName(Extension::GlobalsHidden), param->Extensions.get(), false);
  // A value that cannot be read as a bool is dropped here and counts as not hidden.
  return hidden.value_or(false);
}

support::Result<std::optional<MCP>> Extensions::HandleMCPExtension(const ::openapi::openapi::Operation* op) const {
  const ExtensionMap* ext = op ? op->Extensions.get() : nullptr;
  if (::openapi::extensions::Len(ext) == 0) return std::optional<MCP>();
  auto [node, found] = findExtension(ext, Extension::MCP);
  if (!found || !node) return std::optional<MCP>();
  const std::string name(Name(Extension::MCP));
  MCP mcp;
  if (support::Error err = support::yaml::Decode(node, mcp)) {
    return std::unexpected(Invalid("failed to unmarshal " + name, node, err));
  }
  for (const std::string& scope : mcp.Scopes) {
    std::string_view rest = scope;
    while (true) {
      const auto dot = rest.find('.');
      // Without a dot, find gives npos and substr takes the whole remainder, so the last segment
      // is checked too. For "a..b" the segments are "a" and then "", which fails because the
      // pattern needs a leading letter.
      const std::string_view segment = rest.substr(0, dot);
      if (!re2::RE2::FullMatch(segment, kScopeSegment)) {
        return std::unexpected(
            Invalid(name + " error", node,
                    support::Errorf("%s: scope segment '%s' contains invalid characters (must match %s)", scope,
                                    std::string(segment), MCPScopeSegmentPattern)));
      }
      // The loop must end before the prefix is removed: npos + 1 wraps to 0, so nothing would be
      // removed and the same segment would be checked forever.
      if (dot == std::string_view::npos) break;
      rest.remove_prefix(dot + 1);
    }
  }
  return std::optional<MCP>(std::move(mcp));
}

}  // namespace generator::extensions
