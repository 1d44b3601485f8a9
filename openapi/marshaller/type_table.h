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
    thread_local Slot cache[256];
    Slot& slot = cache[(reinterpret_cast<std::uintptr_t>(&type) >> 4) & 255];
    if (slot.table == this && slot.type == &type) return *slot.value;
    const V& found = Get(type, std::forward<Build>(build));
    slot = {this, &type, &found};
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
  std::shared_mutex mu_;
  std::unordered_map<const support::reflect::TypeInfo*, const V*> values_;
  std::vector<std::unique_ptr<V>> kept_;
};

}  // namespace openapi::marshaller::detail
