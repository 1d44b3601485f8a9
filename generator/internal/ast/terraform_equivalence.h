// Terraform equivalence of type definitions: when two fields are the same Terraform attribute,
// the two walks over type trees that the provider model's transforms use, and the comparisons
// built on them (subset, symbol equality, data-model compatibility, nested write-only fields).
//
//   ast::FieldDef* e = ast::FindTerraformEquivalentField(f, other->FieldList(), true).Field;
//   ast::TerraformWalkTypes(schema, "", [](const std::string& path, ast::TypeDef* t, bool optional) {});
//
// Two field names are the same attribute when their sanitised names (`SanitizedFieldName`) are
// equal; an `x-vantorel-match` path on the field's type, when asked for, is tried first.
//
// Every walk here is bounded: the trees are acyclic (the provider model refuses circular data
// first), but a document can nest schemas thousands of levels deep, so no walk descends past
// `kTerraformMaxDepth` levels. The type walk also stops descending past a path of 10000
// characters.
//
// Thread-safety: the comparisons only read. `TerraformWalkTypes` gives every type it descends
// through an extensions record; a tree it walks must not be changed by another thread at once.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/fwd.h"
#include "generator/internal/ast/typedef.h"

namespace generator::ast {

// Levels below the root at which a walk or comparison stops descending.
inline constexpr std::size_t kTerraformMaxDepth = 2000;
// Path length past which the type walk visits a type but not its children.
inline constexpr std::size_t kTerraformMaxWalkPath = 10000;

// The equivalent field and the sanitised segments that led to it (both absent: none).
struct TerraformEquivalentField {
  FieldDef* Field = nullptr;
  std::optional<std::vector<std::string>> Segments{};
};

TerraformEquivalentField FindTerraformEquivalentField(const FieldDef* f, const Fields& fields, bool useMatchConfig);
TerraformEquivalentField FindTerraformMatchPath(const Fields& fields, std::string_view path);
bool HasMatchConfigPath(const FieldDef* f);

// visit(path, this tree's type, its equivalent, optional) answers true to stop below the pair.
using TerraformEquivalentVisit = std::function<bool(const std::string&, TypeDef*, TypeDef*, bool)>;
using TerraformTypeVisit = std::function<void(const std::string&, TypeDef*, bool)>;

void TerraformWalkEquivalent(TypeDef* t, TypeDef* other, const std::string& path, const TerraformEquivalentVisit& visit,
                             bool optional = false);
void TerraformWalkTypes(TypeDef* t, const std::string& path, const TerraformTypeVisit& visit, bool optional = false);

bool IsTerraformSubsetOf(const TypeDef* t, const TypeDef* other);
bool IsTerraformSubsetOfEntity(TypeDef* t, std::string_view entity, TypeDef* other);

using TerraformVisitedKeys = std::unordered_set<std::string>;
// The key under which the two visited-set comparisons remember a type: its raw `Symbol`
// extension when a non-empty string, else its name, else its data type.
std::string TerraformVisitedKey(const TypeDef* t);
bool IsTerraformDataModelCompatible(TypeDef* schema, std::string_view entity, TypeDef* candidate,
                                    TerraformVisitedKeys* visited = nullptr);
bool TerraformHasNestedWriteOnlyFields(const TypeDef* schema, const TypeDef* sdk,
                                       TerraformVisitedKeys* visited = nullptr);
// The stable key of a union member used to pair the members of two unions.
std::string TerraformSanitizeUnionVariantName(const TypeDef* unionType, const TypeDef* member);

}  // namespace generator::ast
