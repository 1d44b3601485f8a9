// Inlining: a self-contained copy of a schema.
//
// `Inline` replaces every `$ref` below a schema by a copy of its target, recursively, except
// the references that close a loop: those stay references, rewritten to a definition of the
// result's `$defs`, where their expanded target is stored once. A loop is accepted only when
// an optional edge lets an instance end it (an optional property, an array that may be empty,
// one of several alternatives, additional or dependent schemas); a loop without one is an
// error. The input is not changed, but its references keep the resolution results the
// analysis wrote into them.
//
//   auto out = oas3::Inline(ctx, schema, {.ResolveOptions = {.RootDocument = rf::AnyValue(doc.get())},
//                                         .RemoveUnusedDefs = true});
//   if (!out && support::Is(out.error(), oas3::ErrInlineTimeout)) ...;   // limit or cancellation
//
// Bounds: a visit limit over both passes (`MaxCycles`, default 5,000,000), the context's
// cancellation at every visit, a limit on the schema copies the result may hold
// (`MaxSchemas`, default 200,000) and on nesting depth (1,000 references deep), each an
// error that wraps `ErrInlineTimeout`.
//
// Thread-safety: runs on the caller's task and takes no locks; no other task may use the
// input's schemas meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/references/resolution.h"
#include "support/context.h"
#include "support/errors.h"

namespace openapi::jsonschema::oas3 {

inline constexpr support::ConstantError ErrInlineTimeout{"inline operation timed out"};

inline constexpr std::int64_t kDefaultInlineMaxCycles = 5'000'000;
inline constexpr std::int64_t kDefaultInlineMaxSchemas = 200'000;
inline constexpr int kMaxInlineDepth = 1000;

struct InlineOptions {
  references::ResolveOptions ResolveOptions{};
  bool RemoveUnusedDefs = false;
  // Zero or negative: the default.
  std::int64_t MaxCycles = 0;
  std::int64_t MaxSchemas = 0;
  // Where the schema sits in the root document ("/paths/~1pets/get/..."), when the caller
  // knows it: followed in the root tree and used when it reaches the schema's node by plain
  // keys and indexes, which spares a search of the whole tree; otherwise the tree is searched.
  std::string Pointer{};
};

// One reference met by the inliner.
struct refInfo {
  bool preserve = false;
  std::string rewrittenRef;
  JSONSchemaRef schema;
  bool isCircular = false;
  // The definition name was made up here (not taken from a "#/$defs/" pointer).
  bool generatedName = false;
};

// (none, no error) for none.
support::Result<JSONSchemaRef> Inline(const support::Context& ctx, const JSONSchemaRef& schema,
                                      const InlineOptions& options);

// `name`, or the first of name_1, name_2, ... not in `taken`.
template <class Taken>
std::string generateUniqueDefName(const std::string& name, const Taken& taken) {
  if (!taken.contains(name)) return name;
  for (int i = 1;; ++i) {
    std::string candidate = name + "_" + std::to_string(i);
    if (!taken.contains(candidate)) return candidate;
  }
}

}  // namespace openapi::jsonschema::oas3
