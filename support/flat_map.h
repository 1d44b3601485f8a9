// A hash map of small keys kept in one array (open addressing with linear probing).
//
// Made for sets and maps of many entries that are filled once and dropped at once, keyed by
// addresses or other small trivially copyable values: one allocation for the whole table
// instead of one per entry, and no per-entry work to release it when the values need none.
// Pointers to values stay valid until the next insertion (which may grow the table) or erasure.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace support {

// The value type of a set.
struct FlatSetMember {};

template <class K, class V, class Hash = std::hash<K>, class Equal = std::equal_to<K>>
class FlatMap {
  static_assert(std::is_trivially_copyable_v<K>, "keys are copied around as the table grows");

 public:
  FlatMap() = default;

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  // Room for `n` entries without growing.
  void reserve(std::size_t n) {
    std::size_t want = 16;
    while (want / 2 < n) want *= 2;  // at most half full
    if (want > slots_.size()) rehash(want);
  }

  void clear() {
    slots_.clear();
    used_.clear();
    size_ = 0;
    shift_ = 64;
  }

  // The value of `key`, made (default-constructed) when absent, and whether it was made.
  std::pair<V*, bool> try_emplace(const K& key) {
    if ((size_ + 1) * 2 > slots_.size()) rehash(slots_.empty() ? 16 : slots_.size() * 2);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = home(key);; i = (i + 1) & mask) {
      if (!used_[i]) {
        used_[i] = 1;
        slots_[i].key = key;
        ++size_;
        return {&slots_[i].value, true};
      }
      if (Equal{}(slots_[i].key, key)) return {&slots_[i].value, false};
    }
  }

  // For sets: adds `key`; true when it was absent.
  bool insert(const K& key) { return try_emplace(key).second; }

  V* find(const K& key) noexcept {
    const std::size_t i = locate(key);
    return i == kNone ? nullptr : &slots_[i].value;
  }
  const V* find(const K& key) const noexcept {
    const std::size_t i = locate(key);
    return i == kNone ? nullptr : &slots_[i].value;
  }
  bool contains(const K& key) const noexcept { return locate(key) != kNone; }

  // Removes `key`; true when it was present. Later entries of its probe run move back into the
  // gap, so lookups never need markers of removed entries.
  bool erase(const K& key) {
    std::size_t gap = locate(key);
    if (gap == kNone) return false;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = (gap + 1) & mask; used_[i]; i = (i + 1) & mask) {
      const std::size_t h = home(slots_[i].key);
      // The entry at i may fill the gap when its home does not lie in the run after the gap.
      if (((i - h) & mask) >= ((i - gap) & mask)) {
        slots_[gap] = std::move(slots_[i]);
        gap = i;
      }
    }
    used_[gap] = 0;
    slots_[gap] = Slot{};
    --size_;
    return true;
  }

  // Calls `f(key, value)` for every entry, in no particular order.
  template <class F>
  void forEach(F&& f) const {
    for (std::size_t i = 0; i < slots_.size(); ++i)
      if (used_[i]) f(slots_[i].key, slots_[i].value);
  }

 private:
  struct Slot {
    K key{};
    [[no_unique_address]] V value{};
  };
  static constexpr std::size_t kNone = ~std::size_t{0};

  // Fibonacci hashing spreads even identity hashes (addresses) over the table's top bits.
  std::size_t home(const K& key) const noexcept {
    const std::uint64_t h = static_cast<std::uint64_t>(Hash{}(key)) * 0x9e3779b97f4a7c15ULL;
    return static_cast<std::size_t>(h >> shift_);
  }

  std::size_t locate(const K& key) const noexcept {
    if (size_ == 0) return kNone;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = home(key); used_[i]; i = (i + 1) & mask)
      if (Equal{}(slots_[i].key, key)) return i;
    return kNone;
  }

  void rehash(std::size_t capacity) {
    std::vector<Slot> old = std::move(slots_);
    std::vector<std::uint8_t> oldUsed = std::move(used_);
    slots_ = std::vector<Slot>(capacity);
    used_.assign(capacity, 0);
    shift_ = 64 - std::countr_zero(capacity);
    const std::size_t mask = capacity - 1;
    for (std::size_t j = 0; j < old.size(); ++j) {
      if (!oldUsed[j]) continue;
      std::size_t i = home(old[j].key);
      while (used_[i]) i = (i + 1) & mask;
      used_[i] = 1;
      slots_[i] = std::move(old[j]);
    }
  }

  std::vector<Slot> slots_;
  std::vector<std::uint8_t> used_;
  std::size_t size_ = 0;
  int shift_ = 64;
};

// A set of small keys in one array.
template <class K, class Hash = std::hash<K>, class Equal = std::equal_to<K>>
using FlatSet = FlatMap<K, FlatSetMember, Hash, Equal>;

}  // namespace support
