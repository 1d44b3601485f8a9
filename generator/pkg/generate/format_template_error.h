// Render failures made readable, and script failures made into generator errors.
//
// A failure deep inside a render arrives as one line in which each layer put its prefix in
// front of the cause: the template position ("template: README.md:12:5"), the action
// ("executing "README.md" at <templateFile>"), the script functions' "error calling <name>:"
// and the engine's error prefix with its stack lines ("at toCamel (main.ts:10:3(12))").
// `FormatTemplateErrorString` turns it into a report of one layer a line, nested layers two
// spaces further in:
//
//   failed to execute template:
//     template: README.md:12:5
//       executing "README.md" at <templateFile>:
//       error calling templateFile:
//         ...
//
// `parseScriptError` turns the failure of a standalone script into a validation error when the
// script threw one ("ValidationError: <message>" followed by a stack line), otherwise into
// "failed to generate output -- <cause>".
//
// Thread-safety: pure functions; the patterns are compiled once.
#pragma once

#include <string>
#include <string_view>

#include "support/errors.h"

namespace generator::generate {

// The prefix the script engine gives an error raised by a native function.
inline constexpr std::string_view kNativeErrorPrefix = "Error: ";

std::string FormatTemplateErrorString(std::string_view text);
std::string processError(std::string_view text, int depth);
bool hasNestedTemplateError(std::string_view text);
support::Error parseScriptError(const support::Error& err);

// "failed to generate output -- <cause>": the generator's wrapped error.
support::Error WrappedError(std::string message, support::Error cause);

}  // namespace generator::generate
