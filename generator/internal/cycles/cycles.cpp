#include "generator/internal/cycles/cycles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <utility>

#include "generator/internal/ast/typedef.h"
#include "generator/internal/env/env.h"
#include "generator/internal/mermaid/mermaid.h"

namespace generator::cycles {

namespace {

std::vector<const ast::TypeDef*> ChildrenOf(const ast::TypeDef* def) {
  std::vector<const ast::TypeDef*> out;
  def->Children([&](ast::FieldDef*, ast::TypeDef* child) {
    if (child != nullptr) out.push_back(child);
    return true;
  });
  return out;
}

}  // namespace

std::string Cycle::ToMermaid() const {
  mermaid::MermaidAST chart = mermaid::NewMermaidAST();
  for (const ast::TypeDef* m : Order) chart.Visit(m);
  return chart.Render({[this](const ast::TypeDef* from, const ast::TypeDef* to) {
    return Contains(from) && Contains(to);
  }});
}

void CycleDetector::addCycle(std::vector<const ast::TypeDef*> members) {
  auto cycle = std::make_shared<Cycle>();
  cycle->Members.insert(members.begin(), members.end());
  if (cycle->Members.size() == 1) {
    const std::vector<const ast::TypeDef*> children = ChildrenOf(members.front());
    if (std::find(children.begin(), children.end(), members.front()) == children.end()) return;
  }
  cycle->Order = std::move(members);
  if (env::DebugCycles()) std::cout << "Cycle:\n" << cycle->ToMermaid() << "\n";
  for (const ast::TypeDef* m : cycle->Order) lookup[m] = cycle;
  cycles.push_back(std::move(cycle));
}

// Tarjan's search from `root`, with an explicit stack of frames in place of recursion; the
// order in which components complete is that of the recursive form.
void CycleDetector::traverse(const ast::TypeDef* root) {
  if (root == nullptr || visited.contains(root)) return;
  struct Frame {
    const ast::TypeDef* def;
    std::vector<const ast::TypeDef*> children;
    std::size_t next;
    std::int64_t index;
    std::size_t stackStart;
  };
  std::unordered_map<const ast::TypeDef*, bool> onStack;
  std::unordered_map<const ast::TypeDef*, std::int64_t> lowLink;
  std::vector<const ast::TypeDef*> stack;
  std::int64_t index = 0;
  std::vector<Frame> frames;

  auto enter = [&](const ast::TypeDef* d) {
    visited.insert(d);
    frames.push_back(Frame{d, ChildrenOf(d), 0, index, stack.size()});
    stack.push_back(d);
    onStack[d] = true;
    lowLink[d] = index;
    ++index;
  };
  // After child `c` of `d` is done: a child still on the stack lowers `d`'s link.
  auto afterChild = [&](const ast::TypeDef* d, const ast::TypeDef* c) {
    if (onStack[c]) lowLink[d] = std::min(lowLink[d], lowLink[c]);
  };

  enter(root);
  while (!frames.empty()) {
    Frame& top = frames.back();
    if (top.next < top.children.size()) {
      const ast::TypeDef* child = top.children[top.next++];
      if (!visited.contains(child)) {
        enter(child);  // `top` may dangle from here on
        continue;
      }
      afterChild(top.def, child);
      continue;
    }
    const ast::TypeDef* done = top.def;
    if (lowLink[done] == top.index) {
      std::vector<const ast::TypeDef*> members(stack.begin() + static_cast<std::ptrdiff_t>(top.stackStart), stack.end());
      for (const ast::TypeDef* m : members) onStack[m] = false;
      stack.resize(top.stackStart);
      addCycle(std::move(members));
    }
    frames.pop_back();
    if (!frames.empty()) afterChild(frames.back().def, done);
  }
}

std::vector<CyclePtr> CycleDetector::DetectCycles(const ast::TypeDefs& defs) {
  std::lock_guard lock(mu);
  for (const ast::TypeDef* d : defs) traverse(d);
  return cycles;
}

bool CycleDetector::IsPartOfCycle(const ast::TypeDef* def) {
  std::lock_guard lock(mu);
  traverse(def);
  return lookup.contains(def);
}

bool CycleDetector::AreCircular(const ast::TypeDef* a, const ast::TypeDef* b) {
  std::lock_guard lock(mu);
  traverse(a);
  traverse(b);
  auto it = lookup.find(a);
  return it != lookup.end() && it->second->Contains(b);
}

void CycleDetector::Traverse(const ast::TypeDef* def) { traverse(def); }

std::vector<CyclePtr> CycleDetector::Cycles() const {
  std::lock_guard lock(mu);
  return cycles;
}

}  // namespace generator::cycles
