// Base64 (RFC 4648): the standard alphabet (section 4) and the URL- and file-name-safe one
// (section 5), each with or without "=" padding.
//
// `EncodeBase64` never fails. `DecodeBase64` is strict: only characters of the chosen
// alphabet, no line breaks or blanks, padding exactly as the encoding says (required and
// complete when `Padded`, refused when not), and the unused low bits of the last character
// must be zero, so every text decodes to one byte string and back to itself.
//
//   std::string text = support::text::EncodeBase64(bytes);                 // "Zm9vYg=="
//   auto raw = support::text::DecodeBase64(token, support::text::kBase64RawURL);
//   if (!raw) return std::unexpected(raw.error());
//
// Thread-safety: pure functions.
#pragma once

#include <string>
#include <string_view>

#include "support/errors.h"

namespace support::text {

struct Base64Encoding {
  bool URLSafe = false;  // "-" and "_" in place of "+" and "/"
  bool Padded = true;    // "=" fills the last group to four characters
};

inline constexpr Base64Encoding kBase64Std{false, true};
inline constexpr Base64Encoding kBase64RawStd{false, false};
inline constexpr Base64Encoding kBase64URL{true, true};
inline constexpr Base64Encoding kBase64RawURL{true, false};

std::string EncodeBase64(std::string_view bytes, Base64Encoding encoding = kBase64Std);

// Fails with "illegal base64 data at input byte N" naming the first offending offset.
support::Result<std::string> DecodeBase64(std::string_view text, Base64Encoding encoding = kBase64Std);

}  // namespace support::text
