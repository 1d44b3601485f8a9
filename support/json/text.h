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

// Appends the escapes of `text` without the surrounding quotes.
void AppendEscaped(std::string& out, std::string_view text, bool escape_html);

// Appends the shortest round-trip text of a finite double.
void AppendDouble(std::string& out, double value);

}  // namespace support::json::text
