// Inlining a document's references: `Inline` replaces every reference of the nine referenceable
// kinds (path item, parameter, example, request body, response, header, callback, link,
// security scheme) by the object it leads to, and every schema outside the component schemas by
// a copy with its JSON Schema references inlined. Circular schemas cannot be inlined: their
// definitions are hoisted into the component schemas and referenced there as
// "#/components/schemas/<name>", under the definition's key or, for a different definition with
// a key already taken, "<key>_1", "<key>_2", ...
//
//   InlineOptions o;
//   o.ResolveOptions.TargetLocation = "specs/openapi.yaml";
//   o.RemoveUnusedComponents = true;
//   if (support::Error err = openapi::Inline(ctx, doc.get(), o)) return err;
//
// Loops among references of the nine kinds (a callback whose path item has an operation whose
// callback leads back) end: the reference that would close the loop stays a `$ref`.
//
// Reading stays inside one folder: the folder of `ResolveOptions.TargetLocation`, or
// `ReadRoot` when given; a reference to a file elsewhere fails with an error that names the
// reference and the folder. References that are URLs go through the resolver's HTTP client
// with its limits. The caller's file system, HTTP client, `DisableExternalRefs` and
// `SkipValidation` serve the references inside other files as well.
//
// With `RemoveUnusedComponents`, the components are cut down to what the inlined document still
// needs: the hoisted definitions, the security schemes that security requirements of the
// document or of its operations name, and whatever still-present references lead to (the
// schemas a discriminator `mapping` names, the targets of references kept to close a loop).
//
// A failed run leaves the document partly inlined and removes nothing.
//
// Thread-safety: runs on the caller's task; nothing else may use the document meanwhile.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/openapi/fwd.h"
#include "openapi/references/resolution.h"
#include "support/context.h"
#include "support/errors.h"

namespace openapi::openapi {

struct InlineOptions {
  // Every resolution of the run. An empty `RootDocument` means the document itself.
  references::ResolveOptions ResolveOptions{};
  bool RemoveUnusedComponents = false;
  // The folder files are read from; empty: the folder of `ResolveOptions.TargetLocation`.
  std::string ReadRoot{};
};

// Absent document: success, nothing done.
support::Error Inline(const support::Context& ctx, OpenAPI* doc, const InlineOptions& opts);

// --- Steps of `Inline`, exposed for the package's tests.

// Points the references of `schema` and of every schema below it that name a key of `renames`
// ("#/$defs/<key>" or "#/<key>") at "#/components/schemas/<renamed>".
void rewriteRefsWithMapping(jsonschema::oas3::JSONSchema<jsonschema::oas3::Referenceable>* schema,
                            const std::unordered_map<std::string, std::string>& renames);

}  // namespace openapi::openapi
