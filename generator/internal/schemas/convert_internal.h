// Small helpers the converter's handler files share: the resolved schema object of a value,
// the target's feature questions, the run's fix flags and arena, and the naming rule of
// primitive types. Not part of the package's interface.
#pragma once

#include <string>
#include <string_view>

#include "config/configuration.h"
#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/schemas/schemas.h"
#include "support/context.h"

namespace generator::extensions {
class Extensions;
}

namespace generator::schemas::internal {

// Whether the keywords of `wrapper` besides its composition (`allOf`, `anyOf`, `oneOf` and the
// union's discriminator) say nothing of the type that `member`, a referenced schema, defines:
// only what belongs to the place that uses the type (description, title, nullable, read-only,
// write-only, examples, deprecation, external docs, an XML name), extensions that identify no
// type, and a `type` the member declares too. A wrapper of that kind uses the member's own
// type, shared by every use of the reference, instead of a copy of it merged with the wrapper.
bool OnlyAnnotates(const ::openapi::jsonschema::oas3::Schema& wrapper, const ::openapi::jsonschema::oas3::Schema& member,
                   const extensions::Extensions& reader);

// The schema object at the end of the value's resolved reference chain (the value's own when it
// is no reference); null for a boolean schema, an absent value or an unresolved reference.
const ::openapi::jsonschema::oas3::Schema* ResolvedObject(JSONSchemaValue* schema);

// The target's answers through the service container (false without a feature service).
bool Supports(const Schemas& s, const support::Context& ctx, std::string_view feature);
bool Enabled(const Schemas& s, const support::Context& ctx, std::string_view feature);
void Record(const Schemas& s, const support::Context& ctx, std::string_view feature);
// Whether the target supports the feature; records it when it does.
bool SupportsAndRecords(const Schemas& s, const support::Context& ctx, std::string_view feature);

// The fix flags of the run's gen.yaml (all off when it has none).
config::FixFlags Fixes(const Schemas& s);
// The run's generator configuration (the converter's, else the container's); may be null.
const configuration::Config* ConfigOf(const Schemas& s);

// The run's extension reader (one that knows no rewrites when the container has none).
const extensions::Extensions& ReaderOf(const Schemas& s);

// New definitions in the run's arena (the type register's).
ast::TypeDef* NewType(const Schemas& s);
ast::FieldDef* NewField(const Schemas& s);

// A primitive type takes the field name as its own name when titles of primitives count and
// the name differs from the data type.
void ApplyPrimitiveNaming(const Schemas& s, ast::TypeDef* def, const std::string& fieldName);

}  // namespace generator::schemas::internal
