// The kinds of finding the summaries and the validation comment list, and their cell texts.
#pragma once

#include <string>
#include <string_view>

#include "cli/internal/ci/utils/utils.h"
#include "generator/pkg/errors/errors.h"
#include "support/errors.h"

namespace cli::ci::github {

enum class FindingKind { Validation, Unsupported, Other };

struct Finding {
  FindingKind kind = FindingKind::Other;
  const generator::errors::ValidationError* validation = nullptr;
  const generator::errors::UnsupportedError* unsupported = nullptr;
  int line = -1;
  int column = -1;
};

// The kind of `err`: the first validation finding of its chain, else the first unsupported one.
inline Finding Classify(const support::Error& err) {
  Finding f;
  if ((f.validation = support::As<generator::errors::ValidationError>(err)) != nullptr) {
    f.kind = FindingKind::Validation;
    f.line = f.validation->GetLineNumber();
    f.column = f.validation->GetColumnNumber();
  } else if ((f.unsupported = support::As<generator::errors::UnsupportedError>(err)) != nullptr) {
    f.kind = FindingKind::Unsupported;
    f.line = f.unsupported->GetLineNumber();
    f.column = f.unsupported->GetColumnNumber();
  }
  return f;
}

// error, warn, hint; an unknown severity ranks like an error, so it is never listed late.
inline int SeverityRank(std::string_view severity) {
  if (severity == generator::errors::SeverityWarn) return 1;
  if (severity == generator::errors::SeverityHint) return 2;
  return 0;
}

// A text for one table cell: line breaks become "<br>", which a table row can hold.
inline std::string CellText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' || s[i] == '\n') {
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      out += "<br>";
    } else {
      out += s[i];
    }
  }
  return out;
}

// A cell of a table written by hand: line breaks as in `CellText`, "|" as "\|".
inline std::string EscapeCell(std::string_view s) {
  std::string out;
  for (char c : CellText(s)) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace cli::ci::github
