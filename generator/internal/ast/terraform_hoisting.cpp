/*
 * Flattens request and response bodies around a Terraform entity and prepares unions, bare
 * responses and filter fields for merging into a resource schema. The recursive hoist collects the
 * fields and union members found below a type, merges those that meet under one attribute name and
 * returns a new type, which the in-place variant copies back into the caller's. The alias merge
 * runs that same hoist on a deep copy. Marks live partly in typed extension members and partly in
 * the raw key map, and code that writes raw keys has to make sure the map exists first.
 */
#include "generator/internal/ast/terraform_hoisting.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <unordered_set>
#include <utility>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/terraform_equivalence.h"
#include "generator/internal/ast/typedefs.h"
#include "generator/internal/terraform/terraform.h"

namespace generator::ast {
namespace {

using Value = support::reflect::AnyValue;

// After this both the extension record and its raw key map exist, so callers can write and erase
// keys through All without a check.
void HoistEnsure(TypeDef* t) {
  t->EnsureExtensions();
  if (!t->Extensions->All) t->Extensions->All.emplace();
}

// An entity may go by several names; one exact, case-sensitive match is enough.
bool HasEntity(const TypeDef* t, std::string_view n) {
  if (!t->Extensions || !t->Extensions->Entity) return false;
  const auto& names = t->Extensions->Entity->Names;
  return std::find(names.begin(), names.end(), n) != names.end();
}

// Compares names as they stand. The common-field hoisting uses it to find a shared field again in
// the members and in the merged union.
FieldDef* ByExactName(const Fields& fields, std::string_view name) {
  for (FieldDef* f : fields)
    if (f != nullptr && f->Name == name) return f;
  return nullptr;
}

// The field of `fields` that is the same Terraform attribute as a field named `name`: the one of
// exactly that name, else one of the same sanitised name. Flattening an envelope brings fields of
// several objects to one level, where names such as "access_token" (a query parameter) and
// "accessToken" (a body field) would otherwise become two attributes of one Terraform name.
FieldDef* ByAttributeName(const Fields& fields, std::string_view name) {
  // The exact pass covers the whole list before sanitising starts, so an exact match late in the
  // list beats an earlier field that agrees only after sanitising.
  for (FieldDef* f : fields)
    if (f != nullptr && f->Name == name) return f;
  const std::string want = SanitizedFieldName(std::string(name));
  for (FieldDef* f : fields)
    if (f != nullptr && SanitizedFieldName(f->Name) == want) return f;
  return nullptr;
}

bool IsDeepObject(const FieldDef* f) {
  if (!f->Annotations) return false;
  const ParamAnnotation* p = GetParam(*f->Annotations);
  return p != nullptr && p->Style == "deepObject";
}

// A target field without a type takes nothing in, and that counts as success.
support::Error MergeInto(Arena& arena, TypeDef* into, const TypeDef* from) {
  if (into == nullptr) return {};
  return into->TerraformMerge(arena, from);
}

// Gives null for null, t itself when it carries the entity name, the item type's result for a
// list, and otherwise a changed clone of t. Callers can tell by pointer whether anything was
// reshaped. A step into a field or a list item adds one to the depth, so a type that contains
// itself ends in an error instead of endless recursion.
support::Result<TypeDef*> Hoist(Arena& arena, TypeDef* t, std::string_view n, std::size_t depth) {
  if (t == nullptr) return nullptr;
  // Tested before the depth limit, so an entity sitting exactly at the limit is still found.
  if (HasEntity(t, n)) return t;
  if (depth >= kTerraformMaxDepth)
    return std::unexpected(support::Errorf("type nesting deeper than %d levels", static_cast<int>(kTerraformMaxDepth)));
  if (t->ItemType != nullptr) return Hoist(arena, t->ItemType, n, depth + 1);

  // Works on a copy of the member list, so lifting members does not lengthen the list t holds.
  std::shared_ptr<TypeDefs> members = t->AssociatedTypes ? std::make_shared<TypeDefs>(*t->AssociatedTypes) : nullptr;
  std::map<std::string, TypeDef*> newMappings;
  Fields fields;
  for (FieldDef* f : t->FieldList()) {
    if (f == nullptr || f->Type == nullptr) continue;
    // OpenAPI sends a deepObject parameter as name[property]=value, so its properties mean nothing
    // without the parent field. It goes over whole, as the same field object.
    if (IsDeepObject(f)) {
      fields.push_back(f);
      continue;
    }
    auto hoisted = Hoist(arena, f->Type, n, depth + 1);
    if (!hoisted) return std::unexpected(hoisted.error());
    TypeDef* h = *hoisted;
    // A result with fields or members replaces f: its content moves up and f itself disappears. A
    // string, a list of strings or an empty class hoists to something with neither, so the
    // branches below keep f with its original type.
    if (h != nullptr && (!h->FieldList().empty() || !h->Members().empty())) {
      for (TypeDef* a : h->Members()) {
        // A member the type already has is merged into the existing one, so the union does not
        // list it twice.
        if (TypeDef* existing = t->FindAssociatedTypeByTypeDef(a)) {
          if (auto err = MergeInto(arena, existing, a)) return std::unexpected(err);
          continue;
        }
        if (!members) members = std::make_shared<TypeDefs>();
        members->push_back(a);
        if (h->Discriminator) {
          for (const auto& m : h->Discriminator->Mapping) {
            if (!m || m->Type == nullptr) continue;
            // Original names are compared only when non-empty; otherwise two types that both lack
            // one would match. The first matching entry wins, so a member brings up at most one
            // key from this discriminator.
            if (m->Type->Name == a->Name || (!m->Type->OriginalName.empty() && m->Type->OriginalName == a->OriginalName)) {
              newMappings[m->Name] = a;
              break;
            }
          }
        }
      }
      for (FieldDef* g : h->FieldList()) {
        if (g == nullptr) continue;
        // With a.x and b.x the first x stays, and the second one's type is merged into it.
        if (FieldDef* same = ByAttributeName(fields, g->Name)) {
          if (auto err = MergeInto(arena, same->Type, g->Type)) return std::unexpected(err);
        } else {
          fields.push_back(g);
        }
      }
      // The entity record moves up one level, so an envelope around a list of Pet becomes the Pet
      // object itself. It is written to t before the clone below, which is how the returned type
      // comes to carry it.
      if (h->Extensions && h->Extensions->Entity) {
        HoistEnsure(t);
        t->Extensions->Entity = h->Extensions->Entity;
      }
    } else if (FieldDef* same = ByAttributeName(fields, f->Name)) {
      if (auto err = MergeInto(arena, same->Type, f->Type)) return std::unexpected(err);
    } else {
      fields.push_back(f->Clone(arena));
    }
  }
  TypeDef* r = t->Clone(arena);
  r->AssociatedTypes = members;
  r->Fields = std::make_shared<Fields>(std::move(fields));
  if (!newMappings.empty()) {
    // An existing discriminator is copied before mappings are appended, because the clone may
    // share it with t. Without one, a new one is made to carry the mappings, and its property name
    // is taken from no field.
    std::shared_ptr<Discriminator> d = r->Discriminator;
    if (!d) {
      d = std::make_shared<Discriminator>();
      d->TypePropertyName = "irrelevant";
      d->Inferred = true;
    } else {
      d = std::make_shared<Discriminator>(*d);
    }
    for (auto& [name, type] : newMappings) {
      auto m = std::make_shared<DiscriminatorMapping>();
      m->Name = name;
      m->Type = type;
      d->Mapping.push_back(std::move(m));
    }
    // Sorting by key makes the order independent of which field brought a mapping up: dog, cat
    // becomes cat, dog.
    std::stable_sort(d->Mapping.begin(), d->Mapping.end(),
                     [](const auto& a, const auto& b) { return (a ? a->Name : "") < (b ? b->Name : ""); });
    r->Discriminator = d;
  }
  return r;
}

std::string Lower(std::string s) {
  // The cast matters: tolower is undefined for negative values other than EOF, and plain char may
  // be signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Keeps the order of first appearance. The caller passes the same seen set for successive lists,
// so a, b followed by b, c gives a, b, c.
template <class List>
void AppendUnique(List& out, std::unordered_set<std::string>& seen, const List& in) {
  for (const auto& v : in)
    if (seen.insert(v).second) out.push_back(v);
}

// Marks the types of fields, not the type it is called with, and goes into fields whether or not
// they were marked. At the depth limit it stops silently, unlike Hoist, which reports an error.
void Promote(TypeDef* t, std::size_t depth) {
  if (t == nullptr || depth >= kTerraformMaxDepth) return;
  for (const FieldDef* f : t->FieldList()) {
    if (f == nullptr || f->Type == nullptr) continue;
    TypeDef* ft = f->Type;
    if (ft->Extensions && ft->Extensions->ResponseFilter.value_or(false)) {
      if (!ft->Extensions->All) ft->Extensions->All.emplace();
      (*ft->Extensions->All)[std::string(kParamOptional)] = Value(true);
      (*ft->Extensions->All)["x-vantorel-param-computed"] = Value(true);
      // A read-only attribute cannot be set in configuration, which would contradict the optional
      // mark just written.
      ft->Extensions->All->erase("x-vantorel-param-readonly");
    }
    Promote(ft, depth + 1);
  }
  for (TypeDef* m : t->Members()) Promote(m, depth + 1);
  Promote(t->ItemType, depth + 1);
}

}  // namespace

// The result may be t itself, an entity type still in use deeper in the tree, or a new clone, so a
// caller must not assume it owns a fresh type.
support::Result<TypeDef*> TerraformHoistByEntityNameOf(Arena& arena, TypeDef* t, std::string_view entity) {
  return Hoist(arena, t, entity, 0);
}

support::Error TerraformHoistByEntityName(Arena& arena, TypeDef* t, std::string_view entity) {
  if (t == nullptr) return {};
  auto result = Hoist(arena, t, entity, 0);
  if (!result) return result.error();
  TypeDef* r = *result;
  // The same pointer means the entity was already on top and there is nothing to copy back.
  if (r == t || r == nullptr) return {};
  t->AssociatedTypes = r->AssociatedTypes;
  t->Discriminator = r->Discriminator;
  t->Fields = r->Fields;
  if (t->Extensions) t->Extensions->Merge(r->Extensions.get());
  // A list around an object has to change kind as well, or it would remain an array while holding
  // the object's fields. For other types r is a clone of t, so the kind already agrees.
  if (t->ItemType != nullptr) {
    t->Type = r->Type;
    t->ItemType = r->ItemType;
  }
  return {};
}

// Works in stages: find the shared fields, alias the members' fields and note their origin, merge
// the shared fields into the union, then attach the origin records. The records wait because the
// union's own field may not exist before the merge.
support::Error TerraformHoistAssociatedTypesCommonFields(Arena& arena, TypeDef* t,
                                                         const std::vector<std::string>& pathPrefix) {
  if (t == nullptr || t->Members().empty()) return {};
  std::shared_ptr<Fields> commonList = TerraformCommonFields(t->Members());
  Fields common = commonList ? *commonList : Fields{};
  // Ordering without regard to case is stable, so names that differ only in case keep the order
  // they were found in.
  std::stable_sort(common.begin(), common.end(),
                   [](const FieldDef* a, const FieldDef* b) { return Lower(a->Name) < Lower(b->Name); });
  // With a single member the sorted common list also overwrites that member's own list, in place
  // through its pointer.
  if (t->Members().size() == 1 && commonList && t->Members()[0]->Fields) *t->Members()[0]->Fields = common;

  std::vector<std::pair<std::string, std::vector<TerraformHoistedSource>>> kept;
  for (const FieldDef* c : common) {
    std::vector<TerraformHoistedSource> records;
    for (TypeDef* a : t->Members()) {
      FieldDef* f = a ? ByExactName(a->FieldList(), c->Name) : nullptr;
      if (f == nullptr || f->Type == nullptr) continue;
      f->Type->EnsureExtensions();
      // The member's field now refers to the attribute one level up, where the union holds the
      // shared value.
      f->Type->Extensions->TerraformAliasTo = "../" + f->Name;
      records.push_back(TerraformHoistedSource{terraform::AttributeName(t->AssociatedTypeName(a)),
                                               terraform::AttributeName(f->Name), pathPrefix});
    }
    if (!records.empty()) kept.emplace_back(c->Name, std::move(records));
  }
  if (!common.empty()) {
    // The carrier has the union's own kind and just the common fields, so they enter the union
    // through the ordinary merge.
    TypeDef* carrier = arena.New<TypeDef>();
    carrier->Type = t->Type;
    carrier->Fields = std::make_shared<Fields>(common);
    if (auto err = t->TerraformMerge(arena, carrier)) return err;
  }
  for (auto& [name, records] : kept) {
    FieldDef* f = ByExactName(t->FieldList(), name);
    if (f == nullptr || f->Type == nullptr) continue;
    f->Type->EnsureExtensions();
    f->Type->Extensions->TerraformHoistedFrom = records;
    if (f->Type->Type.str() != "enum" || !f->Type->Enum) continue;
    // The union's attribute has to accept what any member accepts, so values are collected across
    // members: a, b and b, c give a, b, c.
    std::vector<std::string> values, names;
    std::unordered_set<std::string> seenValues, seenNames;
    for (const TypeDef* a : t->Members()) {
      const FieldDef* g = a ? ByExactName(a->FieldList(), name) : nullptr;
      if (g == nullptr || g->Type == nullptr || !g->Type->Enum) continue;
      AppendUnique(values, seenValues, g->Type->Enum->Values);
      AppendUnique(names, seenNames, g->Type->Enum->Names);
    }
    // The hoisted field's enum may be shared with a member's field: write a copy.
    auto merged = std::make_shared<Enum>(*f->Type->Enum);
    merged->Values = std::move(values);
    merged->Names = std::move(names);
    f->Type->Enum = std::move(merged);
  }
  return {};
}

// An object goes back unchanged unless its extension names a wrapping attribute; that name forces
// wrapping even for a class or union. Other types are wrapped under the given name, or under
// "data" when there is none. The wrapper points to t and does not copy it.
TypeDef* TerraformHandleWrappedAttribute(Arena& arena, TypeDef* t, std::string_view entity,
                                         std::string_view entityOperation) {
  if (t == nullptr) return nullptr;
  const bool wrappedNamed = t->Extensions && t->Extensions->WrappedAttribute.has_value();
  const std::string& type = t->Type.str();
  if ((type == "class" || type == "union") && !wrappedNamed) return t;
  const std::string attribute = wrappedNamed ? *t->Extensions->WrappedAttribute : "data";
  TypeDef* w = arena.New<TypeDef>();
  w->Type = DataType("class");
  w->Name = std::string(entity);
  w->OriginalName = std::string(entity);
  w->ResolvedModel = std::string(entity);
  FieldDef* f = arena.New<FieldDef>();
  f->Name = attribute;
  f->OriginalName = attribute;
  f->Type = t;
  f->Comments = t->Comments;
  w->Fields = std::make_shared<Fields>(Fields{f});
  HoistEnsure(w);
  w->Extensions->Entity = std::make_shared<Entity>();
  // With this record a later hoist for the same entity stops at the wrapper instead of flattening
  // the attribute away. The raw key written next ends in the operation, so Pet#read and another
  // operation can record different attributes.
  w->Extensions->Entity->Names = {std::string(entity)};
  (*w->Extensions->All)[std::string(kWrappedPrefix) + std::string(entityOperation)] = Value(attribute);
  return w;
}

// Hoists a deep copy of the source, keeps the top-level fields and members with a match path, and
// merges the remainder into t. Hoisting and filtering rewrite the tree, hence the copy.
support::Error TerraformMergeAliasNodes(Arena& arena, TypeDef* t, std::string_view entity, const TypeDef* source) {
  if (t == nullptr || source == nullptr) return {};
  auto copy = source->DeepClone(arena);
  if (!copy) return copy.error();
  TypeDef* c = *copy;
  if (auto err = TerraformHoistByEntityName(arena, c, entity)) return err;
  auto hasPath = [](const TypeDef* x) {
    return x != nullptr && x->Extensions && x->Extensions->MatchConfig && x->Extensions->MatchConfig->Path &&
           !x->Extensions->MatchConfig->Path->empty();
  };
  Fields fields;
  // Only the top level is examined, which is why the copy had to be flattened first.
  for (FieldDef* f : c->FieldList())
    if (f != nullptr && hasPath(f->Type)) fields.push_back(f);
  TypeDefs members;
  for (TypeDef* m : c->Members())
    if (hasPath(m)) members.push_back(m);
  c->Fields = std::make_shared<Fields>(std::move(fields));
  // A null member list stays null; a list that existed stays a list even when the filter empties
  // it.
  c->AssociatedTypes = members.empty() && !c->AssociatedTypes ? nullptr : std::make_shared<TypeDefs>(std::move(members));
  return t->TerraformMerge(arena, c);
}

void PromoteResponseFilterFields(TypeDef* t) { Promote(t, 0); }

// Looks at the direct array fields of t and gives t an input copy of each response-filter field
// found on their items. The item's own field becomes read-only output.
void HoistArrayItemResponseFilterFields(Arena& arena, TypeDef* t) {
  if (t == nullptr) return;
  // Copies are gathered first, because adding one replaces the field list being walked.
  Fields copies;
  for (const FieldDef* f : t->FieldList()) {
    if (f == nullptr || f->Type == nullptr || f->Type->Type.str() != "array" || f->Type->ItemType == nullptr) continue;
    for (const FieldDef* g : f->Type->ItemType->FieldList()) {
      if (g == nullptr || g->Type == nullptr || !g->Type->Extensions || !g->Type->Extensions->ResponseFilter.value_or(false))
        continue;
      FieldDef* copy = g->Clone(arena);  // copies the type and its extensions too
      HoistEnsure(copy->Type);
      (*copy->Type->Extensions->All)[std::string(kParamOptional)] = Value(true);
      // The copy is a pure input: optional, neither computed nor read-only. The item's original is
      // given the opposite marks below.
      copy->Type->Extensions->All->erase("x-vantorel-param-computed");
      copy->Type->Extensions->All->erase("x-vantorel-param-readonly");
      copies.push_back(copy);
      HoistEnsure(g->Type);
      g->Type->Extensions->All->erase(std::string(kParamOptional));
      g->Type->Extensions->All->erase("x-vantorel-param-computed");
      (*g->Type->Extensions->All)["x-vantorel-param-readonly"] = Value(true);
    }
  }
  for (FieldDef* copy : copies) {
    // A copy that cannot be added, for instance because the parent already has that name, is
    // dropped without an error. The item's field stays read-only even then.
    auto added = AddField(t->FieldList(), copy, false);
    if (added) t->Fields = std::make_shared<Fields>(std::move(*added));
  }
}

}  // namespace generator::ast
