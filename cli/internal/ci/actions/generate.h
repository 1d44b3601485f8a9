// The CI generate step (`RunWorkflow`): pins the CLI version, loads and checks the workflow,
// works on the branch its mode asks for, runs the workflow (ci/run), writes the matrix report
// files, adds a RELEASES.md section, commits and pushes, and finalises by mode: a pull request
// ("pr"), or merge, GitHub releases and registry tags ("direct"). The automation branch is
// deleted when the step ends where `shouldDeleteBranch` says so, never the branch of an open
// pull request.
//
//   if (auto err = actions::RunWorkflow(ctx)) return err;
//
// Report files take their name from INPUT_TARGET, which must name a target of the workflow
// and hold no "/", "\\" or "..". The empty-commit request goes to the platform's address
// (VANTOREL_SERVER_URL when it is an allowed one, else the public service), with the key only
// in its header and only over https or to the local machine.
//
// Thread-safety: one step task; variables change through the step's setter.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/internal/ci/actions/actions.h"
#include "cli/internal/ci/git/git.h"
#include "cli/internal/ci/releases/releases.h"
#include "cli/internal/ci/run/run.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::ci::actions {

// The seams of the generate step; each empty one is the product's own.
struct GenerateOptions {
  run::Bridge Bridge{};                              // how the workflow runs
  git::PublishingEventFunc PublishingEvent{};        // publishing events of the releases (actions::PublishingEvent)
  std::function<support::Error(const support::Context&, const std::vector<std::string>& tags,
                               const std::vector<std::string>& sources, const std::vector<std::string>& codeSamples)>
      TagPromote{};                                  // tagbridge::TagPromote
  std::string EmptyCommitBaseURL{};                  // the platform API; empty: the session's server
};

support::Error RunWorkflow(const support::Context& ctx, const StepEnv& env = {}, const GenerateOptions& options = {});

// The per-target report of matrix mode, JSON keys in this order.
struct TargetGenerationReport {
  std::string Target;
  std::optional<versioning::MergedVersionReport> VersionReport;
  std::string LintingReportURL;
  std::string ChangesReportURL;
  std::string OpenAPIChangeSummary;
  std::string VantorelVersion;
  bool ManualBump = false;
};

struct TargetTestReportFile {
  std::string Target;
  bool Success = false;
  std::string URL;
};

bool shouldDeleteBranch(bool success, const StepEnv& env = {});

// The target name INPUT_TARGET gives as a file name: a name of the workflow's targets without
// "/", "\\" or ".."; else "invalid target name %q: not a target of the workflow".
support::Error checkReportTarget(const std::string& target, const StepEnv& env = {});

// Paths relative to the current directory; empty when nothing was written.
support::Result<std::string> writeGenerationReport(TargetGenerationReport report, const StepEnv& env = {});
support::Result<std::string> writeTestReports(const std::map<std::string, ::cli::run::TargetTestResult>& results,
                                              const StepEnv& env = {});

support::Result<std::string> getReleasesDir(const StepEnv& env = {});
support::Result<releases::ReleasesInfo> getReleasesInfo(const StepEnv& env = {});

// POST {base}/v1/github/empty_commit with {"branch","org","repo_name"}; only 200 succeeds.
support::Error fireEmptyCommit(const std::string& org, const std::string& repoName, const std::string& branch,
                               const StepEnv& env = {}, const std::string& baseURL = {});

// The pinned version: "latest" for an empty input, else the input with "v" put in front.
std::string pinnedVersion(const std::string& input);

// The JSON text of the reports (two-space indentation, no trailing newline).
std::string encodeGenerationReport(const TargetGenerationReport& report);
std::string encodeTestReport(const TargetTestReportFile& report);

}  // namespace cli::ci::actions
