// UTF-8 decoding, encoding, validation and repair: the one UTF-8 codec of the code base.
//
// Texts are `std::string_view`s of bytes that are usually, but not always, UTF-8: documents
// and program output come from outside. Every function here accepts any bytes and treats
// each byte that does not begin a well-formed sequence as one invalid unit of its own, which
// decodes as U+FFFD with size 1. Well-formed means the shortest form, no surrogate halves
// (U+D800..U+DFFF) and nothing above U+10FFFF. So "each invalid byte counts as one
// character" holds alike for `RuneCount`, `ToValidUTF8` and a loop over `DecodeRune`.
//
//   for (size_t i = 0; i < s.size();) {
//     auto [rune, size, valid] = support::text::DecodeRune(s, i);
//     ...
//     i += size;
//   }
//
// Thread-safety: pure functions without state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace support::text {

// The replacement character that stands for invalid input.
inline constexpr char32_t kRuneError = 0xFFFD;
// The largest Unicode code point.
inline constexpr char32_t kMaxRune = 0x10FFFF;

struct DecodedRune {
  char32_t Rune = kRuneError;
  std::size_t Size = 0;  // bytes taken: 1..4, 1 for an invalid byte, 0 at the end of the text
  // False for an invalid byte and at the end of the text; true for a real U+FFFD in the text.
  bool Valid = false;
};

// Decodes the code point that starts at byte `pos` of `s`. At or past the end the result has
// size 0; at an invalid byte it is U+FFFD with size 1 and `Valid` false.
DecodedRune DecodeRune(std::string_view s, std::size_t pos = 0) noexcept;

// True when the whole text is well-formed UTF-8.
bool ValidUTF8(std::string_view s) noexcept;

// The number of code points, each invalid byte counting as one.
std::size_t RuneCount(std::string_view s) noexcept;

// True for a code point that UTF-8 can encode (no surrogate half, not above U+10FFFF).
constexpr bool ValidRune(char32_t r) noexcept { return r <= kMaxRune && (r < 0xD800 || r > 0xDFFF); }

// Appends the UTF-8 encoding of `r`; a code point that cannot be encoded appends U+FFFD.
void AppendRune(std::string& out, char32_t r);

// The text with every invalid byte replaced by U+FFFD (valid text comes back unchanged).
std::string ToValidUTF8(std::string_view s);

}  // namespace support::text
