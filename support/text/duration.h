// Duration texts: "300ms", "1m30s", "-1.5h", "2h45m0.5s".
//
// A duration text is an optional sign and one or more decimal numbers, each with an optional
// fraction and a unit: "ns", "us" (also "µs" and "μs"), "ms", "s", "m", "h". "0" alone is
// zero. `FormatDuration` writes the shortest such text that reads back to the same value, in
// the form "72h3m0.5s" (hours, minutes and fractional seconds; below one second the largest
// unit that keeps the number at one or more: "1.5ms", "250ns"; zero is "0s").
//
//   auto d = support::text::ParseDuration("1m30s");   // 90 s
//   support::text::FormatDuration(*d);                // "1m30s"
//
// Values are nanosecond counts in 64 bits (about 292 years either way); a text past that is
// an error. Thread-safety: pure functions.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "support/errors.h"

namespace support::text {

// Errors read `time: invalid duration "<text>"`, `time: missing unit in duration "<text>"`,
// `time: unknown unit "<unit>" in duration "<text>"`.
support::Result<std::chrono::nanoseconds> ParseDuration(std::string_view text);
std::string FormatDuration(std::chrono::nanoseconds d);

}  // namespace support::text
