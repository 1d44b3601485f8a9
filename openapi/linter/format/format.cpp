/*
 * Turns lint results into one of three reports: aligned text rows, an indented JSON document, or a
 * table of counts per rule. Each writer first views the results through Entries, which separates
 * findings from internal errors, and adds up Counts while walking them. The text and summary
 * writers hold their rows back until the list has been read, since column widths and row order
 * depend on all of it, while JSON is written as the walk goes. Entries point into the caller's
 * results, so these must not change during the call.
 */
#include "openapi/linter/format/format.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "openapi/validation/validation.h"
#include "support/format.h"
#include "support/json/json.h"

namespace openapi::linter::format {

namespace v = ::openapi::validation;

namespace {

// Stands in for both rule id and category of an entry that is no finding.
constexpr std::string_view kInternal = "internal";

// One entry seen by the writers: a finding, or an internal error (finding null).
struct Entry {
  const v::Error* finding = nullptr;
  // Set for findings too; it points at the list element itself, not at a copy.
  const support::Error* err = nullptr;
};

// For a wrapped finding the wrapper's text is left out: "while linting: w" around a finding with
// cause "w" is reported as "w".
std::string MessageOf(const Entry& e) {
  if (e.finding == nullptr) return e.err->Message();
  return e.finding->UnderlyingError ? e.finding->UnderlyingError.Message() : std::string();
}

// "oas3-a" gives "oas3". A dash in first place is treated like no dash, so the category is never
// empty text.
std::string CategoryOf(std::string_view rule) {
  const std::size_t dash = rule.find('-');
  if (dash == std::string_view::npos || dash == 0) return "unknown";
  return std::string(rule.substr(0, dash));
}

// The three counts need not add up to the number of entries: a severity other than these three is
// counted in none of them. The writers therefore take the total from the entry list.
struct Counts {
  int errors = 0;
  int warnings = 0;
  int hints = 0;
  void Add(const Entry& e) {
    if (e.finding == nullptr) {
      ++errors;
      return;
    }
    const v::Severity& s = e.finding->Severity;
    if (s == v::SeverityError) ++errors;
    else if (s == v::SeverityWarning) ++warnings;
    else if (s == v::SeverityHint) ++hints;
  }
};

std::vector<Entry> Entries(std::span<const support::Error> results) {
  std::vector<Entry> out;
  out.reserve(results.size());
  for (const support::Error& err : results) out.push_back(Entry{support::As<v::Error>(err), &err});
  return out;
}

// Characters of a UTF-8 text, as a field width counts them.
std::size_t Width(std::string_view s) {
  // Bytes of the form 10xxxxxx continue a character and are skipped. "é" is the two bytes C3 A9
  // and counts as one.
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Text wider than the field is written in full and never cut, so it pushes the rest of its line to
// the right. "3:10" in width 5 gets one blank in front.
void PadLeft(std::string& out, std::string_view s, std::size_t width) {
  const std::size_t w = Width(s);
  if (w < width) out.append(width - w, ' ');
  out += s;
}

void PadRight(std::string& out, std::string_view s, std::size_t width) {
  out += s;
  const std::size_t w = Width(s);
  if (w < width) out.append(width - w, ' ');
}

// Cells are kept as finished text because the widths are known only after the last row.
struct TextRow {
  std::string location;
  std::string severity;
  std::string rule;
  std::string message;
};

// One table row. The severity is that of the first finding met for the rule; later ones only raise
// the count.
struct RuleSummary {
  std::string rule;
  std::string category;
  v::Severity severity;
  int count = 0;
};

// 80 times U+2500.
std::string RuleLine() {
  std::string line;
  // The character takes three bytes in UTF-8, so it is appended as a string and not as a repeated
  // char.
  for (int i = 0; i < 80; ++i) line += "\u2500";
  line += '\n';
  return line;
}

}  // namespace

support::Result<std::string> TextFormatter::Format(std::span<const support::Error> results) const {
  const std::vector<Entry> entries = Entries(results);
  std::vector<TextRow> rows;
  rows.reserve(entries.size());
  // The starting widths are the lengths of "-", "error" and "internal". An internal error's row
  // always fits them, which is why the loop below adds such a row without measuring it. Changing
  // one of those texts means changing its width here.
  std::size_t loc_w = 1, sev_w = 5, rule_w = 8;
  Counts counts;
  for (const Entry& e : entries) {
    counts.Add(e);
    if (e.finding == nullptr) {
      rows.push_back(TextRow{"-", "error", std::string(kInternal), e.err->Message()});
      continue;
    }
    const v::Error& f = *e.finding;
    TextRow row{support::Sprintf("%d:%d", f.GetLineNumber(), f.GetColumnNumber()), std::string(f.Severity.String()),
                f.Rule, MessageOf(e)};
    // The message is the last column and is not padded, so these additions cannot disturb the
    // alignment.
    if (!f.DocumentLocation.empty()) row.message += " (document: " + f.DocumentLocation + ")";
    if (f.Fix) row.message += " [fixable]";
    loc_w = std::max(loc_w, Width(row.location));
    sev_w = std::max(sev_w, Width(row.severity));
    rule_w = std::max(rule_w, Width(row.rule));
    rows.push_back(std::move(row));
  }
  std::string out;
  for (const TextRow& row : rows) {
    PadLeft(out, row.location, loc_w);
    out += ' ';
    PadRight(out, row.severity, sev_w);
    out += ' ';
    PadRight(out, row.rule, rule_w);
    out += ' ';
    out += row.message;
    out += '\n';
  }
  // Without entries the count line is left out as well, and the report is the empty string.
  if (!entries.empty()) {
    out += "\n";
    out += support::Sprintf("\u2716 %d problems (%d errors, %d warnings, %d hints)\n", entries.size(), counts.errors,
                            counts.warnings, counts.hints);
  }
  return out;
}

support::Result<std::string> JSONFormatter::Format(std::span<const support::Error> results) const {
  const std::vector<Entry> entries = Entries(results);
  support::json::Writer w({.Indent = "  ", .EscapeHTML = true});
  Counts counts;
  w.BeginObject().Key("results").BeginArray();
  for (const Entry& e : entries) {
    counts.Add(e);
    w.BeginObject();
    // An internal error has location 0:0, which keeps it apart from a finding without a node,
    // reported as -1:-1.
    if (e.finding == nullptr) {
      w.Key("rule").String(kInternal).Key("category").String(kInternal).Key("severity").String("error");
      w.Key("message").String(e.err->Message());
      w.Key("location").BeginObject().Key("line").Int(0).Key("column").Int(0).EndObject();
    } else {
      const v::Error& f = *e.finding;
      w.Key("rule").String(f.Rule).Key("category").String(CategoryOf(f.Rule));
      w.Key("severity").String(f.Severity.String()).Key("message").String(MessageOf(e));
      w.Key("location").BeginObject();
      w.Key("line").Int(f.GetLineNumber()).Key("column").Int(f.GetColumnNumber()).EndObject();
      // Optional keys are left out when they do not apply, not written as null or empty; the same
      // goes for "fix" and for "interactive", which appears only when true.
      if (!f.DocumentLocation.empty()) w.Key("document").String(f.DocumentLocation);
      if (f.Fix) {
        w.Key("fix").BeginObject().Key("description").String(f.Fix->Description());
        if (f.Fix->Interactive()) w.Key("interactive").Bool(true);
        w.EndObject();
      }
    }
    w.EndObject();
  }
  w.EndArray();
  w.Key("summary").BeginObject();
  w.Key("total").Int(static_cast<std::int64_t>(entries.size()));
  w.Key("errors").Int(counts.errors).Key("warnings").Int(counts.warnings).Key("hints").Int(counts.hints);
  w.EndObject().EndObject();
  return w.Finish();
}

support::Result<std::string> SummaryFormatter::Format(std::span<const support::Error> results) const {
  const std::vector<Entry> entries = Entries(results);
  std::vector<RuleSummary> summaries;
  // Holds positions and not pointers, because summaries may move its elements as it grows.
  std::unordered_map<std::string, std::size_t> index;  // rule → place in summaries
  Counts counts;
  for (const Entry& e : entries) {
    counts.Add(e);
    const std::string rule = e.finding ? e.finding->Rule : std::string(kInternal);
    // The current size is the position the new row will take if the rule is new; for a known rule
    // the stored position stays.
    auto [it, fresh] = index.try_emplace(rule, summaries.size());
    if (fresh) {
      // Starts at zero because the increment below counts the first entry like every other.
      if (e.finding) summaries.push_back(RuleSummary{rule, CategoryOf(rule), e.finding->Severity, 0});
      else summaries.push_back(RuleSummary{rule, std::string(kInternal), v::SeverityError, 0});
    }
    ++summaries[it->second].count;
  }
  // Must come after the counting, since sorting makes the positions in index stale. Equal counts
  // are ordered by rule id, so the order of the input does not show.
  std::stable_sort(summaries.begin(), summaries.end(), [](const RuleSummary& a, const RuleSummary& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.rule < b.rule;
  });
  std::string out;
  // Heading and rows share these fixed widths, 50, 8, 10 and 8, which with three blanks make 79
  // characters. A rule id of 56 characters moves the rest of its row 6 places to the right.
  const auto line = [&out](std::string_view rule, std::string_view severity, std::string_view category,
                           std::string_view count) {
    PadRight(out, rule, 50);
    out += ' ';
    PadLeft(out, severity, 8);
    out += ' ';
    PadLeft(out, category, 10);
    out += ' ';
    PadLeft(out, count, 8);
    out += '\n';
  };
  line("Rule", "Severity", "Category", "Count");
  out += RuleLine();
  for (const RuleSummary& s : summaries) line(s.rule, s.severity.String(), s.category, std::to_string(s.count));
  out += RuleLine();
  // The last number counts table rows, so all internal errors together add one rule.
  out += support::Sprintf("\u2716 %d problems (%d errors, %d warnings, %d hints) across %d rules\n", entries.size(),
                          counts.errors, counts.warnings, counts.hints, summaries.size());
  return out;
}

}  // namespace openapi::linter::format
