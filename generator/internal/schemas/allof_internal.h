// The steps of the allOf handler (allof.cpp), for its tests: which member extensions are
// hoisted, the identity of an allOf and of its merge result for cycle detection, and the merge.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "config/configuration.h"
#include "generator/internal/document/document.h"
#include "generator/internal/openapi/schema.h"
#include "generator/internal/schemas/schemas.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "support/context.h"
#include "support/errors.h"

namespace generator::extensions {
class Extensions;
}

namespace generator::schemas {

// Every extension name, or (with the fix `nameOverrideFeb2026`) every name but the name
// override's as the document spells it.
std::function<bool(std::string_view)> hoistChildExtensionPredicate(const config::FixFlags& fixes,
                                                                   const extensions::Extensions& reader);

// The simplified `$ref` of an allOf written as a reference; otherwise the structural hash of
// the resolved schema when it says anything besides `allOf` and `description`, else empty.
std::string buildAllOfRef(JSONSchemaValue* written, const openapi::VantorelExtensions& rules);

// "<allOf ref>-allOf[<member keys sorted, joined by ','>]" ("allOf[...]" alone without an
// allOf ref): a member's key is its simplified `$ref`, or its structural hash when inline.
std::string CompositeReferenceKey(const std::string& allOfRef, const ::openapi::jsonschema::oas3::JSONSchemaList& members);

// The members' resolved schemas merged in order, then the schema's own keywords (without its
// `allOf`), into a new schema at the schema's place in the document; the schema's copy alone
// without members. Resolution and merge failures are returned.
support::Result<std::shared_ptr<::openapi::jsonschema::oas3::Schema>> mergeAllOfSchemas(
    const support::Context& ctx, const ::openapi::jsonschema::oas3::Schema& schema,
    const ::openapi::jsonschema::oas3::JSONSchemaList& members, const document::DocumentInfo* info,
    const openapi::VantorelExtensions& rules, std::string_view strategy);

}  // namespace generator::schemas
