/*
 * Compares Terraform schema types with SDK types by walking both trees side by side. The public
 * functions start recursive helpers at depth 0 and, where a visited set is used, supply an empty
 * one if the caller has none. Fields are paired by sanitized name or, on request, by a configured
 * path; union members are mostly paired by name. Recursive types end at kTerraformMaxDepth, and
 * the compatibility and write-only checks also stop at types whose key they have already met.
 */
#include "generator/internal/ast/terraform_equivalence.h"

#include <string_view>
#include <unordered_map>

#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/naming.h"

namespace generator::ast {
namespace {

// Lives at namespace scope so that FieldsOf can return a reference for a null type that stays
// valid after the call.
const Fields kNone{};

const Fields& FieldsOf(const TypeDef* t) { return t ? t->FieldList() : kNone; }

bool IsContainerType(const TypeDef* t) {
  static const char* const kContainers[] = {"class", "union", "map", "set", "array", "event-stream"};
  for (const char* c : kContainers)
    if (t->Type.str() == c) return true;
  return false;
}

bool IsClassOrUnion(const TypeDef* t) { return t->Type.str() == "class" || t->Type.str() == "union"; }

// The caller must pass a name that is already sanitized, since only the field's side is converted
// here. If two fields sanitize to the same name, the first wins.
FieldDef* FirstBySanitizedName(const Fields& fields, const std::string& sanitized) {
  for (FieldDef* g : fields)
    if (g != nullptr && SanitizedFieldName(g->Name) == sanitized) return g;
  return nullptr;
}

// Calls visit for each matched pair, parents first. A true from visit skips what lies below that
// pair, but its siblings are still walked. A pair at the depth bound is visited but not entered.
void WalkEquivalent(TypeDef* t, TypeDef* o, const std::string& path, const TerraformEquivalentVisit& visit, bool optional,
                    std::size_t depth) {
  if (t == nullptr || o == nullptr) return;
  if (visit(path, t, o, optional)) return;
  if (depth >= kTerraformMaxDepth) return;
  for (const FieldDef* f : t->FieldList()) {
    // A null f yields a null e, so testing e first also protects f->Type. The path and the
    // optional flag come from the other side's field, with its name unsanitized.
    FieldDef* e = FindTerraformEquivalentField(f, o->FieldList(), false).Field;
    if (e == nullptr || f->Type == nullptr || e->Type == nullptr) continue;
    WalkEquivalent(f->Type, e->Type, path + "." + e->Name, visit, e->Optional || e->Nullable, depth + 1);
  }
  for (TypeDef* a : t->Members()) {
    const std::string n = t->AssociatedTypeName(a);
    for (TypeDef* c : o->Members()) {
      if (o->AssociatedTypeName(c) != n) continue;
      // A union holds one variant at a time, so every member is reported as optional.
      WalkEquivalent(a, c, path + "." + n, visit, true, depth + 1);
      break;
    }
  }
  if (t->ItemType != nullptr && o->ItemType != nullptr)
    WalkEquivalent(t->ItemType, o->ItemType, path + ".[]", visit, false, depth + 1);
}

// Reports t before testing the limits, so a type at the bound is seen but its children aren't.
// Paths grow from the given prefix: from an empty one, an array field pets whose items have an id
// gives ".pets", ".pets.[]" and ".pets.[].id", if sanitizing leaves those names alone.
void WalkTypes(TypeDef* t, const std::string& path, const TerraformTypeVisit& visit, bool optional, std::size_t depth) {
  if (t == nullptr) return;
  visit(path, t, optional);
  if (path.size() > kTerraformMaxWalkPath || depth >= kTerraformMaxDepth) return;
  for (const FieldDef* f : t->FieldList()) {
    if (f == nullptr || f->Type == nullptr) continue;
    WalkTypes(f->Type, path + "." + SanitizedFieldName(f->Name), visit, f->Optional || f->Nullable, depth + 1);
  }
  for (TypeDef* a : t->Members()) WalkTypes(a, path + "." + t->AssociatedTypeName(a), visit, true, depth + 1);
  if (t->ItemType != nullptr) WalkTypes(t->ItemType, path + ".[]", visit, true, depth + 1);
  // Comes after the children, and is not reached for a type where the walk was cut off by a limit.
  t->EnsureExtensions();
}

// Looks for what t has and o lacks; extra fields in o don't matter. {id} is a subset of {id,
// name}, but not the reverse. Only fields can fail the test directly: a union member without a
// namesake is passed over, item types are compared only when both exist, and leaf types are not
// compared.
bool SubsetOf(const TypeDef* t, const TypeDef* o, std::size_t depth) {
  if (t == nullptr || o == nullptr) return true;
  // Past the bound nothing more is compared: the parts already compared decide.
  if (depth >= kTerraformMaxDepth) return true;
  for (const FieldDef* f : t->FieldList()) {
    const FieldDef* e = FindTerraformEquivalentField(f, o->FieldList(), true).Field;
    if (e == nullptr) return false;
    if (!SubsetOf(f->Type, e->Type, depth + 1)) return false;
  }
  for (const TypeDef* a : t->Members()) {
    const std::string n = t->AssociatedTypeName(a);
    for (const TypeDef* c : o->Members()) {
      if (o->AssociatedTypeName(c) != n) continue;
      if (!SubsetOf(a, c, depth + 1)) return false;
      break;
    }
  }
  if (t->ItemType != nullptr && o->ItemType != nullptr && !SubsetOf(t->ItemType, o->ItemType, depth + 1)) return false;
  return true;
}

bool HasRawKey(const TypeDef* t, std::string_view key) {
  return t != nullptr && t->Extensions && t->Extensions->All && t->Extensions->All->contains(std::string(key));
}

bool IgnoredInDataModel(const TypeDef* t) {
  return t->Extensions && t->Extensions->TerraformIgnore && t->Extensions->TerraformIgnore->DataModel;
}

// Asks whether candidate c can feed schema type s for the entity n. The cheap refusals come first,
// and the visited test must precede the descent so that a type containing itself ends.
bool DataModelCompatible(TypeDef* s, std::string_view n, TypeDef* c, TerraformVisitedKeys& visited, std::size_t depth) {
  if (s == nullptr || c == nullptr) return false;
  if (IgnoredInDataModel(s) || IgnoredInDataModel(c)) return false;
  // When the data types can't be merged, one case is still accepted: s is a class or union, and c
  // is a collection with the entity somewhere inside.
  if (!s->TerraformMergeDataType(c).has_value())
    return IsClassOrUnion(s) && c->ItemType != nullptr && c->FindEntityTypeDef(n) != nullptr;
  if (s->IsTerraformPrimitiveType()) {
    // The marker binds one way: if s has it, c needs it too, but a marker on c alone is no
    // obstacle.
    if (!HasRawKey(s, "x-vantorel-terraform-in-entity")) return true;
    return HasRawKey(c, "x-vantorel-terraform-in-entity");
  }
  // A repeated type counts as compatible, so a cycle gives true. The set is shared by all
  // branches, which means a sibling that uses the same type also gets true without a comparison.
  if (!visited.insert(TerraformVisitedKey(s)).second) return true;
  if (depth >= kTerraformMaxDepth) return false;
  if (IsClassOrUnion(s)) {
    if (s->Extensions && s->Extensions->All)
      for (const auto& [key, value] : *s->Extensions->All)
        if (key.starts_with("x-vantorel-wrapped-")) return true;
    // One matching field is enough, so the classes need not agree in full. A candidate field also
    // qualifies when the entity is found inside its type, even if s has no field of that name.
    for (const FieldDef* g : c->FieldList()) {
      if (g == nullptr || g->Type == nullptr) continue;
      const FieldDef* f = FindTerraformEquivalentField(g, s->FieldList(), false).Field;
      if (f != nullptr && f->Type != nullptr && DataModelCompatible(f->Type, n, g->Type, visited, depth + 1)) return true;
      if (g->Type->FindEntityTypeDef(n) != nullptr) return true;
    }
    // Members are tried in every pairing without looking at their names, and the first compatible
    // pair decides.
    for (TypeDef* cm : c->Members())
      for (TypeDef* sm : s->Members())
        if (DataModelCompatible(sm, n, cm, visited, depth + 1)) return true;
    return false;
  }
  if (s->ItemType == nullptr || c->ItemType == nullptr) return true;
  return DataModelCompatible(s->ItemType, n, c->ItemType, visited, depth + 1);
}

// True as soon as s has a class field with no counterpart in t: schema {name, secret} against SDK
// {name} stops at secret. The visited key covers s alone, so a schema type is compared with the
// first partner it meets; later meetings add nothing and give false.
bool NestedWriteOnly(const TypeDef* s, const TypeDef* t, TerraformVisitedKeys& visited, std::size_t depth) {
  if (s == nullptr || t == nullptr) return false;
  if (!visited.insert(TerraformVisitedKey(s)).second) return false;
  if (depth >= kTerraformMaxDepth) return false;
  if (s->Type.str() == "class") {
    for (const FieldDef* f : s->FieldList()) {
      if (f == nullptr || f->Type == nullptr) continue;
      const FieldDef* e = FindTerraformEquivalentField(f, t->FieldList(), false).Field;
      if (e == nullptr) return true;
      // Scalar fields need only exist on the other side; the descent is kept for types that can
      // hold further fields.
      if (IsContainerType(f->Type) && NestedWriteOnly(f->Type, e->Type, visited, depth + 1)) return true;
    }
  }
  if (s->ItemType != nullptr && t->ItemType != nullptr && NestedWriteOnly(s->ItemType, t->ItemType, visited, depth + 1))
    return true;
  if (s->Members().empty() || t->Members().empty()) return false;
  std::unordered_map<std::string, const TypeDef*> byKey;
  // try_emplace keeps the first member when two names collide. A schema variant without a namesake
  // is skipped, not reported as write-only.
  for (const TypeDef* m : t->Members()) byKey.try_emplace(TerraformSanitizeUnionVariantName(t, m), m);
  for (const TypeDef* a : s->Members()) {
    auto it = byKey.find(TerraformSanitizeUnionVariantName(s, a));
    if (it != byKey.end() && NestedWriteOnly(a, it->second, visited, depth + 1)) return true;
  }
  return false;
}

std::string VariantPascal(std::string_view text) { return ToPascal(SanitizeName(text)); }

// Takes the first name available: the discriminator's mapping, the original name, the name, then
// the kind of type. An unnamed array of unnamed strings gets "Str" for its item and so builds its
// name from "array_Of_Str".
std::string UnionVariantName(const TypeDef* u, const TypeDef* m, std::size_t depth) {
  if (m == nullptr) return "";
  if (u != nullptr && u->Discriminator) {
    for (const auto& mapping : u->Discriminator->Mapping) {
      if (!mapping || mapping->Type == nullptr) continue;
      // Matches by name, not by pointer, so a mapping that refers to a separate copy of the
      // member's type still applies.
      if (mapping->Type->Name == m->Name || (!m->OriginalName.empty() && mapping->Type->OriginalName == m->OriginalName))
        return VariantPascal(mapping->Name);
    }
  }
  if (!m->OriginalName.empty()) return VariantPascal(m->OriginalName);
  if (!m->Name.empty()) return VariantPascal(m->Name);
  const std::string type = m->Type.str();
  if (type == "string") return "Str";
  if (type == "array" || type == "map" || type == "set") {
    // Unnamed collections can nest, so the depth bound ends the recursion with an empty item part.
    const std::string item = depth >= kTerraformMaxDepth ? "" : UnionVariantName(m, m->ItemType, depth + 1);
    return VariantPascal(type + "_Of_" + item);
  }
  return VariantPascal(type);
}

}  // namespace

// Follows a dotted path from field to field: "data.id" finds data, then id among the fields of
// data's type, and returns the field id with both segments. If one step fails the result is empty,
// not the part found so far.
TerraformEquivalentField FindTerraformMatchPath(const Fields& fields, std::string_view path) {
  const Fields* current = &fields;
  TerraformEquivalentField found;
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = path.find('.', start);
    const std::string_view segment = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    FieldDef* f = FirstBySanitizedName(*current, SanitizedFieldName(segment));
    if (f == nullptr) return {};
    segments.push_back(SanitizedFieldName(f->Name));
    found.Field = f;
    // A field without a type gives the shared empty list, so a further segment simply isn't found.
    current = &FieldsOf(f->Type);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  found.Segments = std::move(segments);
  return found;
}

// With useMatchConfig, a configured path is tried first; if it leads nowhere, the plain name match
// still applies.
TerraformEquivalentField FindTerraformEquivalentField(const FieldDef* f, const Fields& fields, bool useMatchConfig) {
  if (f == nullptr || fields.empty()) return {};
  if (useMatchConfig && f->Type != nullptr && f->Type->Extensions && f->Type->Extensions->MatchConfig &&
      f->Type->Extensions->MatchConfig->Path) {
    TerraformEquivalentField byPath = FindTerraformMatchPath(fields, *f->Type->Extensions->MatchConfig->Path);
    if (byPath.Field != nullptr) return byPath;
  }
  const std::string sanitized = SanitizedFieldName(f->Name);
  if (FieldDef* e = FirstBySanitizedName(fields, sanitized)) return {e, std::vector<std::string>{sanitized}};
  return {};
}

// Tells whether a path is configured, not whether it resolves to a field.
bool HasMatchConfigPath(const FieldDef* f) {
  return f != nullptr && f->Type != nullptr && f->Type->Extensions && f->Type->Extensions->MatchConfig &&
         f->Type->Extensions->MatchConfig->Path.has_value();
}

void TerraformWalkEquivalent(TypeDef* t, TypeDef* other, const std::string& path, const TerraformEquivalentVisit& visit,
                             bool optional) {
  WalkEquivalent(t, other, path, visit, optional, 0);
}

void TerraformWalkTypes(TypeDef* t, const std::string& path, const TerraformTypeVisit& visit, bool optional) {
  WalkTypes(t, path, visit, optional, 0);
}

bool IsTerraformSubsetOf(const TypeDef* t, const TypeDef* other) { return SubsetOf(t, other, 0); }

bool IsTerraformSubsetOfEntity(TypeDef* t, std::string_view entity, TypeDef* other) {
  if (t == nullptr || other == nullptr) return true;
  const TypeDef* a = t->FindEntityTypeDef(entity);
  const TypeDef* c = other->FindEntityTypeDef(entity);
  // An entity missing on either side leaves nothing to contradict, so the answer is true, as it is
  // for null types.
  if (a == nullptr || c == nullptr) return true;
  return IsTerraformSubsetOf(a, c);
}

// Requires a non-null type. Unnamed types without a symbol are told apart by kind alone, so two
// unnamed arrays share the key "array" and the second counts as visited.
std::string TerraformVisitedKey(const TypeDef* t) {
  if (t->Extensions && t->Extensions->All) {
    auto it = t->Extensions->All->find("Symbol");
    if (it != t->Extensions->All->end())
      if (const std::string* symbol = it->second.As<std::string>(); symbol != nullptr && !symbol->empty()) return *symbol;
  }
  if (!t->Name.empty()) return t->Name;
  return t->Type.str();
}

bool IsTerraformDataModelCompatible(TypeDef* schema, std::string_view entity, TypeDef* candidate,
                                    TerraformVisitedKeys* visited) {
  TerraformVisitedKeys fresh;
  // A caller's set is filled in as the check runs, so using it for several calls makes types met
  // earlier count as visited; without one, each call starts empty.
  return DataModelCompatible(schema, entity, candidate, visited ? *visited : fresh, 0);
}

bool TerraformHasNestedWriteOnlyFields(const TypeDef* schema, const TypeDef* sdk, TerraformVisitedKeys* visited) {
  TerraformVisitedKeys fresh;
  return NestedWriteOnly(schema, sdk, visited ? *visited : fresh, 0);
}

std::string TerraformSanitizeUnionVariantName(const TypeDef* unionType, const TypeDef* member) {
  return UnionVariantName(unionType, member, 0);
}

}  // namespace generator::ast
