// The checks that a union's discriminator fits its members: each member must be an object (or
// a union of objects) with a property of the discriminator's name, of type string or an enum
// holding the member's discriminator value.
//
// Two variants: explicit (the discriminator has a `mapping`; each entry's value is checked
// against the member its reference names) and implicit (each member is a `$ref` and its value
// is the component name). Each check gives no error when the member passes, or one finding: a
// `ValidationError` of severity "error" located in the member's schema. The union converter
// then drops the discriminator with a warning.
//
//   if (auto finding = schemas::validateDiscriminatorForType(reader, member, "dog", ref, "petType",
//                                                            memberSchema, unionSchema)) ...
//
// Thread-safety: no state; the checks only read their arguments.
#pragma once

#include <string>
#include <string_view>

#include "generator/internal/ast/typedef.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace generator::extensions {
class Extensions;
}

namespace generator::schemas {

using SchemaObject = ::openapi::jsonschema::oas3::Schema;

// Explicit variant: `type` the converted member, `value` the mapping key, `ref` the mapping
// value as written, `member` the member's resolved schema, `unionSchema` the oneOf/anyOf schema.
// A failure of the union's name-override extension is returned as the finding.
support::Error validateDiscriminatorForType(const extensions::Extensions& reader, const ast::TypeDef* type,
                                            std::string_view value, std::string_view ref,
                                            std::string_view propertyName, const SchemaObject* member,
                                            const SchemaObject* unionSchema);
support::Error validateDiscriminatorProperty(const ast::FieldDef* field, std::string_view name, std::string_view ref,
                                             std::string_view value, const support::yaml::NodePtr& node);

// Implicit variant: `value` the component name of the member's `$ref`, `memberNode` the node
// of the member's entry in the union's member list.
support::Error validateDiscriminatorForTypeImplicit(const ast::TypeDef* type, std::string_view value,
                                                    std::string_view ref, std::string_view propertyName,
                                                    const SchemaObject* member,
                                                    const support::yaml::NodePtr& memberNode);
support::Error validateDiscriminatorPropertyImplicit(const ast::FieldDef* field, std::string_view propertyName,
                                                     std::string_view ref, std::string_view value,
                                                     const SchemaObject* member);

}  // namespace generator::schemas
