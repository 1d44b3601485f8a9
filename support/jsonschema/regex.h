// ECMA-262 regular expressions, as schemas write them, translated to RE2 syntax.
//
// RE2 matches in linear time, so expressions from documents cannot make a match blow up.
// The translation keeps ECMA-262's meaning where the two differ: `\s` and `\S` use
// ECMA-262's white space (including U+00A0, U+FEFF and the Unicode space separators), `.`
// stops only at line terminators (\n, \r, U+2028, U+2029), `\uXXXX` (surrogate pairs joined),
// `\u{…}`, `\cX`, `[\b]`, `[^]`, and long Unicode property names (`\p{Letter}`,
// `\p{Script=Greek}`). What RE2 cannot express, look-around and back-references, is an error.
//
// Thread-safety: pure functions.
#pragma once

#include <string>
#include <string_view>

#include "support/errors.h"

namespace support::jsonschema {

// `pattern` in RE2 syntax, or an error saying what ECMA-262 feature it uses that RE2 lacks.
Result<std::string> TranslateEcmaRegex(std::string_view pattern);

}  // namespace support::jsonschema
