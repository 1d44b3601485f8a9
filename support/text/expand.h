// Environment-variable references in text: "$NAME" and "${NAME}".
//
// A reference is a "$" followed by a name (letters, digits and "_") or by a name in braces.
// `Expand` replaces each reference by what `lookup` gives for the name; a name it does not
// know becomes the empty text. A "$" that starts no reference ("$" at the end, "$-", "$ ")
// stays as it is, and "$$" is one "$" followed by whatever follows. A "${" without its "}"
// or with a name that is empty or not a name ("${a-b}") is an error, and nothing is expanded:
//
//   support::text::ExpandEnv("https://${HOST}/v1?key=$KEY");   // environment values
//   support::text::ExpandEnv("${HOST");   // error: `unterminated reference "${HOST"`
//
// `ExpandEnv` reads the process environment. Thread-safety: pure over `lookup`; `ExpandEnv`
// as safe as reading the environment (no thread may change it meanwhile).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"

namespace support::text {

using LookupFunc = std::function<std::optional<std::string>(std::string_view name)>;

support::Result<std::string> Expand(std::string_view text, const LookupFunc& lookup);
support::Result<std::string> ExpandEnv(std::string_view text);

// The value of an environment variable; nothing when it is not set (set and empty is "").
std::optional<std::string> LookupEnv(std::string_view name);

// The names of the references in `text`, in order (repeats kept); malformed ones are skipped.
std::vector<std::string> ReferencedNames(std::string_view text);

}  // namespace support::text
