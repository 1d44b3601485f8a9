// Small helpers shared by the naming pass's sources (not part of the package's interface).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"

namespace generator::naming::internal {

inline std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

inline std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

// Stops the run: the generator's run wrapper turns the thrown error into the run's error.
[[noreturn]] inline void Stop(support::Error err) { throw err; }

}  // namespace generator::naming::internal
