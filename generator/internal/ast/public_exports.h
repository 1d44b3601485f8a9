// Public exports: the plan of an SDK's "resources" surface, a tree of named groups (dotted
// paths such as "agents.Agent") each re-exporting chosen model types under alias names.
//
// `BuildPublicExports` computes the plan once per run from the finished AST (names resolved,
// types bucketed) from three sources, in this order:
//   1. explicit exports: `x-vantorel-exports` of schemas and operations;
//   2. ambient exports, inferred from the explicit ones whose alias is in Pascal case by walking
//      the types hanging off them (fields, union members), one sub-group deeper per level;
//   3. implicit exports: one per rendered type with a model namespace, unless that namespace
//      received ambient exports.
//
//   tree->PublicExports = support::reflect::AnyValue(ast::BuildPublicExports(ctx, tree.get()));
//
// Nothing fails: an export whose target cannot be resolved is ignored; two different types
// under one alias that no preference rule separates drop the alias (one warning on the
// context's logger) and block it in that group for the rest of the build.
//
// Determinism: groups, exports and children come out sorted byte-wise; where several aliases
// of a group normalise alike, they are examined in ascending byte order of the alias.
//
// Thread-safety: a build runs on one task without locks; the only shared state is the
// process-wide cache of singular forms, bounded (`SetPublicExportSingularCacheLimit`) and
// guarded by its own mutex.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/ast/fwd.h"
#include "support/context.h"
#include "support/reflect/reflect.h"

namespace generator::ast {

struct AST;

struct PublicExportTarget {
  std::string Name{};        // the alias (trimmed)
  TypeDef* Target = nullptr;  // the rendered type the alias stands for
  bool Input = false;        // the alias stands for the input representation
  bool Implicit = false;     // from a model namespace only
};
VANTOREL_DECLARE(PublicExportTarget);
using PublicExportTargets = std::vector<std::shared_ptr<PublicExportTarget>>;

struct PublicExportChild {
  std::string Name{};   // the last part
  std::string Group{};  // the parts joined with "."
  std::vector<std::string> Parts{};
};
VANTOREL_DECLARE(PublicExportChild);
using PublicExportChildren = std::vector<std::shared_ptr<PublicExportChild>>;

struct PublicExportGroup {
  std::string Group{};
  std::vector<std::string> Parts{};
  PublicExportTargets Exports{};    // sorted by Name; empty for an intermediate group
  PublicExportChildren Children{};  // sorted by Group
};
VANTOREL_DECLARE(PublicExportGroup);
using PublicExportGroups = std::vector<std::shared_ptr<PublicExportGroup>>;

struct PublicExports {
  PublicExportChildren RootChildren{};  // one per top-level group, sorted by Group
  PublicExportGroups Groups{};          // every group, intermediate ones included, sorted by Group
  // Whether any group holds an export that does not come from a model namespace only.
  bool HasExplicitExports() const;
};
VANTOREL_DECLARE(PublicExports);

bool HasExplicitExports(const PublicExports* exports);

// The plan of the finished AST; null without an AST, without bucketed types, or when nothing
// is exported. The context carries the logger for the conflict warning.
std::shared_ptr<PublicExports> BuildPublicExports(const support::Context& ctx, AST* tree);

// The English singular of a word, from the process-wide cache (filled on first use).
std::string publicExportAmbientCachedSingularize(std::string_view word);
// Bounds the cache (default 65,536 words); past the bound words are computed, not stored.
void SetPublicExportSingularCacheLimit(std::size_t words);

}  // namespace generator::ast
