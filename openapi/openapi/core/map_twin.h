// What the five map-shaped twins (paths, path item, callback, responses, security
// requirement) share: the ordered-map operations forwarded to their embedded `Map`, and the
// lookup of an entry's key node in the twin's own mapping.
//
// A twin's map is null until the reader or the caller makes it; the reading operations treat
// a null map as empty and `Delete` does nothing on it, while `Init` makes it when absent.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "openapi/sequencedmap/sequencedmap.h"
#include "support/yaml/node.h"

namespace openapi::openapi::core {

// The first key node of `own_root`'s own pairs whose text is `key` (aliases and merge keys
// not followed), or `fallback` when there is none, the map is absent or uninitialised, or the
// twin has no root node.
support::yaml::NodePtr MapKeyNodeOrRoot(const support::yaml::NodePtr& own_root, bool map_ready, std::string_view key,
                                        const support::yaml::NodePtr& fallback);
inline int LineOf(const support::yaml::NodePtr& node) { return node ? node->Line : -1; }

// Declares, inside a record whose embedded field `Map` is a reference to
// `sequencedmap::Map<K, V>`, the forwarded map operations (the high-level map-shaped objects
// use them too).
#define VANTOREL_MAP_FORWARDS_(K, V)                                                                               \
  using MapType = ::openapi::sequencedmap::Map<K, V>;                                                             \
  void Init() {                                                                                                   \
    if (!Map) Map = std::make_shared<MapType>();                                                                  \
    Map->Init();                                                                                                  \
  }                                                                                                               \
  bool IsInitialized() const { return Map && Map->IsInitialized(); }                                              \
  std::int64_t Len() const { return Map ? Map->Len() : 0; }                                                       \
  std::pair<V, bool> Get(const K& key) const { return Map ? Map->Get(key) : std::pair<V, bool>(V{}, false); }     \
  V GetOrZero(const K& key) const { return Map ? Map->GetOrZero(key) : V{}; }                                     \
  bool Has(const K& key) const { return Map && Map->Has(key); }                                                   \
  void Set(K key, V value) { Map->Set(std::move(key), std::move(value)); }                                        \
  void Add(K key, V value) { Map->Add(std::move(key), std::move(value)); }                                        \
  void Delete(const K& key) {                                                                                     \
    if (Map) Map->Delete(key);                                                                                    \
  }                                                                                                               \
  ::openapi::sequencedmap::ElementPtr<K, V> First() const { return Map ? Map->First() : nullptr; }                             \
  ::openapi::sequencedmap::ElementPtr<K, V> Last() const { return Map ? Map->Last() : nullptr; }                               \
  ::openapi::sequencedmap::ElementPtr<K, V> At(std::int64_t i) const { return Map ? Map->At(i) : nullptr; }                    \
  /* Iterators over a null map walk an empty one. */                                                              \
  const MapType& MapOrEmpty() const {                                                                             \
    static const MapType kEmpty;                                                                                  \
    return Map ? *Map : kEmpty;                                                                                   \
  }                                                                                                               \
  auto All() const { return MapOrEmpty().All(); }                                                                 \
  auto AllOrdered(std::int64_t order) const { return MapOrEmpty().AllOrdered(order); }                            \
  auto Keys() const { return MapOrEmpty().Keys(); }                                                               \
  auto Values() const { return MapOrEmpty().Values(); }                                                           \
  static_assert(true, "")

// Declares, inside a map-shaped twin, the forwarded map operations and the key-node lookups.
#define VANTOREL_CORE_MAP_TWIN_(K, V)                                                                              \
  VANTOREL_MAP_FORWARDS_(K, V);                                                                                    \
  support::yaml::NodePtr GetMapKeyNodeOrRoot(std::string_view key, const support::yaml::NodePtr& root) const {    \
    return ::openapi::openapi::core::MapKeyNodeOrRoot(RootNode, IsInitialized(), key, root);                      \
  }                                                                                                               \
  int GetMapKeyNodeOrRootLine(std::string_view key, const support::yaml::NodePtr& root) const {                   \
    return ::openapi::openapi::core::LineOf(GetMapKeyNodeOrRoot(key, root));                                      \
  }                                                                                                               \
  static_assert(true, "")

}  // namespace openapi::openapi::core
