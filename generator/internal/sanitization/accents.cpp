// The accent-folding table: every character other than an ASCII letter whose canonical
// decomposition (NFD) begins with an ASCII letter, mapped to that letter. Those characters all
// lie in the 31 ranges below (490 of them); the table is built from the ranges with the Unicode
// library's canonical decomposition, once, on first use. Letters without a canonical
// decomposition (ß, æ, ø, đ, ł, œ, þ ...) do not fold.
#include <utf8proc.h>

#include <array>
#include <cstddef>

#include "generator/internal/sanitization/sanitization.h"

namespace generator::sanitization {
namespace {

struct Range {
  char32_t first;
  char32_t last;
};

constexpr std::array<Range, 31> kRanges = {{
    {0x00C0, 0x00C5}, {0x00C7, 0x00CF}, {0x00D1, 0x00D6}, {0x00D9, 0x00DD}, {0x00E0, 0x00E5}, {0x00E7, 0x00EF},
    {0x00F1, 0x00F6}, {0x00F9, 0x00FD}, {0x00FF, 0x010F}, {0x0112, 0x0125}, {0x0128, 0x0130}, {0x0134, 0x0137},
    {0x0139, 0x013E}, {0x0143, 0x0148}, {0x014C, 0x0151}, {0x0154, 0x0165}, {0x0168, 0x017E}, {0x01A0, 0x01A1},
    {0x01AF, 0x01B0}, {0x01CD, 0x01DC}, {0x01DE, 0x01E1}, {0x01E6, 0x01ED}, {0x01F0, 0x01F0}, {0x01F4, 0x01F5},
    {0x01F8, 0x01FB}, {0x0200, 0x021B}, {0x021E, 0x021F}, {0x0226, 0x0233}, {0x1E00, 0x1E99}, {0x1EA0, 0x1EF9},
    {0x212A, 0x212B},
}};

// Dense over U+0000..U+212B, the last member: one lookup per character.
constexpr char32_t kEnd = 0x212C;

struct Table {
  std::array<char, kEnd> folded{};
  std::size_t size = 0;
};

char FirstLetterOfNFD(char32_t c) {
  utf8proc_int32_t out[8];
  int boundclass = 0;
  const utf8proc_ssize_t n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), out, 8,
                                                     static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE), &boundclass);
  if (n < 1 || n > 8) return 0;
  const utf8proc_int32_t first = out[0];
  if ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')) return static_cast<char>(first);
  return 0;
}

const Table& Accents() {
  static const Table table = [] {
    Table t;
    for (const Range& r : kRanges) {
      for (char32_t c = r.first; c <= r.last; ++c) {
        if (const char letter = FirstLetterOfNFD(c)) {
          t.folded[c] = letter;
          ++t.size;
        }
      }
    }
    return t;
  }();
  return table;
}

}  // namespace

char FoldAccent(char32_t c) { return c < kEnd ? Accents().folded[c] : 0; }

std::size_t AccentTableSize() { return Accents().size; }

}  // namespace generator::sanitization
