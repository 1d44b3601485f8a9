// The errors of the YAML layer that end a whole reading (the alias budget spent, nesting past
// the limit), as opposed to a value that does not fit. Code that tries several readings of one
// node (either-values, one-of models) passes such an error on once, as it is, instead of
// wrapping it in every reading's failure.
#pragma once

#include <string>
#include <utility>

#include "support/errors.h"

namespace support::yaml {

struct HardError {
  std::string Text;
  std::string Message() const { return Text; }
};

inline Error NewHardError(std::string text) { return Typed(HardError{std::move(text)}); }
inline bool IsHardError(const Error& err) { return As<HardError>(err) != nullptr; }

}  // namespace support::yaml
