// The SDK changelog of one generated target: what changed in the SDK between the previous
// generation's document and this one's.
//
// `ComputeAndStoreSDKChangelog` builds the SDK model of both documents and compares them method
// by method (generator/pkg/changes). When methods changed, it writes into
// `<project>/.vantorel/logs/changes` byte copies of both documents (`old.openapi.yaml`,
// `new.openapi.yaml`), the full Markdown report (`changes.md`) and the HTML page
// (`changes.html`), uploads the page to the platform, and stores two version-report entries for
// the CI: "SDK_CHANGELOG_<target>" with the compact Markdown (and a link to the uploaded report)
// for the pull request, "COMMIT_MESSAGE_<target>" with the compact Markdown alone for the
// commit. Local files that cannot be written, and a failed upload, are warnings; failing to
// store an entry fails the call. Progress is shown as substeps of the given step.
//
//   auto got = sdkchangelog::ComputeAndStoreSDKChangelog(ctx, {.OldSpecPath = old, .NewSpecPath = now,
//                                                              .OutputDir = "sdk", .ProjectDir = ".",
//                                                              .Language = "typescript", .TargetName = "ts"});
//   if (!got) warn(got.error());   // got->Markdown is empty when nothing changed
//
// Thread-safety: one call per target at a time (the files of the changes folder are shared by
// the targets of a project).
#pragma once

#include <functional>
#include <string>

#include "cli/internal/workflowTracking/workflow_step.h"
#include "generator/pkg/changes/changes.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::run {
struct SDKChangelogRequest;
}

namespace cli::sdkchangelog {

struct ChangelogRequest {
  std::string OldSpecPath{};
  std::string NewSpecPath{};
  std::string OutputDir{};
  std::string ProjectDir{};
  std::string Language{};
  bool Verbose = false;
  std::string TargetName{};
  workflowTracking::WorkflowStepPtr Step{};
  // Keeps the method differences for which it returns true; none: all of them.
  std::function<bool(const generator::changes::MethodDiff&)> Filter{};
};

struct ChangelogResult {
  std::string Markdown;   // the compact Markdown; empty when nothing changed
  std::string ReportURL;  // the uploaded report's link; empty when it was only kept locally
};

support::Result<ChangelogResult> ComputeAndStoreSDKChangelog(const support::Context& ctx, const ChangelogRequest& req);

// The target stage's service: the request of the run, with the MCP filter when the target is
// an MCP server; the compact Markdown.
support::Result<std::string> ForTarget(const support::Context& ctx, const run::SDKChangelogRequest& req);

// ---- internals, for tests
support::Error storeSDKChangelogForPullRequestDescription(const support::Context& ctx, const std::string& targetName,
                                                          const std::string& markdown, const std::string& reportURL);
support::Error storeKeyValueForPullRequestDescription(const support::Context& ctx, const std::string& key,
                                                      const std::string& text, const std::string& reportType);

}  // namespace cli::sdkchangelog
