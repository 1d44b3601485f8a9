// Lint report writers: an aligned text listing, a JSON document and a per-rule summary.
//
// Each writer takes the results of a lint call in the order given (the engine has sorted them).
// An entry that is or wraps a validation finding is reported as a finding; any other entry is
// an internal error, reported under the rule "internal" with severity "error". For a finding:
// its message is the text of its cause, line and column those of its node (-1 without one),
// and its report category the part of the rule id before the first "-" ("unknown" when the id
// has none, or begins with it).
//
//   auto text = format::TextFormatter().Format(out.Results);
//   //   3:5 error   semantic-path-params  path parameter {id} is not defined
//   //
//   //   ✖ 1 problems (1 errors, 0 warnings, 0 hints)
//
// The text listing is empty for no results. JSON is indented by two blanks, with <, > and &
// escaped, and without a final line end. Thread-safety: the writers have no state.
#pragma once

#include <span>
#include <string>

#include "support/errors.h"

namespace openapi::linter::format {

// Rows "<line>:<col> <severity> <rule> <message>" with aligned columns, then a count line.
class TextFormatter {
 public:
  support::Result<std::string> Format(std::span<const support::Error> results) const;
};

// {"results": [...], "summary": {"total", "errors", "warnings", "hints"}}.
class JSONFormatter {
 public:
  support::Result<std::string> Format(std::span<const support::Error> results) const;
};

// One line per rule with its count, most frequent first.
class SummaryFormatter {
 public:
  support::Result<std::string> Format(std::span<const support::Error> results) const;
};

}  // namespace openapi::linter::format
