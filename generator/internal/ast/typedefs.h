// Lists of type definitions: their copies, the Terraform helpers over union members, and the
// topological order that emits every type after the types it depends on.
//
//   ast::TypeDefs ordered = ast::TopologicalSortTypeDefs(types, /*hoistCyclicUnions=*/false);
//
// Thread-safety: each call keeps its sets and memos to itself.
#pragma once

#include <memory>

#include "generator/internal/ast/fwd.h"
#include "generator/internal/ast/typedef.h"

namespace generator::ast {

// Each distinct type of the list once, after the listed types it depends on; cycles are
// broken where the depth-first exploration meets a type still being explored. With
// `hoistCyclicUnions`, unions that reach themselves are explored first.
TypeDefs TopologicalSortTypeDefs(const TypeDefs& list, bool hoistCyclicUnions);
bool IsCyclicUnion(const TypeDef* union_);

std::shared_ptr<TypeDefs> CloneTypeDefs(Arena& arena, const std::shared_ptr<TypeDefs>& list);
std::shared_ptr<TypeDefs> CloneTypeDefList(const std::shared_ptr<TypeDefs>& list, TypeDef::ClonePass& pass);
std::shared_ptr<TypeDefs> DeepCloneTypeDefList(const std::shared_ptr<TypeDefs>& list, TypeDef::ClonePass& pass);

// The primitive fields every member has in the same Terraform form; absent (null) when the
// members' data types cannot be reconciled.
std::shared_ptr<Fields> TerraformCommonFields(const TypeDefs& list);
bool AllHaveTerraformEqualField(const TypeDefs& list, const FieldDef* field);

}  // namespace generator::ast
