// Merging several OpenAPI 3.x documents into one file, and bundling one document into a
// self-contained file.
//
// A merge reads every input, loads the documents one at a time and folds each further
// document into the first one (the merged document), which is changed in place and written
// out: it keeps the first input's comments, key order and styles, and objects moved in from
// later inputs keep theirs. Each input may carry a namespace: its schemas, parameters,
// responses, request bodies, headers and security schemes then move to "<namespace>_<name>"
// and every local reference follows. Conflicts never stop a merge: operations that differ at
// one path and method move to "<path>#<suffix>", shared operation ids and differing tags take
// suffixes, and everything that cannot be reconciled becomes a warning, logged once after the
// merge through the context's logger.
//
//   if (support::Error err = merge::MergeOpenAPIDocuments(ctx, {"a.yaml", "b.yaml"}, "out.yaml")) ...
//   merge::MergeOpenAPIDocumentsWithNamespaces(ctx, {{"a.yaml", "billing"}, {"b.yaml", "users"}},
//                                              "out.json", /*yamlOutput=*/false);
//
// Output files are written whole or not at all (a temporary file beside the target, then a
// rename), so a failed merge leaves an existing output untouched and the output may name an
// input. Inputs must be regular files.
//
// Departures from the plain fold, each tested in merge_test.cpp:
//   - parameters are matched by name and location (`in`), and references by their `$ref`
//     text, so a path and a query parameter of one name both stay;
//   - no operation is lost and every operation id and tag name ends unique: where a
//     disambiguated path ("/pets#a"), a suffixed id or a suffixed tag name is already taken,
//     a counter is added ("/pets#a_2", "listPets_a_2", "pets_a_2"); webhook operations take
//     part in the id de-duplication;
//   - an incoming `$ref` path item at a path the merged document already has is dropped
//     with a warning naming the path;
//   - a security scheme gets its name back after namespacing only when that key is free or
//     holds a scheme it can merge with; otherwise it keeps its namespaced key and a warning
//     says so;
//   - a relative reference to another file ("schemas/pet.yaml#/Pet") is rewritten for the
//     output's folder ("../specs/schemas/pet.yaml#/Pet"), so that it leads to the same file;
//   - a path that a conflict left without operations and that a later input brings again is
//     written at the end of the paths, where the merged document has it.
//
// Thread-safety: a merge runs on the caller's thread and shares nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/context.h"
#include "support/errors.h"

namespace cli::merge {

// One input of a merge: the document's path and the prefix for its component names ("" for
// none).
struct MergeInput {
  std::string Path;
  std::string Namespace;
};

// Merges `paths` in order into `outFile`: YAML when its name ends in ".yaml" or ".yml"
// (exactly), JSON otherwise.
support::Error MergeOpenAPIDocuments(const support::Context& ctx, const std::vector<std::string>& paths,
                                     const std::string& outFile);

// Merges `inputs` in order into `outFile` as YAML (`yamlOut`) or JSON.
support::Error MergeOpenAPIDocumentsWithNamespaces(const support::Context& ctx, const std::vector<MergeInput>& inputs,
                                                   const std::string& outFile, bool yamlOut);

// Loads `inFile`, inlines every reference (resolved against `inFile`), drops the components
// nothing uses any more (a security scheme that any requirement names is used), and writes the
// document to `outFile` in its own format and styles.
// The last four values are accepted for callers that pass them and are not used.
support::Error MergeByResolvingLocalReferences(const support::Context& ctx, const std::string& inFile,
                                               const std::string& outFile, const std::string& baseDir = {},
                                               bool defaultRuleset = false, const std::string& ruleset = {},
                                               const std::string& options = {});

}  // namespace cli::merge
