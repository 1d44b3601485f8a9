// The type factory and the field cache.
//
// The engine makes new values of types it knows only by description: the element of an empty
// optional property, a list element, an ordered-map value, a high-level model to fill.
// `CreateInstance` makes one, with the constructor registered for the type when there is one
// (`RegisterType`), else as the description's zero value. The field cache holds, per record
// type, the table of its keyed properties (`CachedFieldMaps`): document key to field, which
// keys are required, where the extensions field is. Registering a record builds its table; a
// record never registered gets its table on first demand.
//
// The layer's own types (the scalars and their lists, the basic property nodes, the YAML node
// and the three basic ordered maps) are registered before any registry read, by the first call
// of any operation here, so the registrations survive static linking; model packages register
// theirs at start-up:
//
//   marshaller::RegisterType<core::Info>();      // a zero value, and the field table
//   auto v = marshaller::CreateInstance(support::reflect::TypeOf<core::Info>());  // an owned Info
//
// Thread-safety: registrations happen at start-up; lookups and table builds from any number
// of threads at once (two threads building one table store equal tables).
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <unordered_map>

#include "support/reflect/reflect.h"

namespace openapi::marshaller {

struct CachedFieldInfo {
  std::string Name;  // the declared field name
  int Index = 0;     // position among all fields, the embedded CoreModel included
  bool Required = false;
  std::string Tag;  // the document key
  bool IsExported = true;
  bool IsExtensions = false;
};

struct CachedFieldMaps {
  std::unordered_map<std::string, CachedFieldInfo> Fields;  // every keyed field
  int ExtensionIndex = -1;
  bool HasExtensions = false;
  std::unordered_map<std::string, int> FieldIndexes;  // keyed fields but the extensions field
  std::unordered_map<std::string, bool> RequiredFields;
};

// Registers T with a constructor making its zero value (for a list, a present empty list),
// and builds T's field table when T is a record. Replaces an earlier registration.
void RegisterType(const support::reflect::TypeInfo& type, support::reflect::Factory factory = nullptr);
namespace detail {
// Registers a constructor that makes what the type's description makes (its value-initialised
// value), so that `EmplaceInstance` may build the value in place instead.
void RegisterDefaultType(const support::reflect::TypeInfo& type, support::reflect::Factory factory);
// How many types are registered with a constructor of their own (usually none).
extern std::atomic<std::size_t> own_factory_types;
bool HasOwnFactoryRegistered(const support::reflect::TypeInfo& type);
// Whether `type` was registered with a constructor of its own (one that may make something
// other than the value-initialised value). Asked on every creation: answered inline while no
// type has one.
inline bool HasOwnFactory(const support::reflect::TypeInfo& type) {
  return own_factory_types.load(std::memory_order_acquire) != 0 && HasOwnFactoryRegistered(type);
}
}  // namespace detail
template <class T>
void RegisterType() {
  // Made in place: a wide record is neither zeroed twice nor moved.
  detail::RegisterDefaultType(support::reflect::TypeOf<T>(), [] {
    return support::reflect::AnyValue(support::reflect::TypeOf<T>(), support::reflect::detail::Make<T>());
  });
}

// A new value of `type` (an optional type is reduced to its element type first).
support::reflect::AnyValue CreateInstance(const support::reflect::TypeInfo& type);

// Fills the reference `slot` (an optional type) with a new value of its element type, as
// `SetElem(CreateInstance(element))` would, and gives the element; an invalid reference when
// the slot cannot own a value. An element whose constructor is the default one (registered by
// `RegisterType<T>()`, or never registered) is made in place: a shared reference then takes one
// allocation for the value and its count instead of two.
support::reflect::AnyRef EmplaceInstance(support::reflect::AnyRef slot);

// The field table of a record type (built and stored on a miss). Shared and never changed.
const CachedFieldMaps& GetFieldMapCached(const support::reflect::TypeInfo& type);
// Builds and stores the table of a record type; does nothing for other kinds.
void BuildFieldCacheForType(const support::reflect::TypeInfo& type);

// Registers the layer's own types (idempotent; every operation above calls it first).
void RegisterBuiltinTypes();

}  // namespace openapi::marshaller
