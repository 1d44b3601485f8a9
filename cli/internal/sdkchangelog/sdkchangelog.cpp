/*
 * Compares two API documents as SDK models and carries the result to local files, the platform and
 * the version report. `ForTarget` turns a run's request into a `ChangelogRequest` for
 * `ComputeAndStoreSDKChangelog`, which wraps `Compute` and converts a thrown exception into an
 * ordinary error. Inside `Compute` the order matters: the upload precedes the version-report
 * entries because the pull request text carries the link it returns. The two store functions take
 * each entry down to `versioning::AddVersionReport`.
 */
#include "cli/internal/sdkchangelog/sdkchangelog.h"

#include <execinfo.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "cli/internal/log/generator_adapter.h"
#include "cli/internal/log/log.h"
#include "cli/internal/reports/reports.h"
#include "cli/internal/run/target.h"
#include "generator/pkg/changes/render.h"
#include "support/fs/fs.h"
#include "support/task/panic.h"
#include "versioning/version_report.h"

namespace cli::sdkchangelog {

namespace fs = support::fs;
namespace changes = generator::changes;
namespace wt = workflowTracking;

namespace {

// The two accepted report types; they select which text field
// `storeKeyValueForPullRequestDescription` fills.
constexpr std::string_view kPRReport = "pr_report";
constexpr std::string_view kCommitReport = "commit_report";

// The frames of the task at the point where the failure was caught.
std::string StackTrace() {
  // A deeper stack is cut to its 64 innermost frames.
  void* frames[64];
  const int n = ::backtrace(frames, 64);
  // `backtrace_symbols` allocates the array and its strings as one block, so a single `free`
  // releases both. It returns null when that allocation fails, and each frame is then printed as
  // "?".
  std::unique_ptr<char*, decltype(&std::free)> names(::backtrace_symbols(frames, n), &std::free);
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += names ? names.get()[i] : "?";
    out += "\n";
  }
  return out;
}

// Copies one document. Either failure ends as a warning in the caller's wording, whose `%s` takes
// the error message, so a copy that fails does not stop the changelog.
void WriteCopy(const log::Logger& logger, const std::string& from, const std::string& to, std::string_view readFailed,
               std::string_view writeFailed) {
  auto data = fs::OS().ReadFile(from);
  if (!data) {
    logger.Warnf(readFailed, data.error().Message());
    return;
  }
  if (support::Error err = fs::OS().WriteFile(to, *data, 0644)) logger.Warnf(writeFailed, err.Message());
}

support::Result<ChangelogResult> Compute(const support::Context& ctx, const ChangelogRequest& req) {
  const log::Logger logger = log::From(ctx);
  // Without both documents there is nothing to compare. The empty result counts as success, and no
  // substep is created for it.
  if (req.OldSpecPath.empty() || req.NewSpecPath.empty()) {
    logger.Infof("Skipping SDK changelog generation - missing spec paths (old: %s, new: %s)", req.OldSpecPath,
                 req.NewSpecPath);
    return ChangelogResult{};
  }
  // Null when the caller follows no progress, so later uses of `computing` and `upload` test for
  // it.
  wt::WorkflowStepPtr computing = req.Step ? wt::NewSubstep(req.Step, "Computing SDK Changelog") : nullptr;

  const generator::logging::LoggerPtr genLogger = log::GeneratorLogger(logger);
  // The two configurations differ only in `SchemaPath`; language, output folder and logger are the
  // same on both sides.
  changes::ChangesParams params{
      .OldConfig = {.Target = req.Language, .SchemaPath = req.OldSpecPath, .OutDir = req.OutputDir,
                    .Logger = genLogger, .Tracer = nullptr, .Verbose = req.Verbose},
      .NewConfig = {.Target = req.Language, .SchemaPath = req.NewSpecPath, .OutDir = req.OutputDir,
                    .Logger = genLogger, .Tracer = nullptr, .Verbose = req.Verbose},
  };
  auto diff = changes::Changes(ctx, params);
  if (!diff) {
    logger.Errorf("an error occurred while computing changes between prior generation and current generation for %s "
                  "target (language: %s). error: %s",
                  req.TargetName, req.Language, diff.error().Message());
    return std::unexpected(diff.error());
  }
  // Filtering comes before the emptiness check, so a run whose changes are all rejected ends like
  // one without changes: no files, no upload, no entries.
  if (req.Filter) {
    std::erase_if(diff->Diffs, [&](const changes::MethodDiff& d) { return !req.Filter(d); });
  }
  if (diff->Diffs.empty()) {
    logger.Infof("0 changes detected for %s target changelog (language: %s)", req.TargetName, req.Language);
    if (computing) computing->Skip("No changes detected");
    return ChangelogResult{};
  }

  // `compact` goes to the version report and the caller, `full` to changes.md, and `html` both to
  // changes.html and to the upload.
  const std::string compact = changes::ToMarkdown(*diff, "compact");
  const std::string full = changes::ToMarkdown(*diff, "full");
  const std::string html = changes::ToHTML(*diff);

  const std::string dir = fs::Join(fs::Join(fs::Join(req.ProjectDir, ".vantorel"), "logs"), "changes");
  // Without the folder all four files are given up with one warning. The upload and the entries
  // still follow, since they work from the strings in memory.
  if (support::Error err = fs::OS().MkdirAll(dir, 0755)) {
    logger.Warnf("Failed to create changes directory: %s", err.Message());
  } else {
    WriteCopy(logger, req.OldSpecPath, fs::Join(dir, "old.openapi.yaml"), "Failed to read old spec: %s",
              "Failed to write old spec: %s");
    WriteCopy(logger, req.NewSpecPath, fs::Join(dir, "new.openapi.yaml"), "Failed to read new spec: %s",
              "Failed to write new spec: %s");
    if (support::Error err = fs::OS().WriteFile(fs::Join(dir, "changes.md"), full, 0644)) {
      logger.Warnf("Failed to write SDK changelog markdown: %s", err.Message());
    }
    if (support::Error err = fs::OS().WriteFile(fs::Join(dir, "changes.html"), html, 0644)) {
      logger.Warnf("Failed to write SDK changelog HTML: %s", err.Message());
    }
    logger.Infof("SDK changelog written to %s", dir);
  }

  wt::WorkflowStepPtr upload = computing ? wt::NewSubstep(computing, "Uploading SDK Changelog Report") : nullptr;
  // Stays empty when the upload fails, which leaves the link out of the pull request text.
  std::string url;
  auto uploaded = reports::UploadReport(ctx, html, reports::kTypeChanges);
  if (uploaded) {
    logger.Info(uploaded->Message);
    if (upload) upload->Succeed();
    url = uploaded->URL;
  } else {
    logger.Warnf("Failed to upload SDK changelog report: %s", uploaded.error().Message());
    if (upload) upload->Skip("Upload failed");
  }

  // No status is set on this substep here; the test finds it as "success" once `computing` has
  // succeeded.
  if (computing) wt::NewSubstep(computing, "Storing PR Description");
  if (support::Error err = storeSDKChangelogForPullRequestDescription(ctx, req.TargetName, compact, url)) {
    logger.Warnf("Error generating new changelog: %s", err.Message());
    return std::unexpected(err);
  }
  if (computing) computing->Succeed();
  return ChangelogResult{.Markdown = compact, .ReportURL = url};
}

}  // namespace

support::Result<ChangelogResult> ComputeAndStoreSDKChangelog(const support::Context& ctx, const ChangelogRequest& req) {
  try {
    return Compute(ctx, req);
  } catch (...) {
    // Called inside the handler because the current exception exists only there.
    const support::Error failure = support::task::ErrorFromCurrentException();
    log::From(ctx).Errorf("Panic recovered in ComputeAndStoreSDKChangelog: %v\nStack trace:\n%s", failure.Message(),
                          StackTrace());
    return std::unexpected(support::Errorf("panic occurred during SDK changelog generation: %v", failure.Message()));
  }
}

support::Result<std::string> ForTarget(const support::Context& ctx, const run::SDKChangelogRequest& r) {
  ChangelogRequest req{.OldSpecPath = r.OldSpecPath,
                       .NewSpecPath = r.NewSpecPath,
                       .OutputDir = r.OutputDir,
                       .ProjectDir = r.ProjectDir,
                       .Language = r.Language,
                       .Verbose = r.Verbose,
                       .TargetName = r.TargetName,
                       .Step = r.ParentStep};
  // Without the flag `Filter` stays empty, which `Compute` tests before calling it.
  if (r.MCPOperationsOnly) req.Filter = [](const changes::MethodDiff& d) { return changes::IsOperationMCPEnabled(d); };
  auto got = ComputeAndStoreSDKChangelog(ctx, req);
  if (!got) return std::unexpected(got.error());
  // The caller gets the Markdown alone; the report link has already gone into the stored entry.
  return got->Markdown;
}

// Stores the pair of entries for one target. The commit entry is tried only after the pull request
// entry was stored, so an error can mean that neither is there or that only the first is.
support::Error storeSDKChangelogForPullRequestDescription(const support::Context& ctx, const std::string& targetName,
                                                          const std::string& markdown, const std::string& reportURL) {
  std::string pr = markdown;
  if (!reportURL.empty()) pr += support::Sprintf("\n\n[View full SDK changelog](%s)", reportURL);
  support::Error err = storeKeyValueForPullRequestDescription(ctx, "SDK_CHANGELOG_" + targetName, pr, std::string(kPRReport));
  if (!err) {
    err = storeKeyValueForPullRequestDescription(ctx, "COMMIT_MESSAGE_" + targetName, markdown, std::string(kCommitReport));
  }
  if (err) log::From(ctx).Warnf("error computing changes: %s", err.Message());
  return err;
}

// Stores one entry. The type is checked first, so an unknown one leaves the version report
// untouched.
support::Error storeKeyValueForPullRequestDescription(const support::Context& ctx, const std::string& key,
                                                      const std::string& text, const std::string& reportType) {
  if (reportType != kPRReport && reportType != kCommitReport) {
    return support::Errorf("unknown report type passed -> %s", reportType);
  }
  versioning::VersionReport report;
  report.Key = key;
  // The entry carries text only: it names no version bump and does not demand a generation.
  report.Priority = 6;
  report.BumpType = versioning::BumpNone;
  report.MustGenerate = false;
  if (reportType == kPRReport) {
    report.PRReport = text;
  } else {
    report.CommitReport = text;
  }
  if (support::Error err = versioning::AddVersionReport(report)) {
    log::From(ctx).Warnf("failed to add version report. key: %s, report: %s, error: %s", key, text, err.Message());
    return err;
  }
  return {};
}

}  // namespace cli::sdkchangelog
