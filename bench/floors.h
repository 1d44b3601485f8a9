// Floors: work that a load cannot skip, each measured alone against the parse of the same
// bytes, in the same run:
//   - walking the tree: every node visited once in document order (its kind, its text's size,
//     its children), as a reading of every key and value must;
//   - walking it holding every node: the same walk taking a shared reference to every node,
//     then dropping them all, as the twins' key and value nodes do;
//   - memory: writing the bytes that the load's models keep, once, and reading them back once
//     (populating and releasing read them at least that often), in the large blocks the models
//     are carved from.
// So a load costs at least about the parse, plus the walk holding every node, plus the memory
// floor; the rest is the load's own work. Each is the best of `runs` rounds, by CPU time, the
// tree walks in alternation with the parse.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/summary.h"
#include "support/heap.h"
#include "support/yaml/yaml.h"

namespace bench {

// Bytes the C heap has handed out and not taken back (kept large blocks included): what a value
// keeps is the growth while it is made and held, as long as no released block can serve it.
inline std::size_t HeapInUse() { return mallinfo2().uordblks; }
// What the heap gained since it had `before` in use (0 when it gave back more than it took).
inline std::size_t HeapGrowthSince(std::size_t before) {
  const std::size_t now = HeapInUse();
  return now > before ? now - before : 0;
}

// The bytes a load keeps beyond its tree: the heap growth of `load()` less that of parsing
// `text` (a load holds its own tree, which its parse has written). Both results go to `held`,
// so that measured while no released block can serve them, neither is served by the other's.
template <class LoadFn>
std::size_t ModelBytes(const std::string& text, LoadFn load, std::vector<std::shared_ptr<const void>>& held) {
  std::size_t before = HeapInUse();
  held.push_back(load());
  const std::size_t loaded = HeapGrowthSince(before);
  before = HeapInUse();
  held.push_back(*support::yaml::Parse(text));
  const std::size_t tree = HeapGrowthSince(before);
  return loaded > tree ? loaded - tree : 0;
}

struct TreeFloors {
  double parse = 1e9;  // seconds
  double walk = 1e9;
  double references = 1e9;
};

inline TreeFloors MeasureTreeFloors(const std::string& text, int runs) {
  TreeFloors f;
  const support::yaml::NodePtr tree = *support::yaml::Parse(text);
  std::vector<const support::yaml::NodePtr*> stack;
  std::vector<support::yaml::NodePtr> held;
  for (int i = 0; i < runs; ++i) {
    f.parse = std::min(f.parse, BestCpuSeconds([&] { benchmark::DoNotOptimize(support::yaml::Parse(text)); }, 1));
    f.walk = std::min(f.walk, BestCpuSeconds([&] {
      std::size_t sum = 0;
      stack.assign(1, &tree);
      while (!stack.empty()) {
        const support::yaml::Node& n = **stack.back();
        stack.pop_back();
        sum += n.Value.size() + static_cast<std::size_t>(n.Kind);
        for (auto it = n.Content.rbegin(); it != n.Content.rend(); ++it) stack.push_back(&*it);
      }
      benchmark::DoNotOptimize(sum);
    }, 1));
    f.references = std::min(f.references, BestCpuSeconds([&] {
      stack.assign(1, &tree);
      while (!stack.empty()) {
        const support::yaml::NodePtr& n = *stack.back();
        stack.pop_back();
        held.push_back(n);
        for (auto it = n->Content.rbegin(); it != n->Content.rend(); ++it) stack.push_back(&*it);
      }
      held.clear();
    }, 1));
  }
  return f;
}

// Writing `bytes` once and reading them back once, in large blocks: the best of `runs`.
inline double MemoryFloorSeconds(std::size_t bytes, int runs) {
  std::vector<void*> blocks((bytes + support::kLargeBlock - 1) / support::kLargeBlock);
  for (void*& b : blocks) {
    b = support::TakeLargeBlock();
    if (b == nullptr) std::abort();
    std::memset(b, 1, support::kLargeBlock);  // faulted in before the timing
  }
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    best = std::min(best, BestCpuSeconds([&] {
      for (void* b : blocks) std::memset(b, i, support::kLargeBlock);
      std::uint64_t sum = 0;
      for (void* b : blocks) {
        const auto* w = static_cast<const std::uint64_t*>(b);
        for (std::size_t k = 0; k < support::kLargeBlock / sizeof(std::uint64_t); ++k) sum += w[k];
      }
      benchmark::DoNotOptimize(sum);
    }, 1));
  }
  for (void* b : blocks) support::GiveLargeBlock(b);
  return best;
}

// One line: "<label>: floors, of the parse: walking the tree W, walking it holding every node R"
// and, when `kept_bytes` is given, ", writing and reading back the N MB <kept_what> M".
inline void PrintFloors(const std::string& label, const std::string& text, std::size_t kept_bytes,
                        const char* kept_what, int runs) {
  const TreeFloors f = MeasureTreeFloors(text, runs);
  std::printf("%s: floors, of the parse: walking the tree %.2f, walking it holding every node %.2f",
              label.c_str(), f.walk / f.parse, f.references / f.parse);
  if (kept_bytes > 0) {
    std::printf(", writing and reading back the %.1f MB %s %.2f", static_cast<double>(kept_bytes) / 1e6, kept_what,
                MemoryFloorSeconds(kept_bytes, runs) / f.parse);
  }
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace bench
