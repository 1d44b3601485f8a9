// The core of the CI generate step: before the workflow runs, every selected target's
// `gen.lock` gives the previous generation version, and the publishing outputs, installation
// URLs and repository subdirectories are worked out; the workflow runs inside a version-report
// capture; afterwards each target directory is compared with git to learn what regenerated.
//
//   run::GitDirChecker checker(g);                     // g: the step's ci::git::Git
//   run::Output out = run::Run(ctx, checker, pr, workflow, env);
//   // out.Outputs holds what was written so far, also with out.Err
//
// A target is selected when INPUT_TARGET is empty, "all" or its name. Output keys are per
// language: "-" becomes "_" (mcp-typescript → mcp_typescript_regenerated).
//
// Thread-safety: one step task; the bridge sets process-wide variables (see runbridge.h).
#pragma once

#include <map>
#include <optional>
#include <string>

#include "cli/internal/ci/actions/actions.h"
#include "cli/internal/ci/git/git.h"
#include "cli/internal/ci/runbridge/runbridge.h"
#include "cli/internal/ci/versionbumps/versionbumps.h"
#include "config/lockfile/lockfile.h"
#include "config/workflow/workflow.h"
#include "support/context.h"
#include "versioning/version_report.h"

namespace cli::ci::run {

struct LanguageGenInfo {
  std::string PackageName;
  std::string Version;
};

struct GenerationInfo {
  std::string VantorelVersion;
  std::string GenerationVersion;
  std::string OpenAPIDocVersion;
  std::map<std::string, LanguageGenInfo> Languages;
  bool HasTestingEnabled = false;
};

struct RunResult {
  std::optional<GenerationInfo> GenInfo;
  std::string OpenAPIChangeSummary;
  std::string LintingReportURL;
  std::string ChangesReportURL;
  std::optional<versioning::MergedVersionReport> VersioningReport;  // never filled by Run
  versionbumps::VersioningInfo VersioningInfo;
  std::map<std::string, std::string> ReleaseNotes;  // by language
  std::map<std::string, ::cli::run::TargetTestResult> TestResults;
};

// Whether a directory changed significantly, given expected replacements (old text to new).
class Git {
 public:
  virtual ~Git() = default;
  virtual support::Result<git::Dirty> CheckDirDirty(const std::string& dir,
                                                    const std::map<std::string, std::string>& ignore) const = 0;
};

// The CI git handle as a `Git`.
class GitDirChecker : public Git {
 public:
  explicit GitDirChecker(const git::Git& g) : git_(g) {}
  support::Result<git::Dirty> CheckDirDirty(const std::string& dir,
                                            const std::map<std::string, std::string>& ignore) const override {
    return git_.CheckDirDirty(dir, ignore);
  }

 private:
  const git::Git& git_;
};

struct Output {
  std::optional<RunResult> Result;
  actions::Outputs Outputs;
  support::Error Err;
};

// How the workflow is run; `runbridge::Run` unless a test gives another.
using Bridge = std::function<runbridge::Outcome(const support::Context&, bool sourceOnly,
                                                const std::map<std::string, std::string>& installationURLs,
                                                const std::string& repoURL,
                                                const std::map<std::string, std::string>& repoSubdirs,
                                                const std::optional<std::string>& bump)>;

Output Run(const support::Context& ctx, const Git& git, const ::cli::github::PullRequest* pr,
           const ::config::workflow::Workflow& workflow, const actions::StepEnv& env = {}, Bridge bridge = {});

// Writes "publish_<lang>" and, where they apply, "use_sonatype_legacy" and
// "use_pypi_trusted_publishing" for the target.
void AddTargetPublishOutputs(const ::config::workflow::Target& target, actions::Outputs& outputs,
                             const std::optional<std::string>& installationURL);

// The previous generation version extended by the lock file's features of `language`.
std::string getPreviousGenVersion(const ::config::lockfile::LockFile& lock, const std::string& language,
                                  std::string so_far);

// The installation URL of a target of `language` in the relative directory, or empty.
std::string getInstallationURL(const std::string& language, const std::string& relativeDir,
                               const actions::StepEnv& env = {});

// GITHUB_SERVER_URL "/" the repository ".git".
std::string getRepoURL(const actions::StepEnv& env = {});

// `go mod tidy`, then `go generate ./...`, in the current directory.
support::Error triggerGoGenerate();

// The output key of a language: every "-" as "_".
std::string OutputLanguage(std::string_view language);

}  // namespace cli::ci::run
