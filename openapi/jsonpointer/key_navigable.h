// Navigation by key: the step by which JSON-pointer resolution enters a value by one token.
//
// A value that can be addressed by key (an ordered map, a record that embeds one, the `x-`
// extension map) offers `KeyNavigable`: `NavigateWithKey(key)` gives the value stored under
// the key as an untyped value, or an error saying why there is none. The resolution has
// already undone the token's escapes ("~1" to "/", then "~0" to "~") and wraps an error from
// the step in its own not-found error.
//
// Like the untyped map view (openapi/internal/interfaces), this is a support/reflect
// capability, so generic code asks a run-time type description whether a value offers it:
//
//   if (const auto* ops = ref.Ops<openapi::jsonpointer::KeyNavigable>()) {
//     support::Result<support::reflect::AnyValue> next = ops->NavigateWithKey(ref.Address(), "pets");
//   }
//
// It is offered through a reference (the operation takes the object's address); `self` is
// the address of an existing object.
//
// Thread-safety: the step only reads; it follows the rules of the value it reads.
#pragma once

#include <concepts>
#include <string_view>

#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace openapi::jsonpointer {

struct KeyNavigable {
  static constexpr std::string_view Name = "KeyNavigable";
  struct Ops {
    support::Result<support::reflect::AnyValue> (*NavigateWithKey)(const void* self, std::string_view key);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(const T& t, std::string_view key) {
    { t.NavigateWithKey(key) } -> std::same_as<support::Result<support::reflect::AnyValue>>;
  };
  template <class T>
  static constexpr Ops Make() {
    return {[](const void* s, std::string_view key) { return static_cast<const T*>(s)->NavigateWithKey(key); }};
  }
};

}  // namespace openapi::jsonpointer
