/*
 * Orders, copies and compares lists of type definitions. The sort walks the type graph depth first
 * and emits a listed type once its children are finished; on request it starts from the unions
 * that reach themselves, which a separate reachability search finds. The copy functions run each
 * member through a clone pass, the caller's or a fresh one. The Terraform functions intersect
 * field lists by testing each field of the first type against the others.
 */
#include "generator/internal/ast/typedefs.h"

#include <algorithm>
#include <unordered_set>

#include "generator/internal/ast/fielddef.h"

namespace generator::ast {

bool IsCyclicUnion(const TypeDef* u) {
  if (u == nullptr || u->Type != datatypes::Union) return false;
  // Only a way back to `u` counts: a loop among other types below it is cut by `seen` and does not
  // make the union cyclic.
  std::unordered_set<const TypeDef*> seen{u};
  // An explicit stack: a long chain of types must not exhaust the call stack.
  std::vector<const TypeDef*> todo{u};
  while (!todo.empty()) {
    const TypeDef* t = todo.back();
    todo.pop_back();
    bool found = false;
    t->Children([&](FieldDef*, TypeDef* c) {
      if (c == nullptr) return true;
      if (c == u) {
        found = true;
        return false;
      }
      if (seen.insert(c).second) todo.push_back(c);
      return true;
    });
    if (found) return true;
  }
  return false;
}

TypeDefs TopologicalSortTypeDefs(const TypeDefs& input, bool hoistCyclicUnions) {
  if (input.empty()) return input;
  std::unordered_set<const TypeDef*> inputSet(input.begin(), input.end());
  std::unordered_set<const TypeDef*> visited;
  std::unordered_set<const TypeDef*> emitted;
  TypeDefs out;
  TypeDefs list = input;
  if (hoistCyclicUnions) {
    std::unordered_set<const TypeDef*> cyclic;
    for (const TypeDef* t : input)
      if (IsCyclicUnion(t)) cyclic.insert(t);
    if (!cyclic.empty()) {
      std::stable_sort(list.begin(), list.end(),
                       [&](const TypeDef* a, const TypeDef* b) { return cyclic.contains(a) && !cyclic.contains(b); });
    }
  }
  // Depth-first post-order with an explicit stack, so deep graphs cannot overflow the call stack.
  struct Frame {
    TypeDef* type;
    std::vector<TypeDef*> children;
    std::size_t next = 0;
  };
  auto childrenOf = [](TypeDef* t) {
    std::vector<TypeDef*> cs;
    t->Children([&](FieldDef*, TypeDef* c) {
      if (c) cs.push_back(c);
      return true;
    });
    return cs;
  };
  for (TypeDef* root : list) {
    if (root == nullptr || !visited.insert(root).second) continue;
    std::vector<Frame> stack;
    stack.push_back(Frame{root, childrenOf(root)});
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next < f.children.size()) {
        // The child is fetched and the cursor moved before the push below, which can relocate the
        // frames and leave `f` dangling.
        TypeDef* c = f.children[f.next++];
        if (visited.insert(c).second) stack.push_back(Frame{c, childrenOf(c)});
        continue;
      }
      TypeDef* done = f.type;
      stack.pop_back();
      // A type outside the input is walked but not emitted, so the order still holds through it.
      if (inputSet.contains(done) && emitted.insert(done).second) out.push_back(done);
    }
  }
  return out;
}

std::shared_ptr<TypeDefs> CloneTypeDefList(const std::shared_ptr<TypeDefs>& list, TypeDef::ClonePass& pass) {
  if (!list) return nullptr;
  // Always a list of copies, also when every member was copied earlier in the pass.
  auto out = std::make_shared<TypeDefs>();
  out->reserve(list->size());
  for (const TypeDef* t : *list) out->push_back(t ? t->clone(pass) : nullptr);
  return out;
}

std::shared_ptr<TypeDefs> DeepCloneTypeDefList(const std::shared_ptr<TypeDefs>& list, TypeDef::ClonePass& pass) {
  if (!list) return nullptr;
  auto out = std::make_shared<TypeDefs>();
  out->reserve(list->size());
  for (const TypeDef* t : *list) {
    out->push_back(t ? t->deepClone(pass) : nullptr);
    // Stops with the failing entry's result already added, so the list can be short; callers must
    // check `pass.err`.
    if (pass.err) break;
  }
  return out;
}

std::shared_ptr<TypeDefs> CloneTypeDefs(Arena& arena, const std::shared_ptr<TypeDefs>& list) {
  TypeDef::ClonePass pass;
  pass.arena = &arena;
  return CloneTypeDefList(list, pass);
}

// An empty list passes, and two fields that both lack a type match.
bool AllHaveTerraformEqualField(const TypeDefs& list, const FieldDef* field) {
  for (const TypeDef* t : list) {
    if (t == nullptr) return false;
    const FieldDef* f = GetField(t->FieldList(), field->Name);
    if (f == nullptr) return false;
    if (f->Type == nullptr ? field->Type != nullptr : !f->Type->IsTerraformEqual(field->Type)) return false;
  }
  return true;
}

std::shared_ptr<Fields> TerraformCommonFields(const TypeDefs& list) {
  if (list.empty() || list.front() == nullptr) return nullptr;
  const TypeDef* first = list.front();
  // A single type hands back its own list, shared and unfiltered, so a change to the result
  // changes the type.
  if (list.size() == 1) return first->Fields;
  for (std::size_t i = 1; i < list.size(); ++i) {
    // A null member is passed over here but fails the field check below, which gives an empty
    // list, not null.
    if (list[i] && !first->TerraformMergeDataType(list[i])) return nullptr;
  }
  TypeDefs rest(list.begin() + 1, list.end());
  auto out = std::make_shared<Fields>();
  for (FieldDef* f : first->FieldList())
    if (f && f->Type && f->Type->IsTerraformPrimitiveType() && AllHaveTerraformEqualField(rest, f)) out->push_back(f);
  return out;
}

}  // namespace generator::ast
