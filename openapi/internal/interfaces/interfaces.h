// Interfaces that generic code recognises on values by their run-time type.
//
// Hashing and JSON pointer navigation walk values they know only through their type
// description (`support::reflect::TypeInfo`) and treat a value differently when its type offers
// one of a few operation sets. Those operation sets are reflection capabilities; a type takes
// part by listing them (`using VantorelCapabilities = support::reflect::Capabilities<...>`),
// and `ImplementsInterface<C>` asks a description whether its values offer C:
//
//   if (interfaces::ImplementsInterface<interfaces::NavigableNoder>(type)) {
//     auto next = type.Ops<interfaces::NavigableNoder>()->GetNavigableNode(ptr);
//   }
//
// As for any capability, an optional type (a reference such as `std::shared_ptr<T>`) offers
// what its element offers through a reference, while a type held by value offers only what the
// capability says values offer.
//
// Declared here: the model layer's getters that navigation asks for, `NavigableNoder` (a
// property wrapper or a value with one inner value to go on with) and `ModelAccessor` (a
// high-level model's core, untyped). The ordered map's untyped view and the either-value and
// navigation interfaces are declared beside the types that define them.
//
// Thread-safety: descriptions are immutable; the operations have the thread-safety of the
// values they are called on.
#pragma once

#include <string_view>

#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace openapi::interfaces {

// Whether values of `type` offer the operation set C.
template <class C>
bool ImplementsInterface(const support::reflect::TypeInfo& type) {
  return type.Offers<C>();
}

// `GetNavigableNode` → (value, error): the inner value navigation goes on with, as a reference
// into the object.
struct NavigableNoder {
  static constexpr std::string_view Name = "NavigableNoder";
  struct Ops {
    support::Result<support::reflect::AnyRef> (*GetNavigableNode)(void* self);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(T& t) {
    { t.GetNavigableNode() } -> std::convertible_to<support::Result<support::reflect::AnyRef>>;
  };
  template <class T>
  static constexpr bool OfferedByValue = OfferedBy<T>;
  template <class T>
  static constexpr Ops Make() {
    return {[](void* s) -> support::Result<support::reflect::AnyRef> { return static_cast<T*>(s)->GetNavigableNode(); }};
  }
};

// `GetCoreAny` → the core model (an invalid reference when there is none); `SetCoreAny` copies
// a core of the model's own core type into it (a core of another type changes nothing).
struct ModelAccessor {
  static constexpr std::string_view Name = "ModelAccessor";
  struct Ops {
    support::reflect::AnyRef (*GetCoreAny)(void* self);
    void (*SetCoreAny)(void* self, support::reflect::AnyRef core);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(T& t, support::reflect::AnyRef core) {
    { t.GetCoreAny() } -> std::convertible_to<support::reflect::AnyRef>;
    t.SetCoreAny(core);
  };
  template <class T>
  static constexpr bool OfferedByValue = OfferedBy<T>;
  template <class T>
  static constexpr Ops Make() {
    return {[](void* s) -> support::reflect::AnyRef { return static_cast<T*>(s)->GetCoreAny(); },
            [](void* s, support::reflect::AnyRef core) { static_cast<T*>(s)->SetCoreAny(core); }};
  }
};

}  // namespace openapi::interfaces
