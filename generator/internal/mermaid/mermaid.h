// Mermaid flowcharts of AST type definitions: the cycle detection of the schema conversion
// visits each type definition of a reference cycle and renders the edges whose both ends take
// part in one.
//
//   mermaid::MermaidAST chart = mermaid::NewMermaidAST();
//   chart.Visit(pet);                       // pet and, depth first, every type it reaches
//   chart.Render({[&](const ast::TypeDef* from, const ast::TypeDef* to) {
//     return inCycle.contains(from) && inCycle.contains(to);
//   }});
//   // flowchart LR
//   // 0x5581…["Pet"] --> 0x5581…["Owner"]
//
// An edge means that `To` is a child of `From` (a field's type, the item type, a member, the
// enum's type, in that order). Edges are recorded for every child, also one visited before, so
// a cycle contributes its closing edge and two fields of one type give two edges. A node's
// identifier is its address ("0x" and lower-case hexadecimal), unique within one chart; its
// label the type's name, or its data type name when the name is empty, as a double-quoted
// literal.
//
// Ownership: the chart refers to the type definitions without owning them; they must outlive
// it (they live in the run's arena). Thread-safety: none; one chart per caller.
#pragma once

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "generator/internal/ast/fwd.h"

namespace generator::mermaid {

struct MermaidEdge {
  const ast::TypeDef* From = nullptr;
  const ast::TypeDef* To = nullptr;
};

// Keeps an edge in the chart when it answers true.
using EdgeFilter = std::function<bool(const ast::TypeDef* from, const ast::TypeDef* to)>;

class MermaidAST {
 public:
  // Records `def` and, depth first, every definition reachable from it; a definition met
  // before is not expanded again. Deep graphs do not grow the call stack.
  void Visit(const ast::TypeDef* def);
  // "flowchart LR" and one line per recorded edge in the order found; only the first filter
  // given is consulted.
  std::string Render(std::span<const EdgeFilter> filters = {}) const;
  std::string Render(std::initializer_list<EdgeFilter> filters) const {
    return Render(std::span<const EdgeFilter>(filters.begin(), filters.size()));
  }

  const std::vector<MermaidEdge>& Edges() const { return edges_; }

 private:
  std::unordered_set<const ast::TypeDef*> visited_;
  std::vector<MermaidEdge> edges_;
};

inline MermaidAST NewMermaidAST() { return MermaidAST(); }

}  // namespace generator::mermaid
