// A process-wide table of one value per type description, built on first demand: the layer's
// field tables, reading plans and populating shapes. Lookups take a shared lock; a value is
// built outside any lock, and when two threads build one type's value at once the first stored
// wins (values of one type are equal). Stored values are never freed, so references stay valid.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/reflect/reflect.h"

namespace openapi::marshaller::detail {

template <class V>
class TypeTable {
 public:
  // The value for `type`, made by `build` (giving a std::unique_ptr<V>) when there is none.
  template <class Build>
  const V& Get(const support::reflect::TypeInfo& type, Build&& build) {
    {
      std::shared_lock lock(mu_);
      if (auto it = values_.find(&type); it != values_.end()) return *it->second;
    }
    std::unique_ptr<V> built = build(type);
    std::unique_lock lock(mu_);
    auto [it, inserted] = values_.try_emplace(&type, built.get());
    if (inserted) kept_.push_back(std::move(built));
    return *it->second;
  }
  // `Get` with a small cache per thread in front of the table, for walks that ask for a few
  // types again and again. Only for tables that never take a `Put`: a cached value is not
  // replaced.
  template <class Build>
  const V& GetCached(const support::reflect::TypeInfo& type, Build&& build) {
    struct Slot {
      const TypeTable* table = nullptr;
      const support::reflect::TypeInfo* type = nullptr;
      const V* value = nullptr;
    };
    // Two ways per set, the last found first: descriptions lie a heap block apart, so a
    // direct-mapped cache indexed by their low address bits lets a few hot types evict each
    // other on every call.
    thread_local Slot cache[kSets][2];
    Slot* set = cache[(reinterpret_cast<std::uintptr_t>(&type) * 0x9E3779B97F4A7C15ull) >> (64 - kSetBits)];
    if (set[0].table == this && set[0].type == &type) return *set[0].value;
    if (set[1].table == this && set[1].type == &type) {
      std::swap(set[0], set[1]);
      return *set[0].value;
    }
    const V& found = Get(type, std::forward<Build>(build));
    set[1] = set[0];
    set[0] = {this, &type, &found};
    return found;
  }
  // Stores a new value for `type` (a registration); the earlier one stays alive for whoever
  // still refers to it.
  void Put(const support::reflect::TypeInfo& type, std::unique_ptr<V> value) {
    std::unique_lock lock(mu_);
    values_.insert_or_assign(&type, value.get());
    kept_.push_back(std::move(value));
  }

 private:
  static constexpr unsigned kSetBits = 8;
  static constexpr std::size_t kSets = std::size_t{1} << kSetBits;
  std::shared_mutex mu_;
  std::unordered_map<const support::reflect::TypeInfo*, const V*> values_;
  std::vector<std::unique_ptr<V>> kept_;
};

}  // namespace openapi::marshaller::detail
