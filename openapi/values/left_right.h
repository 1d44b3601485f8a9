// The left/right test of either-values, as generic code recognises it.
//
// A record that holds one of two shapes answers `IsLeft` and `IsRight`; generic walks (the
// structural hash) treat a record embedding such a value as the value's own sides. It is a
// support/reflect capability, offered by the high-level `EitherValue` (either_value.h) and by
// every record deriving from it:
//
//   if (const auto* ops = type.Ops<openapi::values::LeftRightTester>(true)) ops->IsLeft(address);
//
// Thread-safety: the test only reads.
#pragma once

#include <concepts>
#include <string_view>

namespace openapi::values {

struct LeftRightTester {
  static constexpr std::string_view Name = "LeftRightTester";
  struct Ops {
    bool (*IsLeft)(const void* self);
    bool (*IsRight)(const void* self);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(const T& t) {
    { t.IsLeft() } -> std::same_as<bool>;
    { t.IsRight() } -> std::same_as<bool>;
  };
  template <class T>
  static constexpr bool OfferedByValue = OfferedBy<T>;
  template <class T>
  static constexpr Ops Make() {
    return {[](const void* s) { return static_cast<const T*>(s)->IsLeft(); },
            [](const void* s) { return static_cast<const T*>(s)->IsRight(); }};
  }
};

}  // namespace openapi::values
