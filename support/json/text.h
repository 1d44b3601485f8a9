// Internal pieces shared by the writer's translation units: byte classes of JSON strings,
// UTF-8 sequence lengths and number texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace support::json::text {

// Length of the valid UTF-8 sequence starting at `p` (a byte of 0x80 or more), or 0 when
// the byte does not start one: overlong forms, surrogates, values past U+10FFFF and cut-off
// sequences are invalid.
std::size_t Utf8Length(const unsigned char* p, const unsigned char* end);

// True for the three bytes of U+2028 or U+2029 at `p` (at least 3 bytes available).
inline bool IsLineSeparator(const unsigned char* p) {
  return p[0] == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9);
}

// Escapes the bytes from `p` up to `stop` (a sequence that starts before `stop` is read to
// its end, up to `end`) into `d`, which has room for six bytes per byte read plus three.
// Returns the end of the output and leaves `p` after the last byte read.
char* EscapeInto(char* d, const unsigned char*& p, const unsigned char* stop, const unsigned char* end, bool html);

// Texts are escaped in slices of this many bytes, so the room reserved for the worst case
// (six output bytes per input byte) stays small for long texts.
inline constexpr std::size_t kSlice = 4096;

// Writes the shortest round-trip text of a finite double at `d` (room for 32 bytes);
// returns the end.
char* DoubleInto(char* d, double value);

// Appends the escapes of `text` without the surrounding quotes.
void AppendEscaped(std::string& out, std::string_view text, bool escape_html);

}  // namespace support::json::text
