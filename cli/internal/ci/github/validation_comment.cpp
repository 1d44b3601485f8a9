// The validation step's pull-request comment.
#include <string>

#include "cli/internal/ci/github/findings.h"
#include "cli/internal/ci/github/summary.h"
#include "support/format.h"

namespace cli::ci::github {
namespace {

// The first non-empty list decides, so the order of the checks is the ranking: a spec with one
// skipped operation and three warnings reads "Skipped Ops", and a single error outranks everything
// else. "Valid" needs all four lists to be empty.
std::string Status(const SpecValidationResult& r) {
  if (!r.Errors.empty()) return ":x: Invalid";
  if (!r.InvalidOperations.empty()) return ":warning: Skipped Ops";
  if (!r.Warnings.empty()) return ":warning: Warnings";
  if (!r.Hints.empty()) return ":information_source: Hints";
  return ":white_check_mark: Valid";
}

// Coarser than Status: warnings and skipped operations share one icon. The last return stands for
// hints, because BuildValidationComment asks for an icon only when at least one of the four lists
// has an entry.
std::string Icon(const SpecValidationResult& r) {
  if (!r.Errors.empty()) return ":x:";
  if (!r.Warnings.empty() || !r.InvalidOperations.empty()) return ":warning:";
  return ":information_source:";
}

std::string Counts(const SpecValidationResult& r) {
  std::string out;
  auto add = [&](std::size_t n, std::string_view word) {
    if (n == 0) return;
    // Writing the separator before a part, and only once text exists, keeps a skipped zero count
    // from leaving a stray comma: errors and hints without warnings give two parts and one ", ".
    if (!out.empty()) out += ", ";
    out += pluralize(static_cast<int>(n), word);
  };
  add(r.Errors.size(), "error");
  add(r.Warnings.size(), "warning");
  add(r.Hints.size(), "hint");
  add(r.InvalidOperations.size(), "skipped operation");
  return out;
}

// Copies the three lists into one vector so that SortErrors can order rows across severities while
// the result itself stays unchanged. Skipped operations are not rows here; the caller lists them
// separately.
void FindingRows(const SpecValidationResult& r, std::string& out) {
  std::vector<support::Error> all;
  all.reserve(r.Errors.size() + r.Warnings.size() + r.Hints.size());
  for (const auto* list : {&r.Errors, &r.Warnings, &r.Hints}) all.insert(all.end(), list->begin(), list->end());
  SortErrors(all);
  out += "| Severity | Rule | Message | Line |\n";
  out += "|----------|------|---------|------|\n";
  for (const support::Error& err : all) {
    const Finding f = Classify(err);
    // The kind tells which member of the finding may be read: validation and unsupported are
    // dereferenced only under their own case. The last case reads the error itself and leaves the
    // line cell blank.
    switch (f.kind) {
      case FindingKind::Validation:
        out += support::Sprintf("| %s | %s | %s | %s |\n", utils::ToUpper(f.validation->Severity),
                                EscapeCell(f.validation->Rule), EscapeCell(f.validation->Message),
                                std::to_string(f.line));
        break;
      case FindingKind::Unsupported:
        out += support::Sprintf("| WARN | unsupported | %s | %s |\n", EscapeCell(f.unsupported->Error()),
                                std::to_string(f.line));
        break;
      case FindingKind::Other:
        out += support::Sprintf("| UNKNOWN | unknown | %s | |\n", EscapeCell(err.Message()));
        break;
    }
  }
  // The blank line ends the Markdown table; without it the text that follows would be taken as
  // another row.
  out += "\n";
}

}  // namespace

std::string BuildValidationComment(const std::vector<SpecValidationResult>& results) {
  // The marker comes first in both forms of the comment, including the early return for an empty
  // result list.
  std::string out(kValidationCommentMarker);
  out += "\n## OpenAPI Spec Validation\n\n";
  if (results.empty()) return out + "No specs found to validate.\n";

  out += "| Spec | Status | Errors | Warnings | Hints | Skipped Ops |\n";
  out += "|------|--------|--------|----------|-------|-------------|\n";
  for (const SpecValidationResult& r : results) {
    out += support::Sprintf("| %s | %s | %d | %d | %d | %d |\n", EscapeCell(r.SpecPath), Status(r), r.Errors.size(),
                            r.Warnings.size(), r.Hints.size(), r.InvalidOperations.size());
  }
  out += "\n";

  for (const SpecValidationResult& r : results) {
    const bool findings = !r.Errors.empty() || !r.Warnings.empty() || !r.Hints.empty();
    // A spec with nothing to report appears in the summary table only and gets no details block.
    if (!findings && r.InvalidOperations.empty()) continue;
    out += "<details>\n";
    // The blank line after the summary tag is needed for GitHub to render the Markdown inside the
    // HTML block.
    out += support::Sprintf("<summary>%s %s — %s</summary>\n\n", Icon(r), r.SpecPath, Counts(r));
    // Guarded so that a spec with skipped operations alone does not get a table header without
    // rows.
    if (findings) FindingRows(r, out);
    if (!r.InvalidOperations.empty()) {
      out += "**Skipped operations** (would be excluded from generated SDK):\n";
      for (const std::string& op : r.InvalidOperations) out += support::Sprintf("- `%s`\n", op);
      out += "\n";
    }
    out += "</details>\n\n";
  }
  return out;
}

}  // namespace cli::ci::github
