/*
 * Writes, removes and moves marks in the extension maps of type trees. One group of functions
 * covers a whole tree by recursion, another touches the types that pair up with a second tree, and
 * a third finds what a second tree has and a third one lacks. Whether a mark replaces an existing
 * one differs between them: the plain setters keep what is there, the override variants do not.
 * Recursion is cut at kTerraformMaxDepth, because types can refer back to themselves.
 */
#include "generator/internal/ast/terraform_marking.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/terraform_equivalence.h"

namespace generator::ast {
namespace {

using Value = support::reflect::AnyValue;

// After this call both Extensions and its raw map can be dereferenced, which the writers below
// depend on.
void MarkEnsure(TypeDef* t) {
  t->EnsureExtensions();
  if (!t->Extensions->All) t->Extensions->All.emplace();
}

bool IsTrue(const Value* v) {
  if (v == nullptr) return false;
  const bool* b = v->As<bool>();
  return b != nullptr && *b;
}

// The pointer leads into the map itself and is valid only while that entry exists.
const Value* Raw(const TypeDef* t, std::string_view key) {
  if (!t->Extensions || !t->Extensions->All) return nullptr;
  auto it = t->Extensions->All->find(std::string(key));
  return it == t->Extensions->All->end() ? nullptr : &it->second;
}

void ForEachChild(TypeDef* t, const std::function<void(TypeDef*)>& fn) {
  for (const FieldDef* f : t->FieldList())
    if (f != nullptr && f->Type != nullptr) fn(f->Type);
  for (TypeDef* m : t->Members())
    if (m != nullptr) fn(m);
  if (t->ItemType != nullptr) fn(t->ItemType);
}

// Children are handled before the type itself. At the depth limit a type is still marked, but its
// children are not.
void SetRecursive(TypeDef* t, std::string_view key, const Value& value, std::size_t depth) {
  if (t == nullptr) return;
  if (depth < kTerraformMaxDepth) ForEachChild(t, [&](TypeDef* c) { SetRecursive(c, key, value, depth + 1); });
  MarkEnsure(t);
  // This key lives in the Ignore member rather than the raw map. It replaces the old value there,
  // and a value that is not a bool changes nothing.
  if (key == kIgnoreExtension) {
    if (const bool* b = value.As<bool>()) t->Extensions->Ignore = *b;
    return;
  }
  t->Extensions->All->try_emplace(std::string(key), value);
}

// A type that already has the key shields its whole subtree, whereas SetRecursive goes on below
// it.
void SetIfAbsentRecursive(TypeDef* t, std::string_view key, const Value& value, std::size_t depth) {
  if (t == nullptr) return;
  MarkEnsure(t);
  // A failed insert means the key exists, so the branch ends here. That also stops a type that
  // contains itself at its second visit.
  if (!t->Extensions->All->try_emplace(std::string(key), value).second) return;
  if (depth < kTerraformMaxDepth) ForEachChild(t, [&](TypeDef* c) { SetIfAbsentRecursive(c, key, value, depth + 1); });
}

void RemoveRecursive(TypeDef* t, std::string_view key, std::size_t depth) {
  if (t == nullptr) return;
  if (depth < kTerraformMaxDepth) ForEachChild(t, [&](TypeDef* c) { RemoveRecursive(c, key, depth + 1); });
  MarkEnsure(t);
  t->Extensions->All->erase(std::string(key));
}

// Only a value that is neither nil nor false moves. A stored false stays under the old key, and a
// moved value replaces what the new key held.
void RenameRecursive(TypeDef* t, std::string_view from, std::string_view to, std::size_t depth) {
  if (t == nullptr) return;
  if (depth < kTerraformMaxDepth) ForEachChild(t, [&](TypeDef* c) { RenameRecursive(c, from, to, depth + 1); });
  if (!t->Extensions || !t->Extensions->All) return;
  auto& all = *t->Extensions->All;
  auto it = all.find(std::string(from));
  if (it == all.end() || it->second.IsNil()) return;
  if (const bool* b = it->second.As<bool>(); b != nullptr && !*b) return;
  // The value is copied out first because erasing invalidates the iterator.
  Value moved = it->second;
  all.erase(it);
  all[std::string(to)] = std::move(moved);
}

void IgnoreRecursive(TypeDef* t, bool dataModel, bool schema, std::size_t depth) {
  if (t == nullptr) return;
  MarkEnsure(t);
  // A new object per type keeps later changes to one type's setting from showing up in another.
  t->Extensions->TerraformIgnore = std::make_shared<TerraformIgnore>(TerraformIgnore{dataModel, schema});
  if (depth < kTerraformMaxDepth) ForEachChild(t, [&](TypeDef* c) { IgnoreRecursive(c, dataModel, schema, depth + 1); });
}

// A type's own value takes over for everything below it, and a type without one receives the
// nearest value from above. If only class `meta` holds true, its children get true while its
// siblings stay unmarked.
void Propagate(TypeDef* t, std::string_view key, const Value* inherited, std::size_t depth) {
  if (t == nullptr) return;
  MarkEnsure(t);
  auto& all = *t->Extensions->All;
  auto it = all.find(std::string(key));
  Value held;
  if (it != all.end() || inherited == nullptr) {
    // A nil entry is neither replaced nor passed on; the children still receive the value from
    // further up.
    if (it != all.end() && !it->second.IsNil()) {
      // `held` belongs to this frame and outlives the recursive calls, so the pointer handed down
      // does not depend on the map.
      held = it->second;
      inherited = &held;
    }
  } else {
    all[std::string(key)] = *inherited;
  }
  if (depth < kTerraformMaxDepth) ForEachChild(t, [&](TypeDef* c) { Propagate(c, key, inherited, depth + 1); });
}

// Marks the types of `t` that have an equivalent in `o` but none in `x`. Where `x` has one too,
// the three are compared a level deeper: with meta {owner, note} in `o` and meta {owner} in `x`,
// just `note` is marked. The marker receives the top of an exclusive subtree and must cover what
// lies below it.
template <class Marker>
void Exclusive(TypeDef* t, const TypeDef* o, const TypeDef* x, const Marker& mark, std::size_t depth) {
  if (t == nullptr || o == nullptr || depth >= kTerraformMaxDepth) return;
  for (const FieldDef* f : o->FieldList()) {
    FieldDef* e = FindTerraformEquivalentField(f, t->FieldList(), false).Field;
    if (e == nullptr || e->Type == nullptr) continue;
    // Without an `x` no counterpart is found, so the equivalents of the fields in `o` are all
    // marked.
    const FieldDef* c = x != nullptr ? FindTerraformEquivalentField(f, x->FieldList(), false).Field : nullptr;
    if (c != nullptr && c->Type != nullptr && f->Type != nullptr)
      Exclusive(e->Type, f->Type, c->Type, mark, depth + 1);
    else
      mark(e->Type);
  }
  for (const TypeDef* a : o->Members()) {
    // Each union names its members itself, so members are paired by that name and not by position.
    const std::string n = o->AssociatedTypeName(a);
    TypeDef* m = nullptr;
    for (TypeDef* candidate : t->Members())
      if (t->AssociatedTypeName(candidate) == n) {
        m = candidate;
        break;
      }
    if (m == nullptr) continue;
    const TypeDef* d = nullptr;
    if (x != nullptr)
      for (const TypeDef* candidate : x->Members())
        if (x->AssociatedTypeName(candidate) == n) {
          d = candidate;
          break;
        }
    if (d != nullptr)
      Exclusive(m, a, d, mark, depth + 1);
    else
      mark(m);
  }
  // Item types are only compared, never marked directly, and that takes an item type on all three
  // sides.
  if (x != nullptr && t->ItemType != nullptr && o->ItemType != nullptr && x->ItemType != nullptr)
    Exclusive(t->ItemType, o->ItemType, x->ItemType, mark, depth + 1);
}

// The visited set lets a type through once, so the first path that reaches it decides whether it
// counts as optional.
void ComputedParent(TypeDef* t, bool optional, bool computedParent, std::unordered_set<const TypeDef*>& visited,
                    std::size_t depth) {
  if (t == nullptr || !visited.insert(t).second) return;
  MarkEnsure(t);
  auto& all = *t->Extensions->All;
  // Marks inherited from above fill gaps only; an explicit false on the child stays.
  if (computedParent) {
    all.try_emplace(std::string(kParentRequireToNotNull), Value(true));
    all.try_emplace(std::string(kParamComputed), Value(true));
  }
  const std::string& type = t->Type.str();
  const bool container = type == "map" || type == "array" || type == "set" || type == "class" || type == "union";
  // An optional container that is computed or read-only starts the inheritance for its subtree.
  // Here the marks replace existing values, so a read-only container whose computed mark was false
  // becomes computed.
  if (container && optional && (IsTrue(Raw(t, kParamComputed)) || IsTrue(Raw(t, kParamReadOnly)))) {
    all[std::string(kParentRequireToNotNull)] = Value(true);
    all[std::string(kParamComputed)] = Value(true);
    computedParent = true;
  }
  if (depth >= kTerraformMaxDepth) return;
  for (const FieldDef* f : t->FieldList())
    if (f != nullptr && f->Type != nullptr)
      ComputedParent(f->Type, f->Optional || f->Nullable, computedParent, visited, depth + 1);
  // Members and items have no optional flag of their own and are treated as optional.
  for (TypeDef* m : t->Members()) ComputedParent(m, true, computedParent, visited, depth + 1);
  ComputedParent(t->ItemType, true, computedParent, visited, depth + 1);
}

// Field flags, type names and comments of `o` win over those of `t`; fields without an equivalent
// stay as they are. Trees whose types differ at some level are left unchanged from there down.
void ApplyProperties(TypeDef* t, const TypeDef* o, std::size_t depth) {
  if (t == nullptr || o == nullptr || !(t->Type == o->Type) || depth >= kTerraformMaxDepth) return;
  for (FieldDef* f : t->FieldList()) {
    const FieldDef* e = FindTerraformEquivalentField(f, o->FieldList(), false).Field;
    if (e == nullptr) continue;
    f->Optional = e->Optional;
    f->Nullable = e->Nullable;
    if (f->Type != nullptr && e->Type != nullptr) f->Type->Name = e->Type->Name;
    if (e->Comments) {
      // The merge writes into a clone, so the comment that belongs to `o` is not altered.
      std::shared_ptr<Comment> copy = Comment::Clone(e->Comments);
      if (f->Comments) copy->Merge(f->Comments.get());
      f->Comments = std::move(copy);
    }
    if (f->Type != nullptr && e->Type != nullptr) ApplyProperties(f->Type, e->Type, depth + 1);
  }
  for (TypeDef* a : t->Members()) {
    const std::string n = t->AssociatedTypeName(a);
    for (const TypeDef* c : o->Members())
      if (o->AssociatedTypeName(c) == n) {
        ApplyProperties(a, c, depth + 1);
        break;
      }
  }
  if (t->ItemType != nullptr && o->ItemType != nullptr) ApplyProperties(t->ItemType, o->ItemType, depth + 1);
}

}  // namespace

void SetExtensionRecursive(TypeDef* t, std::string_view key, const Value& value) { SetRecursive(t, key, value, 0); }
void SetExtensionIfAbsentRecursive(TypeDef* t, std::string_view key, const Value& value) {
  SetIfAbsentRecursive(t, key, value, 0);
}
void RemoveExtensionRecursive(TypeDef* t, std::string_view key) { RemoveRecursive(t, key, 0); }
void RenameExtensionRecursive(TypeDef* t, std::string_view from, std::string_view to) {
  RenameRecursive(t, from, to, 0);
}
void SetTerraformIgnoreRecursive(TypeDef* t, bool dataModel, bool schema) { IgnoreRecursive(t, dataModel, schema, 0); }
// Starting without an inherited value means nothing is written until a type with a value of its
// own is reached.
void PropagateExtensionValueRecursive(TypeDef* t, std::string_view key) { Propagate(t, key, nullptr, 0); }

// The first value written stays, so the order of calls decides when several set the same key.
void SetExtensionOnEquivalentTypes(TypeDef* t, TypeDef* other, std::string_view key, const Value& value) {
  TerraformWalkEquivalent(t, other, "", [&](const std::string&, TypeDef* mine, TypeDef*, bool) {
    MarkEnsure(mine);
    mine->Extensions->All->try_emplace(std::string(key), value);
    return false;
  });
}

// Unlike SetExtensionOnEquivalentTypes, this replaces a value that is already there.
void OverrideExtensionOnEquivalentTypes(TypeDef* t, TypeDef* other, std::string_view key, const Value& value) {
  TerraformWalkEquivalent(t, other, "", [&](const std::string&, TypeDef* mine, TypeDef*, bool) {
    MarkEnsure(mine);
    (*mine->Extensions->All)[std::string(key)] = value;
    return false;
  });
}

void RemoveExtensionOnEquivalentTypes(TypeDef* t, TypeDef* other, std::string_view key) {
  TerraformWalkEquivalent(t, other, "", [&](const std::string&, TypeDef* mine, TypeDef*, bool) {
    MarkEnsure(mine);
    // The ignore mark is a member, not a map entry, so removing it means setting it to false.
    if (key == kIgnoreExtension)
      mine->Extensions->Ignore = false;
    else
      mine->Extensions->All->erase(std::string(key));
    return false;
  });
}

// Covers the direct fields of `source` whose type has a match path that is not empty, and replaces
// the value on the type of the field found in `t`.
void OverrideExtensionOnAliasMatchedFields(TypeDef* t, const TypeDef* source, std::string_view key,
                                           const Value& value) {
  if (t == nullptr || source == nullptr) return;
  for (const FieldDef* f : source->FieldList()) {
    if (f == nullptr || f->Type == nullptr || !f->Type->Extensions || !f->Type->Extensions->MatchConfig) continue;
    const auto& path = f->Type->Extensions->MatchConfig->Path;
    if (!path || path->empty()) continue;
    FieldDef* target = FindTerraformEquivalentField(f, t->FieldList(), true).Field;
    if (target == nullptr || target->Type == nullptr) continue;
    MarkEnsure(target->Type);
    (*target->Type->Extensions->All)[std::string(key)] = value;
  }
}

// An exclusive type is marked with its whole subtree, but entries that already exist under the key
// are kept.
void SetExtensionOnExclusiveTypes(TypeDef* t, const TypeDef* other, const TypeDef* excluded, std::string_view key,
                                  const Value& value) {
  Exclusive(t, other, excluded, [&](TypeDef* m) { SetExtensionRecursive(m, key, value); }, 0);
}

void SetTerraformIgnoreOnExclusiveTypes(TypeDef* t, const TypeDef* other, const TypeDef* excluded, bool dataModel,
                                        bool schema) {
  Exclusive(t, other, excluded, [&](TypeDef* m) { SetTerraformIgnoreRecursive(m, dataModel, schema); }, 0);
}

// The root counts as not optional, so it cannot start the inheritance itself. The visited set is
// new for each call.
void TerraformPropagateComputedParent(TypeDef* t) {
  std::unordered_set<const TypeDef*> visited;
  ComputedParent(t, false, false, visited, 0);
}

void TerraformApplyEquivalentFieldProperties(TypeDef* t, const TypeDef* other) { ApplyProperties(t, other, 0); }

}  // namespace generator::ast
