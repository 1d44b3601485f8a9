/*
 * Walks the name once from left to right, copying the bytes it keeps and writing the replacement
 * for each character it finds in its two tables, so neighbouring matches give repeated
 * replacements.
 */
#include "generator/internal/types/sanitize.h"

#include <array>

namespace generator::types {

std::string SanitizeFile(std::string_view name, std::string_view replacement) {
  // Multi-byte characters first (’ and £ in UTF-8), then the single bytes.
  static constexpr std::array<std::string_view, 2> kWide{"\xe2\x80\x99", "\xc2\xa3"};
  static constexpr std::string_view kBytes = "^(|):.,@/\\$+-<>=[]#&%{}'\"*?;~!`_ ";
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    bool replaced = false;
    for (std::string_view w : kWide) {
      if (name.substr(i, w.size()) == w) {
        out += replacement;
        // Stepping over the whole sequence makes the three-byte ’ yield one replacement instead of
        // three.
        i += w.size();
        replaced = true;
        break;
      }
    }
    if (replaced) continue;
    if (kBytes.find(name[i]) != std::string_view::npos) {
      out += replacement;
    } else {
      out += name[i];
    }
    ++i;
  }
  return out;
}

}  // namespace generator::types
