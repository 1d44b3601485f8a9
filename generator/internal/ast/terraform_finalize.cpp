/*
 * Finishes a schema tree in place: it records which union members exclude each other, prunes
 * ignored and constant parts, sorts the root's fields and optionally drops empty objects. The
 * recursive helpers here go through fields, members and array items and stop at
 * `kTerraformMaxDepth`. `TerraformFinalizeSchema` runs the steps in a fixed order, because later
 * ones work on extension values and field lists that earlier ones have changed.
 */
#include "generator/internal/ast/terraform_finalize.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/terraform_equivalence.h"
#include "generator/internal/ast/terraform_marking.h"
#include "generator/internal/casing/casing.h"

namespace generator::ast {
namespace {

using Value = support::reflect::AnyValue;
using NameFn = std::function<std::string(const TypeDef*, const TypeDef*)>;

// An extensions record can exist without its map, so both are checked before callers dereference
// `All`.
void FinalEnsure(TypeDef* t) {
  t->EnsureExtensions();
  if (!t->Extensions->All) t->Extensions->All.emplace();
}

// Gives each union member the names of its siblings: with members A, B and C, A receives B and C.
// A lone member gets no conflict list but still receives the two flags.
void ConflictsWith(TypeDef* t, const NameFn& name, std::size_t depth) {
  if (t == nullptr || depth >= kTerraformMaxDepth) return;
  for (TypeDef* a : t->Members()) {
    if (a == nullptr) continue;
    std::vector<std::string> names;
    // Siblings are told apart by pointer, not by name, so a type listed twice never conflicts with
    // itself.
    for (const TypeDef* b : t->Members())
      if (b != nullptr && b != a) names.emplace_back(name(t, b));
    FinalEnsure(a);
    auto& all = *a->Extensions->All;
    if (!names.empty()) all[std::string(kConflictsWith)] = Value(std::move(names));
    all[std::string(kComputedOverride)] = Value(false);
    // Unlike the two assignments above, this keeps a value that is already present and only
    // supplies a default.
    all.try_emplace(std::string(kSuppressComputedDiff), Value(false));
  }
  for (const FieldDef* f : t->FieldList())
    if (f != nullptr && f->Type != nullptr) ConflictsWith(f->Type, name, depth + 1);
  for (TypeDef* m : t->Members()) ConflictsWith(m, name, depth + 1);
  ConflictsWith(t->ItemType, name, depth + 1);
}

// Requires a non-null type; both callers check that first. An unset `Ignore` counts as false.
bool IgnoredForDataModel(const TypeDef* t) {
  if (!t->Extensions) return false;
  return (t->Extensions->TerraformIgnore && t->Extensions->TerraformIgnore->DataModel) ||
         t->Extensions->Ignore.value_or(false);
}

void DeleteIgnored(TypeDef* t, std::size_t depth) {
  if (t == nullptr || depth >= kTerraformMaxDepth) return;
  if (t->Fields) {
    Fields kept;
    for (FieldDef* f : *t->Fields) {
      // Null fields and fields without a type are kept, even constant ones, since the test needs a
      // type to look at.
      if (f != nullptr && f->Type != nullptr && (f->Const || IgnoredForDataModel(f->Type))) continue;
      kept.push_back(f);
    }
    // A new list is made only when something was dropped. The old list is left unedited, so
    // another type sharing it keeps its fields.
    if (kept.size() != t->Fields->size()) t->Fields = std::make_shared<Fields>(std::move(kept));
    for (const FieldDef* f : *t->Fields)
      if (f != nullptr && f->Type != nullptr) DeleteIgnored(f->Type, depth + 1);
  }
  if (t->AssociatedTypes) {
    TypeDefs kept;
    for (TypeDef* m : *t->AssociatedTypes)
      if (m == nullptr || !IgnoredForDataModel(m)) kept.push_back(m);
    if (kept.size() != t->AssociatedTypes->size()) t->AssociatedTypes = std::make_shared<TypeDefs>(std::move(kept));
    for (TypeDef* m : *t->AssociatedTypes) DeleteIgnored(m, depth + 1);
  }
  // An item type is descended into but is not itself tested, so an array stays even if its item is
  // marked ignored.
  DeleteIgnored(t->ItemType, depth + 1);
}

void RemoveEmpty(TypeDef* t, std::size_t depth) {
  if (t == nullptr || depth >= kTerraformMaxDepth) return;
  if (t->Fields) {
    Fields kept;
    for (FieldDef* f : *t->Fields) {
      // Only a plain class without fields and members is dropped; a class that still has members
      // stays.
      if (f != nullptr && f->Type != nullptr && f->Type->Type.str() == "class" && f->Type->FieldList().empty() &&
          f->Type->Members().empty())
        continue;
      kept.push_back(f);
    }
    if (kept.size() != t->Fields->size()) t->Fields = std::make_shared<Fields>(std::move(kept));
    for (const FieldDef* f : *t->Fields)
      if (f != nullptr && f->Type != nullptr) RemoveEmpty(f->Type, depth + 1);
  }
  for (TypeDef* m : t->Members()) RemoveEmpty(m, depth + 1);
  RemoveEmpty(t->ItemType, depth + 1);
}

}  // namespace

void TerraformSetConflictsWith(TypeDef* t, const NameFn& name) { ConflictsWith(t, name, 0); }
void TerraformDeleteIgnored(TypeDef* t) { DeleteIgnored(t, 0); }
void RemoveEmptyObjectsRecursive(TypeDef* t) { RemoveEmpty(t, 0); }

// Sorts this type's own fields only, not nested ones. Null entries compare as an empty name and so
// come before named fields, and equal names keep their order.
void SortFieldsByName(TypeDef* t) {
  if (t == nullptr || !t->Fields) return;
  Fields sorted = *t->Fields;
  std::stable_sort(sorted.begin(), sorted.end(), [](const FieldDef* a, const FieldDef* b) {
    return (a ? a->Name : std::string()) < (b ? b->Name : std::string());
  });
  t->Fields = std::make_shared<Fields>(std::move(sorted));
}

void TerraformFinalizeSchema(TypeDef* t, bool removeEmptyObjects) {
  if (t == nullptr) return;
  FinalEnsure(t);
  (*t->Extensions->All)[std::string(kRootExtension)] = Value(true);
  const casing::Casing plain;
  TerraformSetConflictsWith(
      t, [&](const TypeDef* parent, const TypeDef* member) { return plain.ToGoPascal(parent->AssociatedTypeName(member)); });
  // Comes after the conflict step, so the defaults that step puts on union members are already in
  // place.
  PropagateExtensionValueRecursive(t, kSuppressComputedDiff);
  TerraformDeleteIgnored(t);
  TerraformPropagateComputedParent(t);
  SortFieldsByName(t);
  RenameExtensionRecursive(t, kManualReadOnly, kParamReadOnly);
  // Runs after the ignored fields are gone, because removing them can leave a class with nothing
  // in it.
  if (removeEmptyObjects) RemoveEmptyObjectsRecursive(t);
}

}  // namespace generator::ast
