// Iterative walks over the type graph for the post-processing passes.
//
// A document's type graph can be deep (a chain of nested objects) and cyclic (recursive
// schemas), so the passes never recurse: `WalkPreOrder` keeps its own stack and visits types
// in exactly the order a recursive depth-first walk over `Children` would (a type before its
// children, children in `Children` order), each type at most once per visited set.
//
//   std::unordered_set<const ast::TypeDef*> visited;
//   WalkPreOrder(root, visited, [](ast::TypeDef* t) { t->UsedInRequest = true; });
//
// Thread-safety: none; the graph belongs to the run's task while the passes run.
#pragma once

#include <unordered_set>
#include <vector>

#include "generator/internal/ast/typedef.h"

namespace generator::ast_post_processing {

using VisitedSet = std::unordered_set<const ast::TypeDef*>;

// The direct children of a type in `Children` order (field types in field order, the item
// type, the members, the enum's base type); absent ones are left out.
std::vector<ast::TypeDef*> ChildTypes(const ast::TypeDef* type);

// Visits `root` and every type reachable from it that `visited` does not hold yet, pre-order,
// adding each to `visited` before `visit` sees it. A null root visits nothing.
template <class Visit>
void WalkPreOrder(ast::TypeDef* root, VisitedSet& visited, Visit&& visit) {
  if (root == nullptr || !visited.insert(root).second) return;
  struct Frame {
    std::vector<ast::TypeDef*> children;
    std::size_t next = 0;
  };
  visit(root);
  std::vector<Frame> stack;
  stack.push_back(Frame{ChildTypes(root)});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.children.size()) {
      stack.pop_back();
      continue;
    }
    ast::TypeDef* child = top.children[top.next++];
    if (!visited.insert(child).second) continue;
    visit(child);
    stack.push_back(Frame{ChildTypes(child)});
  }
}

}  // namespace generator::ast_post_processing
