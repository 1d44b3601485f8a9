// The type namer: the first name proposed for every type and property the schema conversion
// makes, from the schema's reference, its name override, `$anchor` or `title`, or the context
// the converter met it in.
//
// Proposals are never checked for collisions; the name resolver settles those once every type
// is registered.
//
//   namer::Namer n(&container);
//   auto named = n.GetTypeName(ctx, schema, stack, "", false);
//   if (!named) return named.error();               // an empty name override
//   named->Name;     // "Pet"
//   named->RefKind;  // "Schemas"
//
//   namer::GetRefName("other.yaml#/components/schemas/Pet");   // {"Pet", "Schemas"}
//
// The namer reads the run's configuration (the fixes `sharedNestedComponentsJan2026` and
// `nameResolutionFeb2025`), extension reader, feature recorder and nested reference registry
// through the service container; it keeps no state of its own.
//
// Thread-safety: called from the run's conversion task; the registry it reads locks itself.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/openapi/resolve.h"
#include "support/context.h"
#include "support/errors.h"

namespace generator::subsystem {
class Subsystem;
}

namespace generator::namer {

using JSONSchemaValue = openapi::JSONSchemaValue;

struct TypeName {
  std::string Name;     // empty when no source named the schema
  std::string RefKind;  // the component section ("Schemas", "Path"), for reference and override names
  // The stack passed in, or (when the context named the schema) a new one without its last frame.
  std::shared_ptr<ast::ContextStack> ContextStack;
};

// The name and the reference kind of a `$ref`: the last pointer token and the Pascal form of
// the one before it; for "#/paths/..." the rest of the pointer as written and "Path". Empty
// for a reference without "#" or whose fragment has a single token.
std::pair<std::string, std::string> GetRefName(std::string_view ref);

class Namer {
 public:
  explicit Namer(subsystem::Subsystem* subsystem) : Subsystem(subsystem) {}

  subsystem::Subsystem* Subsystem;

  // The schema as found in the document (possibly a `$ref`, resolved before); `ref` a reference
  // the caller knows for it, or empty; `skipNestedRefTracking` leaves the alias correction out.
  // Errors: the name-override reader's, and "unresolved reference, resolve first".
  support::Result<TypeName> GetTypeName(const support::Context& ctx, JSONSchemaValue* schema,
                                        std::shared_ptr<ast::ContextStack> stack, std::string_view ref,
                                        bool skipNestedRefTracking) const;

  // The name `GetTypeName` finds without context, else `defaultName`; `defaultName` for null.
  support::Result<std::string> GetFieldName(const support::Context& ctx, JSONSchemaValue* schema,
                                            std::string_view defaultName, std::string_view ref) const;

  // The name of the alias through which the document first reached the schema's target, in
  // place of `name`, when the nested reference registry knows one.
  support::Result<std::string> handleNestedReferenceTracking(JSONSchemaValue* schema, std::string name) const;
};

}  // namespace generator::namer
