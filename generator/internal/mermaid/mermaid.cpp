/*
 * Collects the parent-to-child edges of a graph of type definitions and prints them as flowchart
 * text. A walk with its own stack expands each definition once but records an edge for every child
 * it meets; rendering then only filters and formats the recorded list. The visited set and the
 * edges build up over successive visits on one chart.
 */
#include "generator/internal/mermaid/mermaid.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/ast/typedef.h"
#include "support/format.h"

namespace generator::mermaid {
namespace {

// Takes a snapshot of the children in the order they are reported, leaving out null ones, so the
// walk can pause at a definition and resume by index.
std::vector<const ast::TypeDef*> ChildrenOf(const ast::TypeDef* def) {
  std::vector<const ast::TypeDef*> out;
  def->Children([&](ast::FieldDef*, ast::TypeDef* child) {
    if (child != nullptr) out.push_back(child);
    return true;
  });
  return out;
}

std::string NodeID(const ast::TypeDef* def) {
  return support::Sprintf("0x%x", static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(def)));
}

std::string_view Label(const ast::TypeDef* def) {
  return def->Name.empty() ? std::string_view(def->Type) : std::string_view(def->Name);
}

}  // namespace

void MermaidAST::Visit(const ast::TypeDef* def) {
  // The starting definition is marked before the walk, so an edge leading back to it is recorded
  // without expanding it again.
  if (def == nullptr || !visited_.insert(def).second) return;
  struct Frame {
    const ast::TypeDef* def;
    std::vector<const ast::TypeDef*> children;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  stack.push_back({def, ChildrenOf(def)});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.children.size()) {
      stack.pop_back();
      continue;
    }
    const ast::TypeDef* child = top.children[top.next++];
    // Recorded before the visited test, so closing and repeated edges are kept. It must also come
    // before the push below, which may reallocate the stack and leave `top` dangling.
    edges_.push_back({top.def, child});
    if (visited_.insert(child).second) stack.push_back({child, ChildrenOf(child)});
  }
}

std::string MermaidAST::Render(std::span<const EdgeFilter> filters) const {
  std::string out = "flowchart LR\n";
  // An empty function in first place counts as no filter; later ones are not consulted even then.
  const EdgeFilter* filter = filters.empty() || !filters.front() ? nullptr : &filters.front();
  for (const MermaidEdge& e : edges_) {
    if (filter != nullptr && !(*filter)(e.From, e.To)) continue;
    out += support::Sprintf("%s[%q] --> %s[%q]\n", NodeID(e.From), Label(e.From), NodeID(e.To), Label(e.To));
  }
  return out;
}

}  // namespace generator::mermaid
