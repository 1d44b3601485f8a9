// Small text helpers the sanitiser's files share (not part of the package's interface).
#pragma once

#include <string>
#include <string_view>

#include "support/text/utf8.h"

namespace generator::sanitization::detail {

// Unicode white space (the White_Space property).
inline bool IsSpace(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ': case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// `s` without leading and trailing Unicode white space.
inline std::string_view TrimSpace(std::string_view s) {
  while (!s.empty()) {
    const auto r = support::text::DecodeRune(s, 0);
    if (!r.Valid || !IsSpace(r.Rune)) break;
    s.remove_prefix(r.Size);
  }
  while (!s.empty()) {
    std::size_t start = s.size() - 1;  // back to the first byte of the last character
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const auto r = support::text::DecodeRune(s, start);
    if (!r.Valid || start + r.Size != s.size() || !IsSpace(r.Rune)) break;
    s.remove_suffix(r.Size);
  }
  return s;
}

inline std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

inline std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

inline bool EqualFold(std::string_view a, std::string_view b) { return a.size() == b.size() && AsciiLower(a) == AsciiLower(b); }

inline bool HasPrefixFold(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualFold(s.substr(0, prefix.size()), prefix);
}

}  // namespace generator::sanitization::detail
