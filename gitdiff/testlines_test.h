// Test helper shared by the gitdiff tests: a text built from lines, each ended by "\n".
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace gitdiff_test {

inline std::string Join(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view l : lines) {
    out.append(l);
    out += '\n';
  }
  return out;
}

}  // namespace gitdiff_test
