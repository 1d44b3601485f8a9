// A line diff of the diff-match-patch kind over integer sequences (one integer per distinct
// line): common prefix and suffix, containment, half-match splitting, Myers' bisection and
// the merge clean-up, with a deadline after which a bisection gives up and reports its range
// as one deletion and one insertion.
//
//   auto diffs = diffInts(base, ours, Clock::now() + std::chrono::seconds(1));
//
// Thread-safety: pure functions.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace generator::merge {

using Clock = std::chrono::steady_clock;

enum class DiffOp : std::int8_t { Delete = -1, Equal = 0, Insert = 1 };

struct Diff {
  DiffOp Type = DiffOp::Equal;
  std::vector<std::uint32_t> Items;
  bool operator==(const Diff&) const = default;
};

std::vector<Diff> diffInts(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b, Clock::time_point deadline);

}  // namespace generator::merge
