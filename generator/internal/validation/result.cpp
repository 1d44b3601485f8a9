/*
 * Turns the output of a linter run into a `Result` and answers questions about it.
 * `transformLintResult` walks the output once, storing each finding for the report and a converted
 * copy in the error list, and can also map operations to their first failing line. Afterwards
 * `Insert` extends only the report and `AddError` only the error list, so an inserted finding
 * never changes `HasFatalErrors`. One mutex guards the report data and the error list. The
 * operation map is not changed after construction and is read without it.
 */
#include "generator/internal/validation/result.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "generator/pkg/errors/errors.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/linter/linter.h"
#include "openapi/openapi/operation.h"
#include "openapi/validation/validation.h"

namespace generator::validation {

namespace {

namespace ov = ::openapi::validation;
namespace gerr = ::generator::errors;

// Returns a view into the caller's buffer, empty when the text is all white space. The casts to
// `unsigned char` matter because `std::isspace` is undefined for negative values, which UTF-8
// bytes can be in a plain `char`.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The longest prefix of `s` of at most `n` bytes that ends on a code-point boundary.
std::string_view Utf8Prefix(std::string_view s, std::size_t n) {
  if (s.size() <= n) return s;
  // `s` is longer than `n` here, so `s[end]`, the first byte left out, can be read. If it
  // continues a character, `end` moves back to that character's lead byte. For "abé" and 3, byte 3
  // is a continuation, so the cut moves to 2 and "ab" remains.
  std::size_t end = n;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

std::string MessageOf(const ov::Error& f) { return f.UnderlyingError ? f.UnderlyingError.Message() : std::string(); }

// A severity outside the three known ones raises no counter, so the totals can add up to less than
// the number of results.
void Count(report::ReportStatistics& stats, const Severity& s) {
  if (s == ov::SeverityError) {
    ++stats.TotalErrors;
  } else if (s == ov::SeverityWarning) {
    ++stats.TotalWarnings;
  } else if (s == ov::SeverityHint) {
    ++stats.TotalHints;
  }
}

// Gives an error that is no finding the severity "error", so it counts as fatal. The original
// stays reachable as the cause.
support::Error PlainAsFinding(const support::Error& err) {
  return gerr::MakeError(gerr::ValidationError{
      .Message = err.Message(), .Node = nullptr, .Cause = err, .Severity = gerr::SeverityError, .Rule = ""});
}

// Higher weights sort later in `GetValidationErrors`, and an unknown severity comes after errors.
int Weight(const gerr::ValidationError& v) {
  if (v.Severity == gerr::SeverityHint) return 1;
  if (v.Severity == gerr::SeverityWarn) return 2;
  if (v.Severity == gerr::SeverityError) return 3;
  return 4;
}

// Fills only fields that are still empty, so texts already set by a rule win. Ids without the
// prefix, the bare prefix and ids missing from the catalogue leave `m` as it was.
void FillFromCatalogue(std::string_view id, report::RuleMetadata& m) {
  constexpr std::string_view kPrefix = "validation-";
  if (!id.starts_with(kPrefix) || id.size() <= kPrefix.size()) return;
  const ov::RuleInfo* info = ov::GetRuleInfo(id);
  if (!info) return;
  if (m.Summary.empty()) m.Summary = std::string(info->Summary);
  if (m.Description.empty()) m.Description = std::string(info->Description);
  if (m.HowToFix.empty()) m.HowToFix = std::string(info->HowToFix);
}

}  // namespace

report::ValidationReportData NewReportData() {
  report::ValidationReportData d;
  d.Generated = std::chrono::system_clock::now();
  return d;
}

Result::Result(report::ValidationReportData data, std::vector<support::Error> errs, std::string cliVersion,
               std::optional<OperationValidity> validity)
    : reportData_(std::move(data)),
      errs_(std::move(errs)),
      cliVersion_(std::move(cliVersion)),
      operationToFailingLineNumber_(std::move(validity)) {}

std::shared_ptr<Result> NewResult(std::optional<report::ValidationReportData> data, std::vector<support::Error> errs,
                                  std::string cliVersion, std::optional<OperationValidity> validity) {
  return std::make_shared<Result>(data ? std::move(*data) : NewReportData(), std::move(errs), std::move(cliVersion),
                                  std::move(validity));
}

bool filterJSONSchemaErrors(std::string_view rule, std::string_view message) {
  if (rule != "validate-json-schema") return false;
  // The message is lower-cased before the search, so the texts searched for must stay in lower
  // case, or they would never match.
  std::string lower(message);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("missing properties: 'description'") != std::string::npos ||
         lower.find("/response/required") != std::string::npos ||
         lower.find("minimum 1 items required, but found 0 items") != std::string::npos;
}

void Result::Insert(support::Error finding) {
  // Declared outside the branch because `f` may point into it. It has to live until the finding is
  // copied at the end.
  support::Error converted;
  const ov::Error* f = nullptr;
  if (const auto* v = support::As<gerr::ValidationError>(finding)) {
    converted = v->GetResult();
    f = support::As<ov::Error>(converted);
  } else {
    f = support::As<ov::Error>(finding);
  }
  if (!f) return;
  if (filterJSONSchemaErrors(f->Rule, MessageOf(*f))) return;
  // Conversion and filtering work on local data and need no lock. The count and the new entry
  // share one lock, so a report made from another thread never sees one without the other.
  std::lock_guard lock(mu_);
  Count(reportData_.Statistics, f->Severity);
  reportData_.Results.push_back(ov::MakeError(*f));
}

void Result::AddError(support::Error err) {
  std::lock_guard lock(mu_);
  errs_.push_back(std::move(err));
}

std::vector<support::Error> Result::Errors() const {
  std::lock_guard lock(mu_);
  return errs_;
}

std::vector<support::Error> Result::GetValidationErrors() const {
  // `Errors` takes the lock itself and returns a copy. The mutex is not recursive, so this method
  // must not hold it when calling.
  std::vector<support::Error> out = Errors();
  std::stable_sort(out.begin(), out.end(), [](const support::Error& a, const support::Error& b) {
    const auto* va = support::As<gerr::ValidationError>(a);
    const auto* vb = support::As<gerr::ValidationError>(b);
    // Two plain errors yield false both ways, which makes them equal, and the stable sort then
    // keeps their order.
    if (!va || !vb) return va != nullptr && vb == nullptr;  // other errors after all findings
    const int wa = Weight(*va), wb = Weight(*vb);
    if (wa != wb) return wa < wb;
    const int la = va->Node ? va->Node->Line : 0, lb = vb->Node ? vb->Node->Line : 0;
    return la < lb;
  });
  return out;
}

bool Result::HasFatalErrors() const {
  std::lock_guard lock(mu_);
  for (const support::Error& e : errs_) {
    const auto* v = support::As<gerr::ValidationError>(e);
    if (!v || v->Severity == gerr::SeverityError) return true;
  }
  return false;
}

std::vector<std::string> Result::GetValidOperations() const {
  std::vector<std::string> out;
  if (!operationToFailingLineNumber_) return out;
  for (const auto& [id, line] : *operationToFailingLineNumber_) {
    // -1 marks an operation with no failing finding. The ids come out sorted, since the map is
    // ordered by id.
    if (line == -1) out.push_back(id);
  }
  return out;
}

std::vector<std::string> Result::GetInvalidOperations() const {
  std::vector<std::string> out;
  if (!operationToFailingLineNumber_) return out;
  for (const auto& [id, line] : *operationToFailingLineNumber_) {
    if (line != -1) out.push_back(id);
  }
  return out;
}

std::string Result::GenerateReport() const {
  // Held while the page is rendered, because the renderer reads the data that `Insert` may be
  // changing. Inserting threads wait until the page is done.
  std::lock_guard lock(mu_);
  reportData_.Generated = std::chrono::system_clock::now();
  return report::GenerateReport(reportData_, false, cliVersion_);
}

support::Error convertValidationError(const ov::Error& finding) {
  gerr::ValidationError v;
  v.Message = MessageOf(finding);
  v.Node = finding.Node;
  v.Rule = finding.Rule;
  if (finding.Severity == ov::SeverityHint) {
    v.Severity = gerr::SeverityHint;
  } else if (finding.Severity == ov::SeverityWarning) {
    v.Severity = gerr::SeverityWarn;
  } else {
    // Unknown severities become errors and are therefore fatal, although `Count` leaves them out
    // of the totals.
    v.Severity = gerr::SeverityError;
  }
  return gerr::MakeError(std::move(v));
}

std::string buildRuleSummary(std::string_view description, std::string_view id) {
  description = Trim(description);
  if (!description.empty()) {
    std::string_view line = description.substr(0, description.find('\n'));
    // Keeps the full stop and drops the rest, so "Checks tags. Also names." becomes "Checks tags."
    if (auto dot = line.find(". "); dot != std::string_view::npos) line = line.substr(0, dot + 1);
    line = Trim(line);
    if (line.size() <= 120) return std::string(line);
    // 117 bytes plus the three dots stay within the limit of 120. The cut may be shorter so that
    // no character is split.
    return std::string(Trim(Utf8Prefix(line, 117))) + "...";
  }
  if (id.empty()) return {};
  std::string_view rest = id;
  // Drops the part up to the first hyphen: "style-info-contact" gives "info contact" and finally
  // "Info contact". An id without a hyphen is used whole.
  if (auto dash = id.find('-'); dash != std::string_view::npos) rest = id.substr(dash + 1);
  std::string words(rest);
  std::replace(words.begin(), words.end(), '-', ' ');
  std::string out(Trim(words));
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

report::RuleMetadata getRuleMetadataForID(std::string_view id) {
  report::RuleMetadata m;
  FillFromCatalogue(id, m);
  if (m.Summary.empty()) m.Summary = buildRuleSummary(m.Description, id);
  return m;
}

std::map<std::string, report::RuleMetadata> buildRuleMetadata(const RuleList& rules) {
  std::map<std::string, report::RuleMetadata> out;
  for (const auto& rule : rules) {
    if (!rule) continue;
    const std::string id = rule->ID();
    report::RuleMetadata m{rule->Summary(), rule->Description(), {}};
    // The advice is an optional interface, so rules that do not implement it keep an empty text,
    // which the catalogue may still fill.
    if (const auto* fix = dynamic_cast<const ::openapi::openapi::linter::HowToFixProvider*>(rule.get())) {
      m.HowToFix = fix->HowToFix();
    }
    FillFromCatalogue(id, m);
    // Has to come after the catalogue: a summary derived earlier would no longer be empty and
    // would keep the catalogue's own summary out.
    if (m.Summary.empty()) m.Summary = buildRuleSummary(m.Description, id);
    // When two rules share an id, the later one replaces the earlier.
    out[id] = std::move(m);
  }
  return out;
}

OperationValidity buildOperationValidity(const ::openapi::linter::Output& output, const DocumentInfo& info) {
  OperationValidity out;
  if (!info.Index) return out;
  const ::openapi::openapi::Index& index = *info.Index;
  for (const auto* entry : index.Operations) {
    if (!entry || !entry->Node) continue;
    const std::string id = entry->Node->GetOperationID();
    // Operations start as valid. Those without an id cannot be named in the map and are skipped
    // here and below.
    if (!id.empty()) out[id] = -1;
  }
  for (const support::Error& e : output.Results) {
    const auto* f = support::As<ov::Error>(e);
    if (!f || !f->Node || !(f->Severity == ov::SeverityError)) continue;
    const int line = f->Node->Line;
    // One node can belong to several operations, and an error on it marks each of them that has an
    // id.
    for (const auto* op : index.GetNodeOperations(f->Node)) {
      if (!op || !op->Node) continue;
      const std::string id = op->Node->GetOperationID();
      if (id.empty()) continue;
      auto it = out.find(id);
      if (it == out.end()) {
        // Reached for an operation that the first loop did not list. It enters the map as failing
        // straight away.
        out.emplace(id, line);
      } else if (it->second == -1) {
        it->second = line;
      }
    }
  }
  return out;
}

std::shared_ptr<Result> transformLintResult(const support::Result<::openapi::linter::Output>& outcome,
                                            const DocumentInfo* info, std::string_view specBytes,
                                            const RuleList& registeredRules, bool parseValidOperations,
                                            std::string cliVersion) {
  if (!outcome) {
    std::vector<support::Error> errs = {gerr::MakeError(gerr::ValidationError{.Message = "failed to run linter",
                                                                             .Node = nullptr,
                                                                             .Cause = outcome.error(),
                                                                             .Severity = gerr::SeverityError,
                                                                             .Rule = ""})};
    // No validity map is passed, so after a failed run both operation lists are empty.
    return NewResult(std::nullopt, std::move(errs), std::move(cliVersion), std::nullopt);
  }
  // transformOutput
  report::ValidationReportData data = NewReportData();
  data.SpecBytes = std::string(specBytes);
  data.RuleMetadata = buildRuleMetadata(registeredRules);
  std::vector<support::Error> errs;
  errs.reserve(outcome->Results.size());
  data.Results.reserve(outcome->Results.size());
  for (const support::Error& e : outcome->Results) {
    const auto* f = support::As<ov::Error>(e);
    if (!f) {
      // Goes into the error list only. The report holds nothing but findings.
      errs.push_back(PlainAsFinding(e));
      continue;
    }
    data.Results.push_back(e);
    Count(data.Statistics, f->Severity);
    // Covers findings whose rule is not among the registered ones. Texts already built from a
    // registered rule are kept.
    if (!data.RuleMetadata.contains(f->Rule)) data.RuleMetadata.emplace(f->Rule, getRuleMetadataForID(f->Rule));
    errs.push_back(convertValidationError(*f));
  }
  std::optional<OperationValidity> validity;
  // Left absent unless requested and a document is given. The getters treat an absent map like an
  // empty one.
  if (parseValidOperations && info) validity = buildOperationValidity(*outcome, *info);
  return NewResult(std::move(data), std::move(errs), std::move(cliVersion), std::move(validity));
}

}  // namespace generator::validation
