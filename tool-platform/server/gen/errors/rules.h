// Declarative checks of decoded response bodies, run by one interpreter.
//
// Each body record has one list of checks in the order its findings must come: required keys
// ("%q is missing from body"), then value checks on present keys (the slug pattern and its
// length, an enumeration, the date-time format, each under "body.<key>"), then nested records
// and the non-null entries of lists, whose findings follow with the same contexts (no list key,
// no index). `Validate` runs every check, never stopping early, and merges the findings in
// order into one `ToolPlatformError`.
//
//   constexpr Check kPackage[] = {Required("id"), Required("name"), Required("version")};
//   constexpr Rules kPackageRules{kPackage};
//   support::Error err = Validate(body, kPackageRules);   // empty when valid
//
// Keys are the records' JSON keys (their `json` annotations). A key is present when its field
// is a set optional (absent and null read alike) or a plain value.
//
// Thread-safety: the tables are constants; `Validate` only reads the body.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace tool_platform::server::gen::errors {

// The slug rule of the shared `Slug` type: the pattern first, then at most 40 code points.
inline constexpr std::string_view kSlugPattern = "^[a-z0-9_-]{1,128}$";
inline constexpr std::int64_t kSlugMaxLength = 40;

enum class CheckKind : std::uint8_t { Required, Slug, Enum, DateTime, Nested, Each };

struct Rules;

struct Check {
  CheckKind kind;
  std::string_view key;
  const Rules* nested = nullptr;
  std::span<const std::string_view> allowed = {};
};

struct Rules {
  std::span<const Check> checks;
};

constexpr Check Required(std::string_view key) { return {CheckKind::Required, key}; }
constexpr Check SlugOf(std::string_view key) { return {CheckKind::Slug, key}; }
constexpr Check OneOf(std::string_view key, std::span<const std::string_view> allowed) {
  return {CheckKind::Enum, key, nullptr, allowed};
}
constexpr Check DateTimeOf(std::string_view key) { return {CheckKind::DateTime, key}; }
constexpr Check NestedIn(std::string_view key, const Rules& rules) { return {CheckKind::Nested, key, &rules}; }
constexpr Check EachIn(std::string_view key, const Rules& rules) { return {CheckKind::Each, key, &rules}; }

support::Error Validate(support::reflect::AnyRef body, const Rules& rules);
template <class T>
support::Error Validate(const T& body, const Rules& rules) {
  return Validate(support::reflect::AnyRef::Of(body), rules);
}

// The error body's rules: the six keys in order.
extern const Rules kErrorBodyRules;

}  // namespace tool_platform::server::gen::errors
