/*
 * Trims, splits, joins, compares and replaces text held in string views. Work is done on bytes
 * where that gives the right answer, and on units from DecodeRune for a non-ASCII cutset or an
 * empty separator or search text; an invalid byte is a unit of its own. Those loops advance by the
 * decoded size, so they need it to be at least 1. Trimming returns views into the argument, which
 * must outlive them, while splitting, joining and replacing return strings of their own. Case
 * folding covers ASCII letters only.
 */
#include "support/text/strings.h"

#include <cstdint>

#include "support/text/utf8.h"

namespace support::text {
namespace {

constexpr char LowerASCII(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsASCII(std::string_view s) noexcept {
  for (char c : s) {
    // Without the cast, a signed char would be negative for these bytes and the test would never
    // be true.
    if (static_cast<std::uint8_t>(c) >= 0x80) return false;
  }
  return true;
}

// True when the code point (or, for an invalid byte, that byte) starting at `pos` of `s`,
// `size` bytes long, is one of the cutset's.
bool InCutset(std::string_view cutset, std::string_view s, std::size_t pos, std::size_t size) noexcept {
  std::string_view unit = s.substr(pos, size);
  for (std::size_t i = 0; i < cutset.size();) {
    std::size_t n = DecodeRune(cutset, i).Size;
    // Compares whole units, because different characters can share bytes: "é" (C3 A9) must not
    // match "è" (C3 A8) on C3.
    if (cutset.substr(i, n) == unit) return true;
    i += n;
  }
  return false;
}

// The size of the unit that ends just before byte `end`: the valid sequence ending there, or
// else the single last byte (an invalid byte is a unit of its own).
std::size_t LastUnitSize(std::string_view s, std::size_t end) noexcept {
  // A UTF-8 sequence has at most four bytes, so the search goes no further back. `end` must be at
  // least 1, or `end - 1` would wrap.
  std::size_t lowest = end >= 4 ? end - 4 : 0;
  for (std::size_t start = end - 1;; --start) {
    auto c = static_cast<std::uint8_t>(s[start]);
    if ((c & 0xC0) != 0x80) {  // a possible lead byte
      DecodedRune d = DecodeRune(s, start);
      // For E2 82 AC the search steps back to E2 and returns 3. For "a" followed by a stray 80 it
      // finds "a", whose sequence ends one byte too early, so the stray byte counts alone.
      return d.Valid && start + d.Size == end ? d.Size : 1;
    }
    if (start == lowest) return 1;
  }
}

void SplitEachRune(std::string_view s, int n, std::vector<std::string>& out) {
  for (std::size_t i = 0; i < s.size();) {
    // Counts the parts already in `out`, which must start empty. With n = 2, "abc" gives "a" and
    // then the rest, "bc".
    if (n > 0 && out.size() + 1 == static_cast<std::size_t>(n)) {
      out.emplace_back(s.substr(i));
      return;
    }
    std::size_t size = DecodeRune(s, i).Size;
    out.emplace_back(s.substr(i, size));
    i += size;
  }
}

template <class T>
std::string JoinOf(std::span<const T> parts, std::string_view sep) {
  // Needed before the sum below, where parts.size() - 1 would wrap for an empty list.
  if (parts.empty()) return {};
  std::size_t total = sep.size() * (parts.size() - 1);
  for (const auto& p : parts) total += p.size();
  std::string out;
  out.reserve(total);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string_view TrimSpace(std::string_view s) noexcept {
  std::size_t b = s.find_first_not_of(kASCIISpace);
  // Returns an empty view at the end of `s`, so it still points into the caller's text.
  if (b == std::string_view::npos) return s.substr(s.size());
  std::size_t e = s.find_last_not_of(kASCIISpace);
  return s.substr(b, e - b + 1);
}

std::string_view TrimLeft(std::string_view s, std::string_view cutset) noexcept {
  if (cutset.empty() || s.empty()) return s;
  if (IsASCII(cutset)) {
    std::size_t b = s.find_first_not_of(cutset);
    return b == std::string_view::npos ? s.substr(s.size()) : s.substr(b);
  }
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t size = DecodeRune(s, i).Size;
    if (!InCutset(cutset, s, i, size)) break;
    i += size;
  }
  return s.substr(i);
}

std::string_view TrimRight(std::string_view s, std::string_view cutset) noexcept {
  if (cutset.empty() || s.empty()) return s;
  if (IsASCII(cutset)) {
    // An ASCII byte is never part of a multi-byte sequence, so bytes can be cut one by one.
    std::size_t e = s.find_last_not_of(cutset);
    return e == std::string_view::npos ? s.substr(0, 0) : s.substr(0, e + 1);
  }
  std::size_t end = s.size();
  while (end > 0) {
    std::size_t size = LastUnitSize(s, end);
    // Stops at the first unit from the right that is not in the cutset, so the cut never falls
    // inside a valid sequence.
    if (!InCutset(cutset, s, end - size, size)) break;
    end -= size;
  }
  return s.substr(0, end);
}

std::string_view Trim(std::string_view s, std::string_view cutset) noexcept {
  return TrimRight(TrimLeft(s, cutset), cutset);
}

std::vector<std::string> SplitN(std::string_view s, std::string_view sep, int n) {
  std::vector<std::string> out;
  if (n == 0) return out;
  if (sep.empty()) {
    SplitEachRune(s, n, out);
    return out;
  }
  std::size_t start = 0;
  // Leaves one place for the remainder: "a,b,c" with n = 2 gives "a" and "b,c". A negative n sets
  // no limit.
  while (n < 0 || out.size() + 1 < static_cast<std::size_t>(n)) {
    std::size_t at = s.find(sep, start);
    if (at == std::string_view::npos) break;
    out.emplace_back(s.substr(start, at - start));
    start = at + sep.size();
  }
  // Added even when empty, so "a," gives "a" and "", and empty text gives one empty part. With an
  // empty separator, empty text gives no parts.
  out.emplace_back(s.substr(start));
  return out;
}

std::vector<std::string> Split(std::string_view s, std::string_view sep) { return SplitN(s, sep, -1); }

std::string Join(std::span<const std::string> parts, std::string_view sep) { return JoinOf(parts, sep); }
std::string Join(std::span<const std::string_view> parts, std::string_view sep) { return JoinOf(parts, sep); }

bool EqualFold(std::string_view a, std::string_view b) noexcept {
  // Folding ASCII letters never changes the length, so different sizes cannot be equal.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerASCII(a[i]) != LowerASCII(b[i])) return false;
  }
  return true;
}

int CompareFold(std::string_view a, std::string_view b) noexcept {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Bytes compare as unsigned so that non-ASCII sorts after ASCII, as in byte order.
    auto x = static_cast<std::uint8_t>(LowerASCII(a[i]));
    auto y = static_cast<std::uint8_t>(LowerASCII(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool HasPrefixFold(std::string_view s, std::string_view prefix) noexcept {
  return s.size() >= prefix.size() && EqualFold(s.substr(0, prefix.size()), prefix);
}

bool HasSuffixFold(std::string_view s, std::string_view suffix) noexcept {
  // The size test must come first, or the subtraction would wrap.
  return s.size() >= suffix.size() && EqualFold(s.substr(s.size() - suffix.size()), suffix);
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  if (from.empty()) {
    // Room for the worst case, where each byte is its own unit and `to` stands before, between and
    // after them: "ab" with "-" becomes "-a-b-".
    out.reserve(s.size() + to.size() * (s.size() + 1));
    out += to;
    for (std::size_t i = 0; i < s.size();) {
      std::size_t size = DecodeRune(s, i).Size;
      out += s.substr(i, size);
      out += to;
      i += size;
    }
    return out;
  }
  out.reserve(s.size());
  std::size_t start = 0;
  // Continues after each match in `s`, so inserted text is not searched again and matches do not
  // overlap: replacing "aa" with "b" in "aaa" gives "ba".
  for (std::size_t at; (at = s.find(from, start)) != std::string_view::npos; start = at + from.size()) {
    out += s.substr(start, at - start);
    out += to;
  }
  out += s.substr(start);
  return out;
}

}  // namespace support::text
