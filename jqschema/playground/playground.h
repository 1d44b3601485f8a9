// The document transform by symbolic execution: every schema of an OpenAPI document that
// carries `x-vantorel-transform-from-api` is replaced by the output schema of the jq expression
// the extension names, applied to values of that schema.
//
//   components:
//     schemas:
//       PetSummary:
//         type: object
//         properties: {id: {type: integer}, name: {type: string}, tags: {type: array}}
//         x-vantorel-transform-from-api: {jq: "{id, name}"}
//
//   auto out = jqschema::playground::SymbolicExecuteJQ(text);   // YAML stays YAML, JSON JSON
//
// The document is loaded with validation (any finding fails the call, naming the first one
// with its position), its references are resolved, and the schemas carrying the extension are
// transformed last-met first; per-schema failures are gathered into one error listing them in
// that order. The rewritten schema keeps every extension the original had, the transform's
// included. A schema wrapper the walk meets more than once (a component also reached through a
// resolved reference) is transformed once: otherwise the expression would run on its own result.
//
// Thread-safety: a call owns its document; calls may run on several threads at once.
#pragma once

#include <string>
#include <string_view>

#include "jqschema/jqschema.h"
#include "support/yaml/node.h"

namespace jqschema::playground {

inline constexpr std::string_view kTransformExtension = "x-vantorel-transform-from-api";

using TransformerType = std::string;
inline const TransformerType kTransformerJQ = "jq";

struct TransformerFunc {
  TransformerType Type;
  std::string Config;  // the canonical text of the parsed expression
};

struct schemaToTransform {
  oas3::JSONSchema<oas3::Referenceable>* schema = nullptr;
  std::string location;
};

support::Result<std::string> SymbolicExecuteJQ(std::string_view document);
support::Result<TransformerFunc> ParseTransformExtension(const support::yaml::NodePtr& node);
// Transforms one schema wrapper in place; no extension: no change.
support::Error transformSchema(oas3::JSONSchema<oas3::Referenceable>& wrapper);
// Gives every nested schema (properties, items, additionalProperties, allOf/anyOf/oneOf members)
// a fresh wrapper holding only its object form, recursively.
void ensurePropertiesInitialized(const SchemaPtr& schema);

}  // namespace jqschema::playground
