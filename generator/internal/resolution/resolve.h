// `Resolve`: the one way the schema conversion and the AST builder turn a document object that
// may be written as a `$ref` into the object it stands for, with every resolution problem
// reported as a `ValidationError` located at the referencing node.
//
// One overload per referenceable kind: JSON Schema values and the references of responses,
// parameters, request bodies, security schemes, path items, examples and callbacks. All of
// them behave alike and use the same words:
//   - an absent value gives null and no error; an inline one is its own object;
//   - "error resolving schema" (severity "error") with the resolution's failure as cause, or
//     with the cause "unresolved reference" when the chain reaches nothing;
//   - "reference validation errors <ref>" when the referenced document had findings that the
//     document's validator keeps as errors (the joined findings are the cause); its warnings and
//     hints are handed to the run's warning logger as "validation warning resolving reference"
//     and do not fail the call.
// The resolution itself caches its outcome on the value, so repeated calls are cheap.
//
//   auto response = resolution::Resolve(ctx, ref.get(), &info);
//   if (!response) return response.error();   // located at the `$ref`
//   if (*response) ... (*response)->Content ...
//
// A finding points at the object the reference stands for, or at the `$ref` itself when the
// reference reaches nothing.
//
// Thread-safety: resolving writes the values' resolution caches; one task at a time per
// document.
#pragma once

#include <memory>

#include "generator/internal/document/document.h"
#include "generator/internal/openapi/resolve.h"
#include "openapi/openapi/fwd.h"
#include "support/context.h"
#include "support/errors.h"

namespace generator::resolution {

using JSONSchemaValue = openapi::JSONSchemaValue;

// The schema at the end of the value's reference chain (an object or a boolean schema).
support::Result<JSONSchemaValue*> Resolve(const support::Context& ctx, JSONSchemaValue* schema,
                                          const document::DocumentInfo* info);

support::Result<std::shared_ptr<::openapi::openapi::Response>> Resolve(const support::Context& ctx,
                                                                      ::openapi::openapi::ReferencedResponse* ref,
                                                                      const document::DocumentInfo* info);
support::Result<std::shared_ptr<::openapi::openapi::Parameter>> Resolve(const support::Context& ctx,
                                                                       ::openapi::openapi::ReferencedParameter* ref,
                                                                       const document::DocumentInfo* info);
support::Result<std::shared_ptr<::openapi::openapi::RequestBody>> Resolve(
    const support::Context& ctx, ::openapi::openapi::ReferencedRequestBody* ref, const document::DocumentInfo* info);
support::Result<std::shared_ptr<::openapi::openapi::SecurityScheme>> Resolve(
    const support::Context& ctx, ::openapi::openapi::ReferencedSecurityScheme* ref,
    const document::DocumentInfo* info);
support::Result<std::shared_ptr<::openapi::openapi::PathItem>> Resolve(const support::Context& ctx,
                                                                      ::openapi::openapi::ReferencedPathItem* ref,
                                                                      const document::DocumentInfo* info);
support::Result<std::shared_ptr<::openapi::openapi::Example>> Resolve(const support::Context& ctx,
                                                                     ::openapi::openapi::ReferencedExample* ref,
                                                                     const document::DocumentInfo* info);
support::Result<std::shared_ptr<::openapi::openapi::Callback>> Resolve(const support::Context& ctx,
                                                                      ::openapi::openapi::ReferencedCallback* ref,
                                                                      const document::DocumentInfo* info);

}  // namespace generator::resolution
