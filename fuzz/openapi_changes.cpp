// libFuzzer target for the change comparison: the input is cut into two documents (at the
// first line "--- 8< ---", else in the middle); both are compared in either order and each with
// itself, and the records are summarised and made into report data. Nothing may crash or hang,
// and a document compared with itself has no change.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/changes/compare.h"
#include "core/changes/html-report/html_report.h"
#include "core/changes/summary.h"

namespace {

namespace ch = core::changes;

void Use(const ch::RecordPtr& record) {
  if (!record) return;
  std::vector<ch::ChangeCommit> commits(2);
  commits[0].Changes = record;
  (void)ch::GetSummaryDetails(commits);
  auto [tree, stats] = ch::html_report::BuildTree(*record);
  if (stats.Total != ch::TotalChanges(record.get())) std::abort();
  (void)ch::html_report::ReportJSON(ch::html_report::NewHTMLReport(false, {}, commits)->GetHTMLReport());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kCut = "\n--- 8< ---\n";
  std::string_view left, right;
  if (const auto at = text.find(kCut); at != std::string_view::npos) {
    left = text.substr(0, at);
    right = text.substr(at + kCut.size());
  } else {
    left = text.substr(0, size / 2);
    right = text.substr(size / 2);
  }
  // No file or remote references: a fuzzed document must not reach outside.
  const ch::DocumentConfiguration cfg{};
  auto a = ch::ParseDocument({}, left, cfg);
  auto b = ch::ParseDocument({}, right, cfg);
  if (a) {
    if (ch::CompareDocuments(*a, *a).Changes) std::abort();
  }
  if (a && b) {
    Use(ch::CompareDocuments(*a, *b).Changes);
    Use(ch::CompareDocuments(*b, *a).Changes);
  }
  return 0;
}
