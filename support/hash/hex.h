// Hexadecimal encoding of bytes: lower-case out, either case in.
//
//   support::hash::EncodeHex(digest);          // "9f86d0..."
//   auto bytes = support::hash::DecodeHex("9F86D0");  // {0x9f, 0x86, 0xd0}
//
// Thread-safety: pure functions without state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"

namespace support::hash {

// Every decoding failure wraps this, so callers can test `support::Is(err, ErrInvalidHex)`.
extern const support::Error ErrInvalidHex;

// Two lower-case hexadecimal digits per byte.
std::string EncodeHex(std::span<const std::uint8_t> bytes);
// The bytes of a text, encoded.
std::string EncodeHex(std::string_view bytes);

// The bytes that `hex` encodes. An odd number of digits or a character that is no
// hexadecimal digit is an error naming it; nothing is decoded then.
support::Result<std::vector<std::uint8_t>> DecodeHex(std::string_view hex);

}  // namespace support::hash
