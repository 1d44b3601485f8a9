// A process-wide table of one value per type description, built on first demand: the layer's
// field tables, reading plans and populating shapes. Lookups take a shared lock; a value is
// built outside any lock, and when two threads build one type's value at once the first stored
// wins (values of one type are equal). Stored values are never freed, so references stay valid.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/reflect/reflect.h"

namespace openapi::marshaller::detail {

// A small cache per thread in front of a slower lookup of values that live for good: 256 sets
// of two ways, the last found first, picked by a multiplicative hash of `hash` (type
// descriptions lie a heap block apart, so the low bits of their addresses alone would let a few
// hot keys evict each other on every call). `Tag` gives each kind of cache its own slots; `find`
// gives the value on a miss.
template <class Tag, class Key, class Find>
const auto& CachedPerThread(const Key& key, std::uint64_t hash, Find&& find) {
  using V = std::remove_cvref_t<std::invoke_result_t<Find&>>;
  struct Slot {
    Key key{};
    const V* value = nullptr;
  };
  thread_local Slot cache[256][2];
  Slot* set = cache[(hash * 0x9E3779B97F4A7C15ull) >> 56];
  if (set[0].key == key) return *set[0].value;  // an empty slot's key is all null: never asked
  if (set[1].key == key) {
    std::swap(set[0], set[1]);
    return *set[0].value;
  }
  const V& found = find();
  set[1] = set[0];
  set[0] = {key, &found};
  return found;
}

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
    const std::pair<const TypeTable*, const support::reflect::TypeInfo*> key{this, &type};
    return CachedPerThread<TypeTable>(key, reinterpret_cast<std::uintptr_t>(&type),
                                      [&]() -> const V& { return Get(type, std::forward<Build>(build)); });
  }
  // Stores a new value for `type` (a registration); the earlier one stays alive for whoever
  // still refers to it.
  void Put(const support::reflect::TypeInfo& type, std::unique_ptr<V> value) {
    std::unique_lock lock(mu_);
    values_.insert_or_assign(&type, value.get());
    kept_.push_back(std::move(value));
  }

 private:
  std::shared_mutex mu_;
  std::unordered_map<const support::reflect::TypeInfo*, const V*> values_;
  std::vector<std::unique_ptr<V>> kept_;
};

}  // namespace openapi::marshaller::detail
