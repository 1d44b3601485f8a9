// The generator's error constants and the payloads callers look for along an error's chain.
//
// A constant prints its text; wrapped, "text -- cause"; `support::Is` matches it by text, so
// a caller can test for "dependency not found" however the error travelled:
//
//   if (support::Is(err, generator::errors::ErrDependencyNotFound)) { ... warn and skip ... }
#pragma once

#include <string>

#include "support/errors.h"

namespace generator::errors {

inline constexpr support::ConstantError ErrDependencyNotFound{"dependency not found"};
inline constexpr support::ConstantError ErrDependencyVersionNotMet{"dependency version not met"};
inline constexpr support::ConstantError ErrUnsupportedFeature{"unsupported feature"};

// A feature of the document that the target cannot generate; a validation-only run drops
// these warnings.
struct UnsupportedError {
  std::string Msg;
  std::string Message() const { return Msg; }
};

}  // namespace generator::errors
