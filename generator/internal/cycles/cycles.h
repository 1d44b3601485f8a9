// The cycle detector: the groups of type definitions that refer to each other in a circle (a
// class holding a list of itself, two classes pointing at each other, a union whose member
// refers back to it), for the templates' "isPartOfCycle" and "areCircular".
//
// A cycle is a strongly connected component of the graph of definitions and their children
// (field types, item type, members, the enum's type); a component of one definition counts
// only when the definition is its own child. The search is iterative, so deeply nested types
// do not grow the call stack.
//
//   cycles::CycleDetector detector;
//   detector.DetectCycles(reg->AllTypes());
//   detector.IsPartOfCycle(pet);         // examines `pet` first when it was never reached
//   detector.AreCircular(pet, owner);
//
// The detector only grows: a definition entered once is never examined again, so it is run
// after the AST and the register are complete.
//
// Thread-safety: `DetectCycles`, `IsPartOfCycle` and `AreCircular` hold the detector's lock for
// their whole run (render workers call the latter two at once); `Traverse` takes no lock.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "generator/internal/ast/fwd.h"

namespace generator::cycles {

struct Cycle {
  std::unordered_set<const ast::TypeDef*> Members;
  // The members in the order the search completed them (the component's root first).
  std::vector<const ast::TypeDef*> Order;

  bool Contains(const ast::TypeDef* def) const { return Members.contains(def); }
  // "flowchart LR" and one line per edge between two members.
  std::string ToMermaid() const;
};
using CyclePtr = std::shared_ptr<const Cycle>;

class CycleDetector {
 public:
  CycleDetector() = default;
  CycleDetector(const CycleDetector&) = delete;
  CycleDetector& operator=(const CycleDetector&) = delete;

  // Searches from each definition in order (those reached before are skipped); every cycle
  // found so far, in the order found (a cycle after the cycles reachable from it).
  std::vector<CyclePtr> DetectCycles(const ast::TypeDefs& defs);
  bool IsPartOfCycle(const ast::TypeDef* def);
  // Whether `a` is in a cycle that also holds `b`.
  bool AreCircular(const ast::TypeDef* a, const ast::TypeDef* b);
  // The search from one definition, without the lock.
  void Traverse(const ast::TypeDef* def);

  std::vector<CyclePtr> Cycles() const;

 private:
  void traverse(const ast::TypeDef* root);
  void addCycle(std::vector<const ast::TypeDef*> members);

  mutable std::mutex mu;
  std::vector<CyclePtr> cycles;
  std::unordered_set<const ast::TypeDef*> visited;
  std::unordered_map<const ast::TypeDef*, CyclePtr> lookup;
};

}  // namespace generator::cycles
