// Navigation by position: the step by which JSON-pointer resolution enters a value by an index
// token, for values that are addressed by position without being lists.
//
// A value offers `IndexNavigable` with `NavigateWithIndex(index)`: the value at that position
// as an untyped value, or an error saying why there is none. A value that declines to navigate
// answers with an error that is (or wraps) `ErrSkipInterface` (jsonpointer.h), and resolution
// then reports that the value cannot be navigated by index.
//
// Like `KeyNavigable`, it is a support/reflect capability offered through a reference:
//
//   if (const auto* ops = ref.Ops<openapi::jsonpointer::IndexNavigable>()) {
//     auto next = ops->NavigateWithIndex(ref.Address(), 3);
//   }
//
// Thread-safety: the step only reads; it follows the rules of the value it reads.
#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>

#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace openapi::jsonpointer {

struct IndexNavigable {
  static constexpr std::string_view Name = "IndexNavigable";
  struct Ops {
    support::Result<support::reflect::AnyValue> (*NavigateWithIndex)(const void* self, std::int64_t index);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(const T& t, std::int64_t index) {
    { t.NavigateWithIndex(index) } -> std::same_as<support::Result<support::reflect::AnyValue>>;
  };
  template <class T>
  static constexpr Ops Make() {
    return {[](const void* s, std::int64_t i) { return static_cast<const T*>(s)->NavigateWithIndex(i); }};
  }
};

}  // namespace openapi::jsonpointer
