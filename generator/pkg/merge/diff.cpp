/*
 * Computes the edit script between two integer sequences by divide and conquer. Main strips the
 * common ends, Compute settles the simple cases or looks for a long shared run, and Bisect
 * otherwise searches from both ends for a split point; the parts go back through Main. Main then
 * tidies the combined result with CleanupMerge. Inputs travel as views and are copied when entries
 * are made, so they must stay alive during the whole call. The deadline is read in Bisect alone,
 * which answers a late call with a coarser but still complete script.
 */
#include "generator/pkg/merge/diff.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>

namespace generator::merge {

namespace {

using Seq = std::span<const std::uint32_t>;
using Vec = std::vector<std::uint32_t>;

Vec ToVec(Seq s) { return Vec(s.begin(), s.end()); }

std::size_t CommonPrefix(Seq a, Seq b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

std::size_t CommonSuffix(Seq a, Seq b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[a.size() - 1 - i] == b[b.size() - 1 - i]) ++i;
  return i;
}

// Finds one needle in sequences: Horspool's skip table over the needle's last element
// positions, kept for repeated searches of the same needle.
class Finder {
 public:
  // The needle is held as a view and must outlive the finder. Later positions overwrite earlier
  // ones, which leaves the smallest shift for each value: needle {5, 7, 5} gives 2 for 5 and 1 for
  // 7. The last element is left out because its shift would be 0 and the search would stand still.
  explicit Finder(Seq needle) : needle_(needle) {
    if (needle.size() < 2) return;
    skip_.reserve(needle.size());
    for (std::size_t i = 0; i + 1 < needle.size(); ++i) skip_[needle[i]] = needle.size() - 1 - i;
  }
  // The first position at or after `from` where the needle occurs in `hay`.
  std::optional<std::size_t> In(Seq hay, std::size_t from = 0) const {
    const std::size_t m = needle_.size();
    // Testing m first keeps the unsigned subtraction from wrapping. With 10 elements and m = 3 the
    // last allowed start is 7.
    if (m > hay.size() || from > hay.size() - m) return std::nullopt;
    if (m == 0) return from;
    const std::uint32_t last = needle_[m - 1];
    std::size_t i = from;
    while (i + m <= hay.size()) {
      const std::uint32_t c = hay[i + m - 1];
      if (c == last && std::equal(needle_.begin(), needle_.end() - 1, hay.begin() + static_cast<std::ptrdiff_t>(i))) return i;
      if (m < 2) {
        ++i;
        continue;
      }
      // The shift lines up the element under the window's end with its last earlier place in the
      // needle. When it has none, no window covering it can match, so the search jumps the full
      // length.
      auto it = skip_.find(c);
      i += it == skip_.end() ? m : it->second;
    }
    return std::nullopt;
  }

 private:
  Seq needle_;
  std::unordered_map<std::uint32_t, std::size_t> skip_;
};

std::optional<std::size_t> Find(Seq hay, Seq needle, std::size_t from = 0) { return Finder(needle).In(hay, from); }

void Append(std::vector<Diff>& out, DiffOp op, Seq items) { out.push_back(Diff{op, ToVec(items)}); }

// Declared ahead because Main, Compute, Bisect and BisectSplit call each other.
std::vector<Diff> Main(Seq a, Seq b, Clock::time_point deadline);

// The A parts lie before the common run and the B parts after it. HalfMatchI fills the long pair
// from the longer input, while HalfMatchOf returns the long pair for `a` and the short pair for
// `b`.
struct HalfMatch {
  Seq longA, longB, shortA, shortB, common;
};

// Takes a quarter of longtext at `i` as a seed, finds each place where it occurs in shorttext and
// grows the match both ways, keeping the longest. The caller ensures at least 4 elements, so the
// seed is never empty.
std::optional<HalfMatch> HalfMatchI(Seq longtext, Seq shorttext, std::size_t i) {
  Seq seed = longtext.subspan(i, longtext.size() / 4);
  std::size_t bestLen = 0;
  HalfMatch best;
  const Finder finder(seed);
  std::optional<std::size_t> j = finder.In(shorttext);
  while (j) {
    // The prefix runs forward from the seed's start and so includes the seed; the suffix counts
    // only what matches before it.
    const std::size_t prefix = CommonPrefix(longtext.subspan(i), shorttext.subspan(*j));
    const std::size_t suffix = CommonSuffix(longtext.first(i), shorttext.first(*j));
    if (bestLen < suffix + prefix) {
      bestLen = suffix + prefix;
      best.common = shorttext.subspan(*j - suffix, suffix + prefix);
      best.longA = longtext.first(i - suffix);
      best.longB = longtext.subspan(i + prefix);
      best.shortA = shorttext.first(*j - suffix);
      best.shortB = shorttext.subspan(*j + prefix);
    }
    // Restarts one past the last hit, so overlapping occurrences of the seed are tried too.
    j = finder.In(shorttext, *j + 1);
  }
  if (bestLen * 2 >= longtext.size()) return best;
  return std::nullopt;
}

// Split points (a1, a2, b1, b2, common) when the two share a run at least half the longer.
std::optional<HalfMatch> HalfMatchOf(Seq a, Seq b) {
  const bool aLonger = a.size() > b.size();
  Seq longtext = aLonger ? a : b;
  Seq shorttext = aLonger ? b : a;
  if (longtext.size() < 4 || shorttext.size() * 2 < longtext.size()) return std::nullopt;
  // A shared run of half the length must cover one of the two seeds. With 8 elements they sit at
  // positions 2 to 3 and 4 to 5, and any run of 4 contains one of them.
  auto hm1 = HalfMatchI(longtext, shorttext, (longtext.size() + 3) / 4);
  auto hm2 = HalfMatchI(longtext, shorttext, (longtext.size() + 1) / 2);
  std::optional<HalfMatch> hm;
  if (!hm1 && !hm2) return std::nullopt;
  if (!hm2) hm = hm1;
  else if (!hm1) hm = hm2;
  else hm = hm1->common.size() > hm2->common.size() ? hm1 : hm2;
  if (aLonger) return hm;
  // Swaps the pairs back so that Compute can pass the long parts as the `a` side whichever input
  // was longer.
  return HalfMatch{hm->shortA, hm->shortB, hm->longA, hm->longB, hm->common};
}

// Compares the parts before and after the split point separately. Entries that meet at the seam
// are not joined here; the CleanupMerge in the calling Main does that.
std::vector<Diff> BisectSplit(Seq a, Seq b, std::size_t x, std::size_t y, Clock::time_point deadline) {
  std::vector<Diff> diffs = Main(a.first(x), b.first(y), deadline);
  std::vector<Diff> diffsb = Main(a.subspan(x), b.subspan(y), deadline);
  for (auto& d : diffsb) diffs.push_back(std::move(d));
  return diffs;
}

// Extends edit paths from both ends, one more edit per round `d`, until they meet. v1[vOffset + k]
// is the furthest x on forward diagonal k = x - y; v2 holds the same measured back from the ends.
// For a = {1, 2} and b = {2, 3} the paths meet in round 1 at x = 2, y = 1, leaving {1, 2} against
// {2} and nothing against {3}.
std::vector<Diff> Bisect(Seq a, Seq b, Clock::time_point deadline) {
  const std::ptrdiff_t n1 = static_cast<std::ptrdiff_t>(a.size());
  const std::ptrdiff_t n2 = static_cast<std::ptrdiff_t>(b.size());
  const std::ptrdiff_t maxD = (n1 + n2 + 1) / 2;
  const std::ptrdiff_t vOffset = maxD;
  const std::ptrdiff_t vLength = 2 * maxD;
  // A value of -1 marks a diagonal that has not been reached, which the overlap tests below rely
  // on.
  std::vector<std::ptrdiff_t> v1(static_cast<std::size_t>(vLength), -1), v2(static_cast<std::size_t>(vLength), -1);
  // Compute passes on only sequences of two or more elements, so maxD is at least 2 and this slot
  // exists. It makes round 0 start at x = 0.
  v1[static_cast<std::size_t>(vOffset + 1)] = 0;
  v2[static_cast<std::size_t>(vOffset + 1)] = 0;
  const std::ptrdiff_t delta = n1 - n2;
  // With an odd length difference the paths can first meet during a forward step, with an even one
  // during a reverse step, so only one of the two loops tests for it.
  const bool front = delta % 2 != 0;
  std::ptrdiff_t k1start = 0, k1end = 0, k2start = 0, k2end = 0;
  auto at = [](std::vector<std::ptrdiff_t>& v, std::ptrdiff_t i) -> std::ptrdiff_t& { return v[static_cast<std::size_t>(i)]; };
  for (std::ptrdiff_t d = 0; d < maxD; ++d) {
    // Checked once per round; leaving the loop leads to the plain replacement at the end.
    if (Clock::now() > deadline) break;
    for (std::ptrdiff_t k1 = -d + k1start; k1 < d + 1 - k1end; k1 += 2) {
      const std::ptrdiff_t k1Offset = vOffset + k1;
      std::ptrdiff_t x1;
      // Steps down from the diagonal above (an insertion, x unchanged) or right from the one below
      // (a deletion, x + 1), whichever reaches further. The tests on -d and d come first because
      // one neighbour is not part of the search there.
      if (k1 == -d || (k1 != d && at(v1, k1Offset - 1) < at(v1, k1Offset + 1))) x1 = at(v1, k1Offset + 1);
      else x1 = at(v1, k1Offset - 1) + 1;
      std::ptrdiff_t y1 = x1 - k1;
      while (x1 < n1 && y1 < n2 && a[static_cast<std::size_t>(x1)] == b[static_cast<std::size_t>(y1)]) {
        ++x1;
        ++y1;
      }
      at(v1, k1Offset) = x1;
      // A path that has left the grid narrows the range of diagonals for later rounds, at the
      // upper end here and at the lower end below.
      if (x1 > n1) {
        k1end += 2;
      } else if (y1 > n2) {
        k1start += 2;
      } else if (front) {
        // Forward diagonal k1 and reverse diagonal delta - k1 are the same line of the grid, so
        // their ends can be compared once the reverse x is turned into a distance from the start.
        const std::ptrdiff_t k2Offset = vOffset + delta - k1;
        if (k2Offset >= 0 && k2Offset < vLength && at(v2, k2Offset) != -1) {
          const std::ptrdiff_t x2 = n1 - at(v2, k2Offset);
          if (x1 >= x2) return BisectSplit(a, b, static_cast<std::size_t>(x1), static_cast<std::size_t>(y1), deadline);
        }
      }
    }
    for (std::ptrdiff_t k2 = -d + k2start; k2 < d + 1 - k2end; k2 += 2) {
      const std::ptrdiff_t k2Offset = vOffset + k2;
      std::ptrdiff_t x2;
      if (k2 == -d || (k2 != d && at(v2, k2Offset - 1) < at(v2, k2Offset + 1))) x2 = at(v2, k2Offset + 1);
      else x2 = at(v2, k2Offset - 1) + 1;
      std::ptrdiff_t y2 = x2 - k2;
      // Elements are compared from the back, because x2 and y2 count how much of each end is
      // already consumed.
      while (x2 < n1 && y2 < n2 &&
             a[static_cast<std::size_t>(n1 - x2 - 1)] == b[static_cast<std::size_t>(n2 - y2 - 1)]) {
        ++x2;
        ++y2;
      }
      at(v2, k2Offset) = x2;
      if (x2 > n1) {
        k2end += 2;
      } else if (y2 > n2) {
        k2start += 2;
      } else if (!front) {
        const std::ptrdiff_t k1Offset = vOffset + delta - k2;
        if (k1Offset >= 0 && k1Offset < vLength && at(v1, k1Offset) != -1) {
          const std::ptrdiff_t x1 = at(v1, k1Offset);
          // Recovers y from x and the diagonal: vOffset = 2, x1 = 2 and k1Offset = 3 give y1 = 1.
          const std::ptrdiff_t y1 = vOffset + x1 - k1Offset;
          if (x1 >= n1 - x2) return BisectSplit(a, b, static_cast<std::size_t>(x1), static_cast<std::size_t>(y1), deadline);
        }
      }
    }
  }
  // Reached when time has run out or no overlap was found: all of `a` is deleted and all of `b`
  // inserted.
  std::vector<Diff> out;
  Append(out, DiffOp::Delete, a);
  Append(out, DiffOp::Insert, b);
  return out;
}

// Expects inputs whose common prefix and suffix have been removed, as Main does. The cheap cases
// come first, and the order matters: the later steps rely on both inputs being non-empty.
std::vector<Diff> Compute(Seq a, Seq b, Clock::time_point deadline) {
  std::vector<Diff> out;
  if (a.empty()) {
    Append(out, DiffOp::Insert, b);
    return out;
  }
  if (b.empty()) {
    Append(out, DiffOp::Delete, a);
    return out;
  }
  const bool aLonger = a.size() > b.size();
  Seq longtext = aLonger ? a : b;
  Seq shorttext = aLonger ? b : a;
  // The shorter input lies whole inside the longer one, so what surrounds it is one kind of edit:
  // {1, 2, 3} against {2} deletes 1, keeps 2 and deletes 3. Both outer pieces are non-empty, as
  // equal ends were already stripped.
  if (auto i = Find(longtext, shorttext)) {
    const DiffOp op = aLonger ? DiffOp::Delete : DiffOp::Insert;
    Append(out, op, longtext.first(*i));
    Append(out, DiffOp::Equal, shorttext);
    Append(out, op, longtext.subspan(*i + shorttext.size()));
    return out;
  }
  // A single element that was not found in the longer input shares nothing with it.
  if (shorttext.size() == 1) {
    Append(out, DiffOp::Delete, a);
    Append(out, DiffOp::Insert, b);
    return out;
  }
  if (auto hm = HalfMatchOf(a, b)) {
    out = Main(hm->longA, hm->shortA, deadline);
    Append(out, DiffOp::Equal, hm->common);
    for (auto& d : Main(hm->longB, hm->shortB, deadline)) out.push_back(std::move(d));
    return out;
  }
  return Bisect(a, b, deadline);
}

Vec Concat(const Vec& x, Seq y) {
  Vec r = x;
  r.insert(r.end(), y.begin(), y.end());
  return r;
}

bool EndsWith(const Vec& s, const Vec& suffix) {
  return suffix.size() <= s.size() && std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<std::ptrdiff_t>(suffix.size()));
}
bool StartsWith(const Vec& s, const Vec& prefix) {
  return prefix.size() <= s.size() && std::equal(prefix.begin(), prefix.end(), s.begin());
}

// Joins neighbouring edits of one kind, moves what a deletion and an insertion share into
// equalities, then slides single edits sideways to remove equalities. It repeats while a slide
// changed something, since a slide can bring edits together: delete {5}, equal {1}, insert {2, 1},
// equal {3} becomes delete {5}, insert {1, 2}, equal {1, 3}.
void CleanupMerge(std::vector<Diff>& diffs) {
  for (;;) {
    // Edits are flushed when an equality is met, so this empty one makes sure that a run at the
    // very end is handled too.
    diffs.push_back(Diff{DiffOp::Equal, {}});
    std::size_t pointer = 0;
    std::size_t countDelete = 0, countInsert = 0;
    Vec textDelete, textInsert;
    while (pointer < diffs.size()) {
      switch (diffs[pointer].Type) {
        case DiffOp::Insert:
          ++countInsert;
          textInsert.insert(textInsert.end(), diffs[pointer].Items.begin(), diffs[pointer].Items.end());
          ++pointer;
          break;
        case DiffOp::Delete:
          ++countDelete;
          textDelete.insert(textDelete.end(), diffs[pointer].Items.begin(), diffs[pointer].Items.end());
          ++pointer;
          break;
        case DiffOp::Equal:
          if (countDelete + countInsert > 1) {
            if (countDelete != 0 && countInsert != 0) {
              std::size_t common = CommonPrefix(textInsert, textDelete);
              if (common != 0) {
                // Index of the entry before the run, or -1 when the run opens the list; signed for
                // that reason.
                const std::ptrdiff_t x = static_cast<std::ptrdiff_t>(pointer - countDelete - countInsert) - 1;
                // A view into textInsert, so it must be used before the erase below shifts those
                // elements.
                Seq head(textInsert.data(), common);
                if (x >= 0 && diffs[static_cast<std::size_t>(x)].Type == DiffOp::Equal) {
                  auto& items = diffs[static_cast<std::size_t>(x)].Items;
                  items.insert(items.end(), head.begin(), head.end());
                } else {
                  diffs.insert(diffs.begin(), Diff{DiffOp::Equal, ToVec(head)});
                  // The new front entry moved everything up by one, and the index has to follow.
                  ++pointer;
                }
                textInsert.erase(textInsert.begin(), textInsert.begin() + static_cast<std::ptrdiff_t>(common));
                textDelete.erase(textDelete.begin(), textDelete.begin() + static_cast<std::ptrdiff_t>(common));
              }
              // Computed after the shared prefix is gone, so no element counts for both ends.
              // Delete {1, 2} with insert {1, 3} has by now become equal {1}, delete {2}, insert
              // {3}.
              common = CommonSuffix(textInsert, textDelete);
              if (common != 0) {
                auto& items = diffs[pointer].Items;
                items.insert(items.begin(), textInsert.end() - static_cast<std::ptrdiff_t>(common), textInsert.end());
                textInsert.resize(textInsert.size() - common);
                textDelete.resize(textDelete.size() - common);
              }
            }
            std::vector<Diff> newOps;
            if (!textDelete.empty()) newOps.push_back(Diff{DiffOp::Delete, textDelete});
            if (!textInsert.empty()) newOps.push_back(Diff{DiffOp::Insert, textInsert});
            // Replaces the whole run with at most one deletion and one insertion, in that order,
            // then continues after the equality that ended it.
            pointer -= countDelete + countInsert;
            diffs.erase(diffs.begin() + static_cast<std::ptrdiff_t>(pointer),
                        diffs.begin() + static_cast<std::ptrdiff_t>(pointer + countDelete + countInsert));
            diffs.insert(diffs.begin() + static_cast<std::ptrdiff_t>(pointer), newOps.begin(), newOps.end());
            pointer += newOps.size() + 1;
          } else if (pointer != 0 && diffs[pointer - 1].Type == DiffOp::Equal) {
            auto& prev = diffs[pointer - 1].Items;
            prev.insert(prev.end(), diffs[pointer].Items.begin(), diffs[pointer].Items.end());
            // The index stays put, because the next entry has moved into the erased place.
            diffs.erase(diffs.begin() + static_cast<std::ptrdiff_t>(pointer));
          } else {
            ++pointer;
          }
          countInsert = countDelete = 0;
          textDelete.clear();
          textInsert.clear();
          break;
      }
    }
    // Drops the added end entry if nothing was moved into it.
    if (diffs.back().Items.empty()) diffs.pop_back();

    bool changes = false;
    pointer = 1;
    while (diffs.size() >= 2 && pointer < diffs.size() - 1) {
      if (diffs[pointer - 1].Type == DiffOp::Equal && diffs[pointer + 1].Type == DiffOp::Equal) {
        // Copies, because the neighbours are changed or erased while their old content is still
        // needed.
        const Vec prev = diffs[pointer - 1].Items;
        const Vec next = diffs[pointer + 1].Items;
        Vec& cur = diffs[pointer].Items;
        // Equal {1}, insert {2, 1}, equal {3} becomes insert {1, 2}, equal {1, 3}: the same
        // sequences with one entry fewer. An empty left equality is simply erased.
        if (EndsWith(cur, prev)) {
          if (!prev.empty()) {
            Vec shifted = prev;
            shifted.insert(shifted.end(), cur.begin(), cur.end() - static_cast<std::ptrdiff_t>(prev.size()));
            cur = std::move(shifted);
            diffs[pointer + 1].Items = Concat(prev, next);
          }
          diffs.erase(diffs.begin() + static_cast<std::ptrdiff_t>(pointer - 1));
          changes = true;
        } else if (StartsWith(cur, next)) {
          // The mirror case: equal {3}, insert {1, 2}, equal {1} becomes equal {3, 1}, insert {2,
          // 1}.
          auto& before = diffs[pointer - 1].Items;
          before.insert(before.end(), next.begin(), next.end());
          Vec shifted(cur.begin() + static_cast<std::ptrdiff_t>(next.size()), cur.end());
          shifted.insert(shifted.end(), next.begin(), next.end());
          cur = std::move(shifted);
          diffs.erase(diffs.begin() + static_cast<std::ptrdiff_t>(pointer + 1));
          changes = true;
        }
      }
      ++pointer;
    }
    if (!changes) return;
  }
}

// Equal inputs give a single equality, or an empty list when both are empty.
std::vector<Diff> Main(Seq a, Seq b, Clock::time_point deadline) {
  std::vector<Diff> diffs;
  if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin())) {
    if (!a.empty()) Append(diffs, DiffOp::Equal, a);
    return diffs;
  }
  const std::size_t prefix = CommonPrefix(a, b);
  Seq commonPrefix = a.first(prefix);
  // The prefix is cut before the suffix is measured, or one element could count twice: {1, 1}
  // against {1} would otherwise report a prefix and a suffix of 1 each.
  a = a.subspan(prefix);
  b = b.subspan(prefix);
  const std::size_t suffix = CommonSuffix(a, b);
  Seq commonSuffix = a.subspan(a.size() - suffix);
  a = a.first(a.size() - suffix);
  b = b.first(b.size() - suffix);
  diffs = Compute(a, b, deadline);
  if (!commonPrefix.empty()) diffs.insert(diffs.begin(), Diff{DiffOp::Equal, ToVec(commonPrefix)});
  if (!commonSuffix.empty()) Append(diffs, DiffOp::Equal, commonSuffix);
  CleanupMerge(diffs);
  return diffs;
}

}  // namespace

// Equalities with deletions, read in order, spell out `a`; equalities with insertions spell out
// `b`. This also holds when the deadline has already passed, though the edits may then be larger
// than needed.
std::vector<Diff> diffInts(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b, Clock::time_point deadline) {
  return Main(a, b, deadline);
}

}  // namespace generator::merge
