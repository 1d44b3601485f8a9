// The HTML reports of the tool (change reports, lint reports) and where the user finds them.
//
// `UploadReport` hands a report to the registered uploader, else to the platform's report
// upload with the configured API key, and answers its short link; without a key, or when the
// upload fails (a warning is logged), the report is written to a new file in `.vantorel/temp`
// of the user's home directory (the system's temporary directory when there is no home) and
// its path is answered.
//
//   auto report = reports::UploadReport(ctx, html, reports::kTypeLinting);
//   if (report) log::From(ctx).Info(report->Message);   // "Lint report written to: /home/…/lint-report-….html"
//
// Thread-safety: `UploadReport` may run on several threads; `SetUploader` is called at start-up.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "support/context.h"
#include "support/errors.h"

namespace cli::reports {

inline constexpr std::string_view kTypeChanges = "changes";
inline constexpr std::string_view kTypeLinting = "linting";

struct ReportResult {
  std::string Message;
  std::string URL;        // the short link of an uploaded report
  std::string LocalPath;  // the local file of a report written locally
  std::string Digest;     // MD5 of the report, lower-case hex; set only when uploaded
  std::string Type;

  // `URL` when set, else `LocalPath`.
  const std::string& Location() const { return URL.empty() ? LocalPath : URL; }
  // "API Change report", "Lint report" or "Report", by type.
  std::string Title() const;
};

// Uploads the report (bytes, type, file name "<digest>.html") and answers the report's URL.
using Uploader = std::function<support::Result<std::string>(const support::Context& ctx, std::string_view report,
                                                            std::string_view type, std::string_view fileName)>;
// Replaces the upload (tests); an empty function restores the platform's.
void SetUploader(Uploader uploader);

// Only a failure of the local write is an error.
support::Result<ReportResult> UploadReport(const support::Context& ctx, std::string_view report, std::string_view type);

// Writes the report to a new file "<kebab title>-<digest>-<random>.html" of the local report
// directory.
support::Result<ReportResult> writeLocally(std::string_view digest, std::string_view report, std::string_view type);

// `.vantorel/temp` of the home directory, or of the system's temporary directory without one.
std::string LocalReportDir();

}  // namespace cli::reports
