// Test helper: a rendered block without the blanks that fill its lines to the block's width.
#pragma once

#include <string>

namespace cli::interactivity::testing {

inline std::string TrimLines(const std::string& s) {
  std::string out, line;
  for (char c : s + "\n") {
    if (c != '\n') {
      line += c;
      continue;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
    line.clear();
  }
  out.pop_back();
  return out;
}

}  // namespace cli::interactivity::testing
