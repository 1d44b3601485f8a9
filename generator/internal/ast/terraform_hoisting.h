// Entity hoisting and shard shaping: reshaping an operation's request or response body around
// the Terraform entity it serves before its shards are merged into a resource schema.
//
//   if (auto err = ast::TerraformHoistByEntityName(arena, body, "Pet")) return err;
//   body = ast::TerraformHandleWrappedAttribute(arena, body, "Pet", "Pet#read");
//
// Hoisting lifts the entity to the top of a shard and flattens everything around it; the
// common-field hoisting lifts the primitive fields every union member shares up to the union
// with records of where each value came from; wrapping puts a response that is not an object
// into a one-attribute object; the alias merge adds the attributes another shard names with
// `x-vantorel-match` paths; the response-filter operations turn filter fields into inputs.
//
// Errors are those of `TypeDef::TerraformMerge`, returned unchanged; the first ends the
// operation and earlier changes to the input stay. New types are made in the given arena.
//
// Thread-safety: none; the operations change the trees they are given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/fwd.h"
#include "generator/internal/ast/typedef.h"
#include "support/errors.h"

namespace generator::ast {

inline constexpr std::string_view kWrappedPrefix = "x-vantorel-wrapped-";
inline constexpr std::string_view kParamOptional = "x-vantorel-param-optional";

support::Result<TypeDef*> TerraformHoistByEntityNameOf(Arena& arena, TypeDef* t, std::string_view entity);
support::Error TerraformHoistByEntityName(Arena& arena, TypeDef* t, std::string_view entity);
support::Error TerraformHoistAssociatedTypesCommonFields(Arena& arena, TypeDef* t,
                                                         const std::vector<std::string>& pathPrefix);
TypeDef* TerraformHandleWrappedAttribute(Arena& arena, TypeDef* t, std::string_view entity,
                                         std::string_view entityOperation);
support::Error TerraformMergeAliasNodes(Arena& arena, TypeDef* t, std::string_view entity, const TypeDef* source);
void PromoteResponseFilterFields(TypeDef* t);
void HoistArrayItemResponseFilterFields(Arena& arena, TypeDef* t);

}  // namespace generator::ast
