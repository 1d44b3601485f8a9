#include "cli/internal/reports/reports.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <random>

#include "cli/internal/links/links.h"
#include "cli/internal/log/log.h"
#include "cli/internal/sdk/sdk.h"
#include "core/events/telemetry.h"
#include "support/fs/fs.h"
#include "support/hash/digests.h"

namespace cli::reports {

namespace {

std::mutex& UploaderMu() {
  static std::mutex mu;
  return mu;
}
Uploader& UploaderSlot() {
  static Uploader* u = new Uploader();
  return *u;
}

std::string KebabTitle(std::string_view type) {
  if (type == kTypeChanges) return "api-change-report";
  if (type == kTypeLinting) return "lint-report";
  return "report";
}

std::string RandomDigits() {
  static std::mutex mu;
  static std::mt19937_64 gen{std::random_device{}()};
  std::lock_guard lock(mu);
  return std::to_string(gen() % 10'000'000'000ULL);
}

}  // namespace

std::string ReportResult::Title() const {
  if (Type == kTypeChanges) return "API Change report";
  if (Type == kTypeLinting) return "Lint report";
  return "Report";
}

void SetUploader(Uploader uploader) {
  std::lock_guard lock(UploaderMu());
  UploaderSlot() = std::move(uploader);
}

std::string LocalReportDir() {
  const char* home = std::getenv("HOME");
  const std::string base = home && *home ? std::string(home) : support::fs::OS().TempDir();
  return support::fs::Join(support::fs::Join(base, ".vantorel"), "temp");
}

support::Result<ReportResult> writeLocally(std::string_view digest, std::string_view report, std::string_view type) {
  const std::string dir = LocalReportDir();
  if (support::Error err = support::fs::OS().MkdirAll(dir, 0777)) return std::unexpected(err);
  const std::string prefix = KebabTitle(type) + "-" + std::string(digest) + "-";
  // A new file every time: created exclusively under a random name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = support::fs::Join(dir, prefix + RandomDigits() + ".html");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(support::fs::MakePathError("open", path, errno));
    }
    std::size_t done = 0;
    while (done < report.size()) {
      ssize_t n = ::write(fd, report.data() + done, report.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        const int code = errno;
        ::close(fd);
        return std::unexpected(support::fs::MakePathError("write", path, code));
      }
      done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return std::unexpected(support::fs::MakePathError("close", path, errno));
    ReportResult r;
    r.Type = std::string(type);
    r.LocalPath = path;
    r.Message = r.Title() + " written to: " + path;
    return r;
  }
  return std::unexpected(support::Errorf("failed to create a report file in %s", dir));
}

support::Result<ReportResult> UploadReport(const support::Context& ctx, std::string_view report, std::string_view type) {
  auto digest = support::hash::Md5Hex(report);
  if (!digest) return std::unexpected(digest.error());
  Uploader upload;
  {
    std::lock_guard lock(UploaderMu());
    upload = UploaderSlot();
  }
  if (!upload) {
    // The platform's report upload with the configured key; without a key the report is
    // written locally and nothing is contacted.
    auto platform = sdk::InitSDK();
    if (!platform) return writeLocally(*digest, report, type);
    upload = [platform = *platform](const support::Context& c, std::string_view bytes, std::string_view reportType,
                                    std::string_view fileName) -> support::Result<std::string> {
      platform_client::operations::UploadReportRequestBody body;
      body.Data.Type = platform_client::shared::Type(std::string(reportType));
      body.File.FileName = std::string(fileName);
      body.File.Content = support::reflect::AnyValue(std::string(bytes));
      auto res = platform->Reports->UploadReport(c, body);
      if (!res) return std::unexpected(res.error());
      return res->UploadedReport ? res->UploadedReport->URL : std::string();
    };
  }
  auto url = upload(ctx, report, type, *digest + ".html");
  if (!url) {
    log::From(ctx).Warnf("Failed to upload report to Vantorel %s", url.error().Message());
    return writeLocally(*digest, report, type);
  }
  if (core::events::EventPtr event = core::events::GetTelemetryEventFromContext(ctx)) {
    if (type == kTypeChanges) event->OpenapiDiffReportDigest = *digest;
    if (type == kTypeLinting) event->LintReportDigest = *digest;
  }
  ReportResult r;
  r.Type = std::string(type);
  r.URL = links::Shorten(ctx, *url);
  r.Digest = *digest;
  r.Message = r.Title() + " available to view at: " + r.URL;
  return r;
}

}  // namespace cli::reports
