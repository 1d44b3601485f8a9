// Terraform schema finalisation: the last pass that turns a resource's merged and marked type
// into the schema the templates render. It marks the root, records which sibling union members
// each member conflicts with, pushes the suppress-computed-diff setting down, removes constant
// and ignored attributes, applies the computed-parent rule, sorts the top-level attributes,
// gives the document's own read-only marks back their final key and, when asked, drops
// attributes whose type is an empty object.
//
//   ast::TerraformFinalizeSchema(schema, target.excludeEmptyObjectSchemas);
//
// Thread-safety: none; the operations change the tree they are given.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "generator/internal/ast/fwd.h"
#include "generator/internal/ast/typedef.h"

namespace generator::ast {

inline constexpr std::string_view kRootExtension = "x-vantorel-root";
inline constexpr std::string_view kConflictsWith = "x-vantorel-conflicts-with";
inline constexpr std::string_view kComputedOverride = "x-vantorel-param-computed-override";
inline constexpr std::string_view kSuppressComputedDiff = "x-vantorel-param-suppress-computed-diff";
inline constexpr std::string_view kManualReadOnly = "x-vantorel-manual-param-readonly";

void TerraformFinalizeSchema(TypeDef* t, bool removeEmptyObjects);
// name(parent, member): the name a member's conflicts list uses for a sibling.
void TerraformSetConflictsWith(TypeDef* t, const std::function<std::string(const TypeDef*, const TypeDef*)>& name);
void TerraformDeleteIgnored(TypeDef* t);
void RemoveEmptyObjectsRecursive(TypeDef* t);
void SortFieldsByName(TypeDef* t);

}  // namespace generator::ast
