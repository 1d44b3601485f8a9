// Resolving a value that may be a `$ref` into the object it stands for, with the generator's
// error wording, for the schema conversion and the helpers of this package.
//
// `Resolve` asks the document's resolution options (`DocumentInfo::GetResolutionOptions`),
// resolves the value (the reference layer caches the outcome on it, so repeated calls are
// cheap) and answers the object at the end of its reference chain; a value that is no
// reference is its own object, an absent one gives null and no error.
//
//   auto target = openapi::Resolve(ctx, member.get(), &info);
//   if (!target) return target.error();        // a located ValidationError
//   if (*target) ... (*target)->GetSchema() ...
//
// Failures are `errors::ValidationError`s of severity "error" at the value's root node:
//   - "error resolving schema" with the resolution's error as cause;
//   - "reference validation errors <ref>" with the joined findings as cause, when the target's
//     document had findings that the document's validator (`FilterErrors`) keeps as errors;
//     its warnings and hints are logged as "validation warning resolving reference";
//   - "error resolving schema" with the cause "unresolved reference" when nothing was reached
//     (a reference round a cycle, or one that was never given a document).
// The message is the same for every kind of object.
//
// Thread-safety: resolving writes the values' resolution caches; one task at a time per
// document, as for any resolution.
#pragma once

#include <memory>

#include "generator/internal/document/document.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/openapi/fwd.h"
#include "support/context.h"
#include "support/errors.h"

namespace generator::openapi {

using JSONSchemaValue = ::openapi::jsonschema::oas3::JSONSchema<::openapi::jsonschema::oas3::Referenceable>;

// The schema at the end of the value's reference chain (the value itself when it is no
// reference; an object or a boolean schema).
support::Result<JSONSchemaValue*> Resolve(const support::Context& ctx, JSONSchemaValue* schema,
                                          const document::DocumentInfo* info);

support::Result<std::shared_ptr<::openapi::openapi::SecurityScheme>> Resolve(
    const support::Context& ctx, ::openapi::openapi::ReferencedSecurityScheme* scheme,
    const document::DocumentInfo* info);

support::Result<std::shared_ptr<::openapi::openapi::PathItem>> Resolve(const support::Context& ctx,
                                                                      ::openapi::openapi::ReferencedPathItem* item,
                                                                      const document::DocumentInfo* info);

}  // namespace generator::openapi
