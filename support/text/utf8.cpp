/*
 * Decodes, validates, counts, encodes and repairs UTF-8 on top of one decoder, DecodeRune, which
 * alone decides what is well formed. The scanning loops step over ASCII bytes themselves and hand
 * the rest to it, moving on by the size it reports; inside the text that size is at least 1, so
 * the loops end.
 */
#include "support/text/utf8.h"

#include <cstdint>

namespace support::text {

DecodedRune DecodeRune(std::string_view s, std::size_t pos) noexcept {
  if (pos >= s.size()) return {};
  auto c = static_cast<std::uint8_t>(s[pos]);
  if (c < 0x80) return {c, 1, true};
  // Lead byte → number of continuation bytes and the smallest code point that needs them, so
  // overlong forms are rejected. 0xC0, 0xC1 and 0xF5..0xFF can never start a sequence.
  std::size_t need = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
    cp = c & 0x1F;
    min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    cp = c & 0x0F;
    min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    cp = c & 0x07;
    min = 0x10000;
  } else {
    return {kRuneError, 1, false};
  }
  // `need` leaves out the lead byte, so equality already means a byte is missing: "\xe2\x82" at 0
  // has 2 <= 2 and is refused before the loop could read past the end.
  if (s.size() - pos <= need) return {kRuneError, 1, false};
  for (std::size_t k = 1; k <= need; ++k) {
    auto cc = static_cast<std::uint8_t>(s[pos + k]);
    if ((cc & 0xC0) != 0x80) return {kRuneError, 1, false};
    cp = (cp << 6) | (cc & 0x3F);
  }
  // The lead-byte ranges still let some bad forms through to here: E0 80 80 gives 0, below 0x800;
  // ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
  if (cp < min || !ValidRune(cp)) return {kRuneError, 1, false};
  return {cp, need + 1, true};
}

bool ValidUTF8(std::string_view s) noexcept {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<std::uint8_t>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    DecodedRune d = DecodeRune(s, i);
    if (!d.Valid) return false;
    i += d.Size;
  }
  return true;
}

std::size_t RuneCount(std::string_view s) noexcept {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) {
    i += static_cast<std::uint8_t>(s[i]) < 0x80 ? 1 : DecodeRune(s, i).Size;
  }
  return n;
}

void AppendRune(std::string& out, char32_t r) {
  if (!ValidRune(r)) r = kRuneError;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

std::string ToValidUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t start = 0;  // first byte of the valid run not yet copied
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<std::uint8_t>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    DecodedRune d = DecodeRune(s, i);
    if (d.Valid) {
      i += d.Size;
      continue;
    }
    // For "a\xffz" this copies "a" at i = 1; `start` then becomes 2, and the append after the loop
    // brings "z".
    out.append(s.substr(start, i - start));
    AppendRune(out, kRuneError);
    start = ++i;
  }
  out.append(s.substr(start));
  return out;
}

}  // namespace support::text
