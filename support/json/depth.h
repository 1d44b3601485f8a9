// How deeply a JSON text nests, read without parsing it.
//
// Recursive readers and writers (nlohmann's among them) use one stack frame per level, so a
// text from outside is measured before one of them meets it:
//
//   if (support::json::NestingDepth(body, 1000) > 1000) refuse();
//
// Brackets inside strings do not count; the text need not be valid JSON.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace support::json {

// The deepest nesting of arrays and objects in `text`, counted only up to one past `limit`, so
// that a hostile text costs no more than the scan up to that point.
inline int NestingDepth(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace support::json
