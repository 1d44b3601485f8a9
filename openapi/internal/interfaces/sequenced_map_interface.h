// The untyped view of ordered maps, for code that does not know their key and value types.
//
// The model layer fills, copies and writes back maps of every key and value type, and the
// structural hash walks them, all as generic code over run-time type descriptions. They reach
// any ordered map (`openapi::sequencedmap::Map<K, V>`) and any record that embeds one (the
// `x-` extension map, paths, responses, path items, callbacks, security requirements) through
// `SequencedMapInterface`, which is a capability of support/reflect rather than a C++ abstract
// base: the question such code asks is "does this value offer the view?", asked of a
// `TypeInfo` or an `AnyRef` it got from a record field, and a capability answers it with no
// virtual table in the map and no knowledge of K and V at the caller:
//
//   const auto* ops = field.Ops<openapi::interfaces::SequencedMapInterface>();  // AnyRef
//   if (ops) {
//     ops->Init(field.Address());
//     if (auto err = ops->SetUntyped(field.Address(), AnyValue(std::string("a")), value)) ...
//     ops->AllUntyped(field.Address())([](const AnyValue& k, const AnyValue& v) { ...; return true; });
//   }
//
// A type offers the view when it has members of the names below with these signatures (a type
// that embeds a `Map` as a base class inherits them) and lists the capability in its
// `VantorelCapabilities`. The view is offered through a reference (the operations take the
// object's address), as a map's operations belong to the map object. An optional or shared
// reference to such a type (`std::shared_ptr<Map<K, V>>`) offers it through its element, so
// its table is found on the reference's description but is called with the element's address
// (`ref.EnsureElem().Address()` to make the map first, as the loader does before `Init`).
// `self` is always the address of an existing object: an absent map (a null reference) is
// answered by the map package's null-safe free functions, not through this table.
//
// Untyped values are `support::reflect::AnyValue`: the run-time type is the exact C++ type,
// so a key of a distinct text type (`HTTPMethod`) never matches plain text. An empty
// `AnyValue` has no type; one holding a null `std::shared_ptr` has one.
//
// Iterators take a consumer `bool(const AnyValue& ...)` that answers whether to go on; each
// call of an iterator is a new walk over the map as it is at that moment. They refer to the
// map they were made from, which must outlive them.
//
// Thread-safety: the view adds nothing to the map's own rules (one writer, no readers while
// it writes).
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace openapi::interfaces {

// A non-owning reference to a callable, valid for the duration of the call that receives it:
// walks hand the consumer through a function table without allocating.
template <class Sig>
class FunctionRef;
template <class R, class... A>
class FunctionRef<R(A...)> {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, A...>)
  FunctionRef(F&& f)  // NOLINT: made implicitly from the consumer at the call
      : obj_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* o, A... a) -> R { return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<A>(a)...); }) {}
  R operator()(A... a) const { return call_(obj_, std::forward<A>(a)...); }

 private:
  void* obj_;
  R (*call_)(void*, A...);
};

using AnyKeyConsumer = FunctionRef<bool(const support::reflect::AnyValue&)>;
using AnyPairConsumer = FunctionRef<bool(const support::reflect::AnyValue&, const support::reflect::AnyValue&)>;
using AnyRefPairConsumer = FunctionRef<bool(support::reflect::AnyRef, support::reflect::AnyRef)>;

// Iterator over untyped keys: call it with a consumer to walk once.
class AnyKeyIterator {
 public:
  using Walk = void (*)(const void* map, AnyKeyConsumer consumer);
  AnyKeyIterator() = default;
  AnyKeyIterator(const void* map, Walk walk) : map_(map), walk_(walk) {}
  template <class F>
  void operator()(F&& consumer) const {
    if (walk_) walk_(map_, AnyKeyConsumer(consumer));
  }

 private:
  const void* map_ = nullptr;
  Walk walk_ = nullptr;
};

// Iterator over pairs of untyped key and untyped value.
class AnyPairIterator {
 public:
  using Walk = void (*)(const void* map, AnyPairConsumer consumer);
  AnyPairIterator() = default;
  AnyPairIterator(const void* map, Walk walk) : map_(map), walk_(walk) {}
  template <class F>
  void operator()(F&& consumer) const {
    if (walk_) walk_(map_, AnyPairConsumer(consumer));
  }

 private:
  const void* map_ = nullptr;
  Walk walk_ = nullptr;
};

// The capability; operations in the interface's order.
struct SequencedMapInterface {
  static constexpr std::string_view Name = "SequencedMapInterface";
  using AnyValue = support::reflect::AnyValue;
  using TypeInfo = support::reflect::TypeInfo;

  struct Ops {
    AnyPairIterator (*AllUntyped)(const void* self);
    void (*DeleteAny)(void* self, const AnyValue& key);
    std::pair<AnyValue, bool> (*GetAny)(const void* self, const AnyValue& key);
    // Null when the value type is itself the untyped value.
    const TypeInfo* (*GetKeyType)(const void* self);
    const TypeInfo* (*GetValueType)(const void* self);
    void (*Init)(void* self);
    bool (*IsInitialized)(const void* self);
    AnyKeyIterator (*KeysAny)(const void* self);
    std::int64_t (*Len)(const void* self);
    void (*SetAny)(void* self, const AnyValue& key, const AnyValue& value);
    support::Error (*SetUntyped)(void* self, const AnyValue& key, const AnyValue& value);
    // The in-place view, for copying maps without an untyped copy per entry; null where the
    // type has no `WalkRefs` and `SlotUntyped` (`WalkRefs` answers false, `SlotUntyped` an
    // invalid reference, where a map cannot offer them).
    bool (*WalkRefs)(const void* self, AnyRefPairConsumer consumer) = nullptr;
    support::reflect::AnyRef (*SlotUntyped)(void* self, std::string_view key, std::size_t hint) = nullptr;
    void (*Reserve)(void* self, std::size_t n) = nullptr;  // room for n entries in all
    // Gives an entry another key in its place (false when `from` is absent or `to` taken);
    // null where the type cannot.
    bool (*RenameAny)(void* self, const AnyValue& from, const AnyValue& to) = nullptr;
  };

  template <class T>
  static constexpr bool OfferedBy = requires(T& t, const T& c, const AnyValue& a) {
    { c.AllUntyped() } -> std::same_as<AnyPairIterator>;
    t.DeleteAny(a);
    { c.GetAny(a) } -> std::same_as<std::pair<AnyValue, bool>>;
    { c.GetKeyType() } -> std::same_as<const TypeInfo*>;
    { c.GetValueType() } -> std::same_as<const TypeInfo*>;
    t.Init();
    { c.IsInitialized() } -> std::same_as<bool>;
    { c.KeysAny() } -> std::same_as<AnyKeyIterator>;
    { c.Len() } -> std::same_as<std::int64_t>;
    t.SetAny(a, a);
    { t.SetUntyped(a, a) } -> std::same_as<support::Error>;
  };

  template <class T>
  static constexpr Ops Make() {
    return {
        [](const void* s) { return static_cast<const T*>(s)->AllUntyped(); },
        [](void* s, const AnyValue& k) { static_cast<T*>(s)->DeleteAny(k); },
        [](const void* s, const AnyValue& k) { return static_cast<const T*>(s)->GetAny(k); },
        [](const void* s) { return static_cast<const T*>(s)->GetKeyType(); },
        [](const void* s) { return static_cast<const T*>(s)->GetValueType(); },
        [](void* s) { static_cast<T*>(s)->Init(); },
        [](const void* s) { return static_cast<const T*>(s)->IsInitialized(); },
        [](const void* s) { return static_cast<const T*>(s)->KeysAny(); },
        [](const void* s) { return static_cast<const T*>(s)->Len(); },
        [](void* s, const AnyValue& k, const AnyValue& v) { static_cast<T*>(s)->SetAny(k, v); },
        [](void* s, const AnyValue& k, const AnyValue& v) { return static_cast<T*>(s)->SetUntyped(k, v); },
        WalkRefsOf<T>(),
        SlotOf<T>(),
        ReserveOf<T>(),
        RenameOf<T>(),
    };
  }

 private:
  template <class T>
  static constexpr auto WalkRefsOf() -> bool (*)(const void*, AnyRefPairConsumer) {
    if constexpr (requires(const T& c, AnyRefPairConsumer f) { { c.WalkRefs(f) } -> std::same_as<bool>; }) {
      return [](const void* s, AnyRefPairConsumer f) { return static_cast<const T*>(s)->WalkRefs(f); };
    } else {
      return nullptr;
    }
  }
  template <class T>
  static constexpr auto ReserveOf() -> void (*)(void*, std::size_t) {
    if constexpr (requires(T& t, std::size_t n) { t.Reserve(n); }) {
      return [](void* s, std::size_t n) { static_cast<T*>(s)->Reserve(n); };
    } else {
      return nullptr;
    }
  }
  template <class T>
  static constexpr auto RenameOf() -> bool (*)(void*, const AnyValue&, const AnyValue&) {
    if constexpr (requires(T& t, const AnyValue& a) { { t.RenameAny(a, a) } -> std::same_as<bool>; }) {
      return [](void* s, const AnyValue& from, const AnyValue& to) { return static_cast<T*>(s)->RenameAny(from, to); };
    } else {
      return nullptr;
    }
  }
  template <class T>
  static constexpr auto SlotOf() -> support::reflect::AnyRef (*)(void*, std::string_view, std::size_t) {
    if constexpr (requires(T& t, std::string_view k, std::size_t h) { { t.SlotUntyped(k, h) } -> std::same_as<support::reflect::AnyRef>; }) {
      return [](void* s, std::string_view k, std::size_t h) { return static_cast<T*>(s)->SlotUntyped(k, h); };
    } else {
      return nullptr;
    }
  }
};

}  // namespace openapi::interfaces
