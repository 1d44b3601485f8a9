// The usage-example script functions of the target engines' catalogue:
// `selectExampleOperations`, `fileUploadOpPredicate`, `createUsageContext`,
// `formatUsageSnippetOutput`, `examplesHelper` and `isFeatureUsed`.
//
//   std::map<std::string, templating::JSFunc> funcs;
//   jstemplate::AddUsageScriptFuncs(funcs, ctx, cfg, target);   // ctx: the engine's creation context
//   // script: selectExampleOperations(sdk, 3, [{OpFilter: "pagination", Feature: "pagination",
//   //                                            IsGlobal: false}], false)
//
// Usage contexts handed to scripts point into the SDK tree of the AST they were made from and
// keep it alive (or expire with it, for a tree lent to the engine for one run).
// `formatUsageSnippetOutput` formats a snippet as the target's example file ("example.go",
// "Example.cs", ...); when formatting fails it records the warning "failed to format a usage
// snippet", writes the unformatted snippet to temp/<file name> through the writer and returns
// it unformatted.
//
// The maps the examples helper makes (the lock file's examples: operation id -> example name ->
// operation examples; names -> YAML nodes; status -> content type -> node) offer `Set`, `Get`,
// `Has`, `Delete`, `Keys` and `Len` to scripts. Entries that are maps or nodes are shared with
// the script's object; an operation example is set from a plain object with `Parameters`,
// `RequestBody` and `Responses` and read back as a copy:
//
//   const h = examplesHelper(); const q = h.NewYamlNodeMap(); q.Set("limit", h.YamlNodeFromString("10"));
//   const p = h.NewParameterExamples(); p.Query = q;            // assigning a field copies the map
//   const set = h.NewOperationExamplesMap(); set.Set("vantorel-default-list", {Parameters: p});
//
// The functions keep a copy of the configuration; the services it points to are the run's.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "generator/internal/types/target.h"
#include "generator/pkg/jstemplate/config.h"
#include "support/context.h"
#include "templating/engine.h"

namespace generator::jstemplate {

// Enters the six functions into `funcs` (replacing entries of the same names).
void AddUsageScriptFuncs(std::map<std::string, templating::JSFunc>& funcs, const support::Context& ctx,
                         const Config& cfg, const types::Target& target);

// The example file name a usage snippet of the target is formatted as.
std::string UsageSnippetFileName(std::string_view targetName);

}  // namespace generator::jstemplate
