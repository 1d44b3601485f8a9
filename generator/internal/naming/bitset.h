// A set of small non-negative integers (indexes into a table of words), kept as bits.
//
// Sets of one table share its size; operations between sets of different sizes treat the
// missing bits as clear. Thread-safety: a plain value.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace generator::naming {

class BitSet {
 public:
  BitSet() = default;
  explicit BitSet(std::size_t size) : words_((size + 63) / 64, 0) {}

  void Set(std::size_t i) {
    if (i / 64 >= words_.size()) words_.resize(i / 64 + 1, 0);
    words_[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  void Clear(std::size_t i) {
    if (i / 64 < words_.size()) words_[i / 64] &= ~(std::uint64_t{1} << (i % 64));
  }
  bool Test(std::size_t i) const { return i / 64 < words_.size() && (words_[i / 64] >> (i % 64)) & 1U; }

  // Whether every member of `other` is a member of this set.
  bool Contains(const BitSet& other) const {
    for (std::size_t w = 0; w < other.words_.size(); ++w) {
      const std::uint64_t mine = w < words_.size() ? words_[w] : 0;
      if ((other.words_[w] & ~mine) != 0) return false;
    }
    return true;
  }

  std::size_t Count() const {
    std::size_t n = 0;
    for (std::uint64_t w : words_) n += static_cast<std::size_t>(std::popcount(w));
    return n;
  }

  // The members in ascending order.
  std::vector<std::size_t> Members() const {
    std::vector<std::size_t> out;
    for (std::size_t w = 0; w < words_.size(); ++w) {
      for (std::uint64_t bits = words_[w]; bits != 0; bits &= bits - 1) {
        out.push_back(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
      }
    }
    return out;
  }

 private:
  std::vector<std::uint64_t> words_;
};

}  // namespace generator::naming
