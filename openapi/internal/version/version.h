// Three-part version numbers: the `openapi` field of documents and the versions of the other
// document kinds (overlays, workflows).
//
// `Parse` reads exactly three dot-separated decimal parts; each may carry a leading "+" and
// leading zeros, none may be negative, empty or carry a suffix:
//
//   auto v = version::Parse("3.1.0");            // {3, 1, 0}
//   version::Parse("03.01.00")->String();         // "3.1.0"
//   version::Parse("3.1").error().Message();      // "invalid version 3.1"
//   version::IsGreaterOrEqual("3.2.0", "3.1.9");  // true
//
// Errors: "invalid version %s" (not three parts), "invalid major version %s: %w" (the part does
// not convert; the cause names the part and the reason), "invalid major version %s: cannot be
// negative"; likewise minor and patch, checked in that order.
//
// Thread-safety: plain values and pure functions.
#pragma once

#include <compare>
#include <span>
#include <string>
#include <string_view>

#include "support/errors.h"

namespace openapi::version {

struct Version {
  long long Major = 0;
  long long Minor = 0;
  long long Patch = 0;

  // "%d.%d.%d".
  std::string String() const;
  bool Equal(const Version& other) const { return *this == other; }
  bool GreaterThan(const Version& other) const { return *this > other; }
  bool LessThan(const Version& other) const { return *this < other; }
  // True when one of the listed versions equals this one; absent entries are skipped.
  bool IsOneOf(std::span<const Version* const> versions) const;

  auto operator<=>(const Version&) const = default;
};

support::Result<Version> Parse(std::string_view text);

// Whether version `a` is at least version `b`; "invalid version %s: %w" naming the text that
// did not parse (a first).
support::Result<bool> IsGreaterOrEqual(std::string_view a, std::string_view b);

}  // namespace openapi::version
