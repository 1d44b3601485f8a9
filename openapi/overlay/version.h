// Three-part version numbers, as the overlay format needs them.
//
// The least the overlay package needs of the foundation's `Version` until that lives in its own
// package: `ParseVersion("1.1.0")` gives {1, 1, 0}; two-part versions, suffixes and negative
// parts are refused; leading zeros and a leading "+" are accepted (01.1.0 reads as 1.1.0).
//
// Thread-safety: plain values and pure functions.
#pragma once

#include <compare>
#include <string_view>

#include "support/errors.h"

namespace openapi::overlay {

struct Version {
  long long Major = 0;
  long long Minor = 0;
  long long Patch = 0;
  auto operator<=>(const Version&) const = default;
};

// Errors: "invalid version %s", "invalid major version %s: %w",
// "invalid major version %s: cannot be negative" (likewise minor and patch).
support::Result<Version> ParseVersion(std::string_view text);

}  // namespace openapi::overlay
