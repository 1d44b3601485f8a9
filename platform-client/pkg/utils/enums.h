// Enumerations of the platform records: named texts restricted to fixed values, written as a
// JSON string without a check and read with the validating reader.
//
//   VANTOREL_PLATFORM_ENUM(Type, "shared.Type", "changes", "linting");
//   Type t;  t.UnmarshalJSON("\"linting\"");  // ok; "\"Linting\"" fails "invalid value for Type: Linting"
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/errors.h"
#include "support/reflect/codec.h"
#include "support/reflect/reflect.h"

namespace platform_client::utils {

// Decodes a JSON string (a decoding failure comes back unchanged) and compares it exactly with
// each value; on a match it is stored in `out`, else the error is "invalid value for <name>: <text>".
support::Error UnmarshalEnum(std::string_view json, std::span<const std::string_view> values, std::string_view name,
                             std::string& out);

}  // namespace platform_client::utils

// Defines enumeration T (described as NAME, the text after the last "." naming it in errors).
#define VANTOREL_PLATFORM_ENUM(T, NAME, ...)                                                                      \
  struct T : ::support::reflect::NamedText<T> {                                                                   \
    using NamedText::NamedText;                                                                                   \
    static constexpr std::string_view kValues[] = {__VA_ARGS__};                                                  \
    std::optional<T> ToPointer() const { return *this; }                                                          \
    ::support::Error UnmarshalJSON(std::string_view json) {                                                       \
      return ::platform_client::utils::UnmarshalEnum(json, kValues, #T, text());                                  \
    }                                                                                                             \
  };                                                                                                              \
  ::support::reflect::Capabilities<::support::reflect::JSONDecoder> VantorelCapabilities(const T*);               \
  inline const ::support::reflect::TypeInfo& VantorelTypeOf(const T*) {                                           \
    static const ::support::reflect::TypeInfo& t = ::support::reflect::detail::DescribeText<T>(NAME);             \
    return t;                                                                                                     \
  }                                                                                                               \
  inline std::string VantorelTypeName(const T* p) { return VantorelTypeOf(p).Name(); }                            \
  static_assert(true, "")
