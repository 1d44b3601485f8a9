// The merge of JSON Schemas that flattens compositions before they become type definitions:
// the members of an allOf (then the schema's own keywords) into one new schema, and the
// keywords of a oneOf's parent into a copy of each member.
//
//   auto merged = std::make_shared<Schema>();       // carrying the parent's node positions
//   for (member : allOf) {
//     auto resolved = openapi::Resolve(ctx, member.get(), &info);   // ... its object form
//     if (auto err = openapi::Merge(ctx, merged.get(), object, true, true, rules, &info,
//                                   cfg.AllOfMergeStrategy)) return err;
//   }
//
// `Merge` writes the source's keywords into `target` keyword by keyword (merge.cpp holds the
// table): scalars replaced, lists appended, `required` and `type` united, `properties` and
// `patternProperties` entries set; documentation keywords only with `includeDocumentation`,
// the discriminator only with `allOfMerge`. With `allOfMerge` and the strategy "deepMerge"
// nested schemas (properties, additionalProperties, items, ...) are merged as well, through
// their references.
//
// Sharing: the values taken from the source (nested schemas, YAML nodes, the discriminator)
// are afterwards shared by source and target; `target` itself must be the caller's own (a new
// schema or a `Copy`). A deep merge never writes into a schema it did not make: where two
// nested schemas meet it merges into a `Copy` of the target's (the resolved one, for a
// reference), so the document, its components and every other merge see no change. A deep
// merge that meets a pair of schemas it is already merging (recursive schemas) leaves the
// target's value as it is there, so it always ends; a pair met again elsewhere in the same
// call (a component reached along several paths) gets the value made for it the first time,
// shared, so the work grows with the schemas reached, not with the paths to them.
//
// Failures are those of resolving references in a deep merge (resolve.h), returned unchanged;
// the target is then partly merged and the caller discards it. No state, no locks.
#pragma once

#include <string_view>

#include "generator/internal/document/document.h"
#include "generator/internal/openapi/schema.h"
#include "support/context.h"
#include "support/errors.h"

namespace generator::openapi {

inline constexpr std::string_view kDeepMerge = "deepMerge";
inline constexpr std::string_view kShallowMerge = "shallowMerge";

support::Error Merge(const support::Context& ctx, Schema* target, const Schema* source, bool includeDocumentation,
                     bool allOfMerge, const VantorelExtensions& rules, const document::DocumentInfo* info,
                     std::string_view strategy);

}  // namespace generator::openapi
