// Character classes shared by the parser-side helpers and the emitter (internal to the
// package).
#pragma once

#include <cstdint>
#include <string_view>

#include "support/text/utf8.h"

namespace support::yaml::text {

// Characters that any style but double quotes can carry as they are: YAML's printable set
// without the carriage return, the byte order mark and the characters that YAML 1.1 readers
// take for line breaks (NEL, LS, PS). Line feed and tab are allowed; callers decide on them.
inline bool PlainSafeRune(char32_t cp) {
  if (cp == '\n' || cp == '\t') return true;
  if (cp < 0x20 || cp == 0x7F) return false;
  if (cp >= 0x80 && cp < 0xA0) return false;
  if (cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF) return false;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  if (cp == 0xFFFE || cp == 0xFFFF) return false;
  return true;
}

}  // namespace support::yaml::text
