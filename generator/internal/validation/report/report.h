// The linting report: one self-contained HTML page listing the findings of a generation
// validation by category and by rule, with counts, rule texts and a source excerpt for every
// finding.
//
//   report::ValidationReportData data = ...;            // usually a validation Result's
//   std::string page = report::GenerateReport(data, /*testMode=*/false, "1.2.3");
//
// Every text that comes from the document or the findings (messages, rule texts, source lines,
// file names) is HTML-escaped, in element content and in attribute values alike, so document
// texts never become markup. The page holds its own stylesheet and scripts; the only thing it
// reaches for is a web font, with system fonts behind it, so it works offline.
//
// Thread-safety: no shared state; `GenerateReport` may run on several threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"
#include "support/yaml/node.h"

namespace generator::validation::report {

struct RuleCategory {
  std::string ID;
  std::string Name;
  std::string Description;
};

struct ReportStatistics {
  int TotalErrors = 0;
  int TotalWarnings = 0;
  int TotalHints = 0;
};

struct RuleMetadata {
  std::string Summary;
  std::string Description;
  std::string HowToFix;
};

using RuleMetadataMap = std::map<std::string, RuleMetadata>;

// What a validation result keeps for the report.
struct ValidationReportData {
  std::vector<support::Error> Results;  // validation findings
  std::vector<RuleCategory> Categories;  // left empty; the page computes its own
  ReportStatistics Statistics;
  std::string SpecBytes;
  std::chrono::system_clock::time_point Generated{};
  RuleMetadataMap RuleMetadata;
};

// The 22 categories, in page order.
const std::vector<RuleCategory>& buildCategories();

// The page for `data`. Never fails: a page that cannot be rendered becomes the text
// "failed to render: %v".
std::string GenerateReport(const ValidationReportData& data, bool testMode, std::string_view version);

// The functions the page is built with (exposed for tests).
void sortResults(std::vector<support::Error>& results);
std::string timeGenerated(std::chrono::system_clock::time_point t);
std::vector<support::Error> extractResultsForCategory(std::string_view category,
                                                      std::vector<support::Error>& results);
std::vector<support::Error> limitResults(const std::vector<support::Error>& results, std::size_t max);
bool hasMore(std::size_t total, std::size_t max);
std::size_t moreCount(std::size_t total, std::size_t max);
std::map<std::string, std::vector<support::Error>> groupByRule(const std::vector<support::Error>& results);
std::vector<std::string> getRuleKeys(const std::map<std::string, std::vector<support::Error>>& groups);
std::string_view ruleSeverityIcon(std::string_view severity);
std::string renderSource(const support::Error& finding, const std::vector<std::string_view>& lines);
// The shown part of one source line: the whole line up to `kMaxSourceLineBytes`, else that many
// bytes around `column` (1-based; whole UTF-8 sequences), with "..." where text is left out.
inline constexpr std::size_t kMaxSourceLineBytes = 1000;
std::string sourceWindow(std::string_view text, int column);
int getNodeLine(const support::yaml::NodePtr& node);
int getNodeColumn(const support::yaml::NodePtr& node);
std::string formatErrorMessage(const support::Error& err);

}  // namespace generator::validation::report
