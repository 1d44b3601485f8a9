// Printf-style formatting with the verbs and flags the system's messages are written in.
//
// Messages across vantorel are written with the verbs %v %s %q %d %x %X %o %b %c %t %T %e %f
// %g %p %w and %%, with flags "+-# 0", widths and precisions, and behave like the well-known
// Go-style formatting: %v prints any value in its natural form, %q double-quotes a text with
// escapes (and single-quotes a character), %T prints the value's type name, a verb that does
// not fit its argument prints "%!d(string=abc)", a missing argument "%!d(MISSING)" and unused
// arguments "%!(EXTRA int=1)". Lists print as "[a b c]", applying the verb to each element.
//
//   std::string s = support::Sprintf("%-8s|%5.2f|%q", "name", 3.14159, "a\tb");
//   // "name    | 3.14|\"a\\tb\""
//
// Values are turned into `FormatArg`s by `MakeFormatArg`; a type takes part by having a
// `String()` member, an ADL-found `ToString(const T&)`, or by being an error.
// %T uses `TypeNameOf<T>::Get()`, which later layers specialise for their own types.
// Two hooks found by argument-dependent lookup let a type take part without specialising:
// `std::string VantorelTypeName(const T*)` names it for %T, and `FormatArg VantorelFormatArg(const T&)`
// captures a value whole; support/reflect declares both for every described type.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace support {

class Error;

// Demangled C++ name of a type, used when no better name is declared.
std::string DemangledName(const std::type_info& info);

// Name printed by %T. Specialise for a type to give it a name of the system's own.
template <class T>
struct TypeNameOf {
  static std::string Get() {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, bool>) return "bool";
    else if constexpr (std::is_same_v<U, char>) return "int32";
    else if constexpr (std::is_same_v<U, std::int8_t>) return "int8";
    else if constexpr (std::is_same_v<U, std::int16_t>) return "int16";
    else if constexpr (std::is_same_v<U, int>) return "int";
    else if constexpr (std::is_same_v<U, long> || std::is_same_v<U, long long>) return "int64";
    else if constexpr (std::is_same_v<U, std::uint8_t>) return "uint8";
    else if constexpr (std::is_same_v<U, std::uint16_t>) return "uint16";
    else if constexpr (std::is_same_v<U, unsigned>) return "uint";
    else if constexpr (std::is_same_v<U, unsigned long> || std::is_same_v<U, unsigned long long>) return "uint64";
    else if constexpr (std::is_same_v<U, float>) return "float32";
    else if constexpr (std::is_same_v<U, double>) return "float64";
    else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view> ||
                       std::is_same_v<U, const char*> || std::is_same_v<U, char*> ||
                       (std::is_array_v<U> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<U>>, char>))
      return "string";
    else if constexpr (requires(const U* p) { { VantorelTypeName(p) } -> std::convertible_to<std::string>; })
      return VantorelTypeName(static_cast<const U*>(nullptr));  // a declared name (support/reflect)
    else return DemangledName(typeid(U));
  }
};

// One argument of a formatting call, with its value captured in one of a few shapes.
struct FormatArg {
  enum class Kind { Nil, Bool, Int, Uint, Float, String, Error, Pointer, List };
  Kind kind = Kind::Nil;
  bool is_char = false;  // an Int that stands for a character (C++ char)
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double f = 0;
  std::string s;                        // String; for Error, its message
  std::shared_ptr<const Error> error;   // Error (may be a "no error" value)
  const void* pointer = nullptr;        // Pointer
  std::vector<FormatArg> items;         // List
  std::string type_name;                // for %T and for mismatch reports
};

namespace format_detail {
template <class T>
concept HasStringMember = requires(const T& v) {
  { v.String() } -> std::convertible_to<std::string>;
};
template <class T>
concept HasToString = requires(const T& v) {
  { ToString(v) } -> std::convertible_to<std::string>;
};
template <class T>
concept StringLike = std::is_convertible_v<const T&, std::string_view> && !std::is_same_v<T, std::nullptr_t>;
FormatArg ErrorArg(const Error& e);
}  // namespace format_detail

template <class T>
FormatArg MakeFormatArg(const T& v) {
  using U = std::remove_cvref_t<T>;
  FormatArg a;
  if constexpr (std::is_same_v<U, FormatArg>) {
    return v;
  } else if constexpr (std::is_same_v<U, std::nullptr_t>) {
    a.kind = FormatArg::Kind::Nil;
    a.type_name = "<nil>";
    return a;
  } else if constexpr (std::is_base_of_v<Error, U>) {
    return format_detail::ErrorArg(v);
  } else if constexpr (requires(const U& x) { { VantorelFormatArg(x) } -> std::same_as<FormatArg>; }) {
    // Described types (support/reflect) and value handles format through their description.
    return VantorelFormatArg(v);
  } else {
    a.type_name = TypeNameOf<U>::Get();
    if constexpr (std::is_same_v<U, bool>) {
      a.kind = FormatArg::Kind::Bool;
      a.i = v ? 1 : 0;
    } else if constexpr (std::is_same_v<U, char>) {
      a.kind = FormatArg::Kind::Int;
      a.is_char = true;
      a.i = static_cast<unsigned char>(v);
    } else if constexpr (std::is_enum_v<U> && format_detail::HasToString<U>) {
      a.kind = FormatArg::Kind::String;
      a.s = ToString(v);
    } else if constexpr (std::is_enum_v<U>) {
      a.kind = FormatArg::Kind::Int;
      a.i = static_cast<std::int64_t>(v);
    } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
      a.kind = FormatArg::Kind::Int;
      a.i = v;
    } else if constexpr (std::is_integral_v<U>) {
      a.kind = FormatArg::Kind::Uint;
      a.u = v;
    } else if constexpr (std::is_floating_point_v<U>) {
      a.kind = FormatArg::Kind::Float;
      a.f = static_cast<double>(v);
    } else if constexpr (format_detail::StringLike<U>) {
      a.kind = FormatArg::Kind::String;
      if constexpr (std::is_pointer_v<U>) {
        if (v == nullptr) {
          a.kind = FormatArg::Kind::Nil;
          return a;
        }
      }
      a.s = std::string(std::string_view(v));
    } else if constexpr (format_detail::HasStringMember<U>) {
      a.kind = FormatArg::Kind::String;
      a.s = v.String();
    } else if constexpr (format_detail::HasToString<U>) {
      a.kind = FormatArg::Kind::String;
      a.s = ToString(v);
    } else if constexpr (std::is_pointer_v<U>) {
      a.kind = v == nullptr ? FormatArg::Kind::Nil : FormatArg::Kind::Pointer;
      a.pointer = static_cast<const void*>(v);
    } else if constexpr (requires { typename U::value_type; v.has_value(); *v; }) {
      // optional-like: the value when present, <nil> otherwise
      if (!v.has_value()) {
        a.kind = FormatArg::Kind::Nil;
        return a;
      }
      FormatArg inner = MakeFormatArg(*v);
      inner.type_name = "*" + inner.type_name;
      return inner;
    } else if constexpr (std::ranges::range<U>) {
      a.kind = FormatArg::Kind::List;
      for (const auto& e : v) a.items.push_back(MakeFormatArg(e));
      using E = std::remove_cvref_t<std::ranges::range_value_t<U>>;
      a.type_name = "[]" + TypeNameOf<E>::Get();
    } else {
      static_assert(sizeof(U) == 0, "type cannot be formatted: give it String() or ToString()");
    }
    return a;
  }
}

// Formats with pre-built arguments. The workhorse behind Sprintf and Errorf.
std::string FormatArgs(std::string_view format, std::span<const FormatArg> args);

template <class... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return FormatArgs(format, {});
  } else {
    const FormatArg list[] = {MakeFormatArg(args)...};
    return FormatArgs(format, list);
  }
}

// Double-quoted text with escapes for control, non-printable and invalid bytes (the %q form).
std::string Quote(std::string_view s);

}  // namespace support
