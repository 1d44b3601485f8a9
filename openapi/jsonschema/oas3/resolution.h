// Resolving schema references.
//
// `Resolve` of a `JSONSchema` follows its `$ref` to the schema it stands for, then the `$ref`
// of that schema when it is one, and so on: every value reached keeps its stored result, and
// every target reached links back to the reference that reached it (`parent`) and to the first
// reference of the chain (`topLevelParent`). One step tries, in order:
//   1. the schema registry: `$id` and `$anchor` of the schemas registered so far (never an
//      error; a miss lets the next strategy run);
//   2. by the reference's form: a pointer into `$defs`, an anchor in another document, a
//      pointer into another document, else the generic resolver (same document, whole file or
//      URL). A document loaded on the way gets a registry of its own, under its `$id` when it
//      has one, else under the location it was read from.
// The references inside a resolved target are prepared to search the target's own document.
//
//   auto out = schema->Resolve(ctx, {.RootDocument = support::reflect::AnyValue(doc.get()),
//                                    .TargetLocation = "specs/openapi.yaml"});
//   if (out.Err) ...;
//   auto target = schema->GetResolvedSchema();   // the concrete schema at the chain's end
//
// Cycles: a chain that comes back to a target already followed in the call, also through
// values that earlier calls resolved, ends with "circular reference detected: <chain>" and
// marks the value; `GetResolvedSchema` then gives null. A chain longer than
// `references::kMaxReferenceHops` ends with an error.
//
// Thread-safety: none; a document's schema references are resolved from one task at a time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/references/resolution.h"
#include "support/context.h"

namespace openapi::jsonschema::oas3 {

using SchemaResolveResult = references::ResolveResult<JSONSchema<Referenceable>>;

// The tracking loop: steps along the chain from `schema`, linking each target to its referrer.
references::Outcome resolveJSONSchemaWithTracking(const support::Context& ctx, JSONSchema<Referenceable>* schema,
                                                  std::vector<std::string> chain,
                                                  const references::ResolveOptions& opts);

// The generic resolver's reader of target nodes into new schema values.
references::Unmarshaled<JSONSchema<Referenceable>> unmarshalTarget(const support::Context& ctx,
                                                                   const support::yaml::NodePtr& node,
                                                                   bool skip_validation);

// `base` and "#fragment", or `base` alone for an empty fragment.
std::string BuildAbsoluteReference(const std::string& base, const std::string& fragment);

// The base URI a value's `$ref` is resolved against.
std::string getEffectiveBaseURI(const JSONSchema<Referenceable>* value, const references::ResolveOptions& opts);
// The registry a value's lookups search (null when none).
SchemaRegistry* getSchemaRegistry(const JSONSchema<Referenceable>* value, const references::ResolveOptions& opts);
// The registry strategy: a result, or none (never an error).
std::optional<SchemaResolveResult> tryResolveViaRegistry(const support::Context& ctx, JSONSchema<Referenceable>* value,
                                                         const references::Reference& ref,
                                                         const references::ResolveOptions& opts,
                                                         const std::string& base);

// The strategies chosen by the reference's form.
// `Built`: the result already holds its target as it should (it made it, or holds it without
// owning it); otherwise it is held through a non-owning handle (see `references::ResolveOutcome`).
struct StrategyOutcome {
  std::shared_ptr<SchemaResolveResult> Result;
  std::vector<support::Error> Findings;
  support::Error Err;
  bool Built = false;
};
StrategyOutcome resolveDefsReference(const support::Context& ctx, JSONSchema<Referenceable>* value,
                                     const references::Reference& ref, const references::ResolveOptions& opts);
std::shared_ptr<SchemaResolveResult> tryResolveLocalDefs(JSONSchema<Referenceable>* value,
                                                         const references::Reference& ref,
                                                         const references::ResolveOptions& opts);
StrategyOutcome tryResolveDefsUsingJSONPointerNavigation(const support::Context& ctx, JSONSchema<Referenceable>* value,
                                                         const references::Reference& ref,
                                                         const references::ResolveOptions& opts);
StrategyOutcome resolveExternalAnchorReference(const support::Context& ctx, JSONSchema<Referenceable>* value,
                                               const references::Reference& ref,
                                               const references::ResolveOptions& opts);
StrategyOutcome resolveExternalRefWithFragment(const support::Context& ctx, JSONSchema<Referenceable>* value,
                                               const references::Reference& ref,
                                               const references::ResolveOptions& opts);
// The generic resolver over schemas. `prepared` (optional): what the caller worked out of
// `ref` against `opts.TargetLocation` already (see `references::detail::PreparedReference`).
StrategyOutcome resolveGeneric(const support::Context& ctx, const references::Reference& ref,
                               const references::ResolveOptions& opts,
                               const references::detail::PreparedReference* prepared = nullptr);

}  // namespace openapi::jsonschema::oas3
