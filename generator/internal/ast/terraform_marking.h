// Extension marking over type trees: setting, removing, renaming and propagating raw extension
// keys over a whole tree, over the parts of a tree that have equivalents in another tree, over
// the attributes `x-vantorel-match` paths point to, and over the parts that correspond to one
// tree but not to a second (exclusive parts). The Terraform templates read an attribute's
// behaviour (computed, read-only, forces replacement, ignored) from these keys.
//
//   ast::SetExtensionRecursive(schema, "x-vantorel-param-computed", support::reflect::AnyValue(true));
//   ast::SetExtensionOnExclusiveTypes(schema, createResponse, createRequest, "x-vantorel-param-readonly", ...);
//
// The ignore key `x-vantorel-ignore` is written through the typed `Ignore` flag, never the raw
// map. Children of a type, in order: its fields' types, its union members, its item type.
// An absent receiver makes every operation a no-op. No walk descends past `kTerraformMaxDepth`
// levels.
//
// Thread-safety: none; the operations change the trees they are given.
#pragma once

#include <string_view>

#include "generator/internal/ast/fwd.h"
#include "generator/internal/ast/typedef.h"
#include "support/reflect/reflect.h"

namespace generator::ast {

inline constexpr std::string_view kIgnoreExtension = "x-vantorel-ignore";
inline constexpr std::string_view kParamComputed = "x-vantorel-param-computed";
inline constexpr std::string_view kParamReadOnly = "x-vantorel-param-readonly";
inline constexpr std::string_view kParentRequireToNotNull = "x-vantorel-parent-require-to-not-null";

void SetExtensionRecursive(TypeDef* t, std::string_view key, const support::reflect::AnyValue& value);
void SetExtensionIfAbsentRecursive(TypeDef* t, std::string_view key, const support::reflect::AnyValue& value);
void RemoveExtensionRecursive(TypeDef* t, std::string_view key);
void RenameExtensionRecursive(TypeDef* t, std::string_view from, std::string_view to);
void SetTerraformIgnoreRecursive(TypeDef* t, bool dataModel, bool schema);
void PropagateExtensionValueRecursive(TypeDef* t, std::string_view key);

void SetExtensionOnEquivalentTypes(TypeDef* t, TypeDef* other, std::string_view key,
                                   const support::reflect::AnyValue& value);
void OverrideExtensionOnEquivalentTypes(TypeDef* t, TypeDef* other, std::string_view key,
                                        const support::reflect::AnyValue& value);
void RemoveExtensionOnEquivalentTypes(TypeDef* t, TypeDef* other, std::string_view key);
void OverrideExtensionOnAliasMatchedFields(TypeDef* t, const TypeDef* source, std::string_view key,
                                           const support::reflect::AnyValue& value);

// Marks in t every part that corresponds to a part of `other` without a counterpart in
// `excluded` (optional); t itself is never marked.
void SetExtensionOnExclusiveTypes(TypeDef* t, const TypeDef* other, const TypeDef* excluded, std::string_view key,
                                  const support::reflect::AnyValue& value);
void SetTerraformIgnoreOnExclusiveTypes(TypeDef* t, const TypeDef* other, const TypeDef* excluded, bool dataModel,
                                        bool schema);

void TerraformPropagateComputedParent(TypeDef* t);
void TerraformApplyEquivalentFieldProperties(TypeDef* t, const TypeDef* other);

}  // namespace generator::ast
