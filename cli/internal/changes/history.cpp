/*
 * Compares two documents through the core change analysis and wraps the resulting history, which
 * then yields an HTML page or a short summary on request, each built anew from the stored commits.
 */
#include "cli/internal/changes/history.h"

#include <chrono>

#include "core/changes/changes.h"
#include "core/changes/html-report/html_report.h"
#include "core/changes/summary.h"

namespace cli::changes {
namespace ch = core::changes;

std::pair<Changes, support::Error> GetChanges(const support::Context& ctx, std::string_view oldLocation,
                                              std::string_view newLocation) {
  auto [commits, errs] = ch::GetChanges(ctx, oldLocation, newLocation, ch::SummaryOptions{});
  return {Changes(std::move(commits)), support::Join(errs)};
}

std::string Changes::GetHTMLReport() const {
  auto report = ch::html_report::NewHTMLReport(/*disableTimestamp=*/false, std::chrono::system_clock::now(), commits_);
  return report ? report->GenerateReport(/*testMode=*/false) : std::string();
}

support::Result<Summary> Changes::GetSummary() const {
  auto details = ch::GetSummaryDetails(commits_);
  if (!details) return std::unexpected(details.error());
  Summary out;
  out.Text = std::move(details->Text);
  out.Table = std::move(details->Rows);
  // Decided from `out.Table`, because the rows were moved out of `details` just above; a single
  // row is enough for "patch".
  out.Bump = out.Table.empty() ? VersionBump("none") : VersionBump("patch");
  return out;
}

}  // namespace cli::changes
