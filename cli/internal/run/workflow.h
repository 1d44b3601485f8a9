// The workflow runner: executes one project's `workflow.yaml` for one invocation.
//
// `NewWorkflow` finds and loads the workflow file from the current directory (with
// `workflow.local.yaml` laid over it), makes the project directory current, loads the previous
// `workflow.lock`, applies the options in order (a later option wins) and creates the root
// step of the run's step tree. `Clone` builds a fresh runner with the same selection and
// flags for a second run; a clone skips linting unless a caller's option turns it back on.
//
//   auto runner = run::NewWorkflow(ctx, {run::WithSource("petstore"), run::WithSkipSnapshot(true)});
//   if (!runner) return runner.error();
//
// Paths: the temporary directory (`TempDir`) and the lock file are derived from `ProjectDir`
// once, so nothing the runner does later depends on the process's current directory.
//
// Thread-safety: a runner belongs to the thread that runs it; the source stage guards the
// fields it shares with the tasks preparing referenced sources by `sourceMu` and
// `sourceInflightMu`; the result maps `SourceResults` and `TargetResults`, `Error` and `Duration`
// are written under `sourceMu`, so a reader on another thread copies them under it.
// `randomLetters` may be called from any thread.
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/internal/reports/reports.h"
#include "cli/internal/validation/validation.h"
#include "cli/internal/workflowTracking/workflow_step.h"
#include "config/workflow/load.h"
#include "config/workflow/workflow.h"
#include "core/download/download.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::sdkgen {
struct CancellableGeneration;
struct StreamableGeneration;
}  // namespace cli::sdkgen
namespace generator::generate {
class Generator;
struct RenderedUsageSnippets;
}  // namespace generator::generate

namespace cli::run {

struct SourceResult;
struct TargetResult;
struct sourceInflight;
namespace detail {
struct SourceRun;
}

struct TargetTestResult {
  bool Success = false;
  std::string URL;
};

// The phase of a source run reported to `OnSourceResult` ("Fetching spec", "Overlaying",
// "Transforming", "Linting", "Uploading spec", "Completed").
using SourceStepID = std::string;
using SourceResultCallback = std::function<support::Error(const SourceResult&, const SourceStepID&)>;

// The variable with which the user lets a workflow's URL inputs and overlays reach loopback,
// link-local and private addresses ("1" or "true"), such as a document served on localhost.
inline constexpr const char* kAllowPrivateAddressesEnv = "VANTOREL_ALLOW_PRIVATE_ADDRESSES";
bool PrivateAddressesAllowed();

class Workflow;
using Opt = std::function<void(Workflow&)>;

class Workflow {
 public:
  std::string Target;
  std::string Source;
  std::string Repo;
  std::string SetVersion;
  bool Debug = false;
  bool ShouldCompile = true;
  bool Verbose = false;
  bool ForceGeneration = false;
  bool FrozenWorkflowLock = false;
  bool SkipVersioning = false;
  bool SkipLinting = false;
  bool SkipChangeReport = false;
  bool SkipSnapshot = false;
  bool SkipCleanup = false;
  bool FromQuickstart = false;
  bool SkipGenerateLintReport = false;
  std::string SourceLocation;
  std::map<std::string, std::string> RepoSubDirs;
  std::map<std::string, std::string> InstallationURLs;
  std::vector<std::string> RegistryTags;
  bool SkipTesting = false;
  bool BoostrapTests = false;
  bool AutoYes = false;
  bool AllowPrompts = false;
  std::map<std::string, TargetTestResult> TestResults;
  std::string workflowName = "Workflow";
  std::map<std::string, std::string> SDKOverviewURLs;
  workflowTracking::WorkflowStepPtr RootStep;
  ::config::workflow::Workflow workflow;
  std::string workflowRaw;
  std::string ProjectDir;
  std::vector<std::string> validatedDocuments;
  std::vector<std::string> OperationsRemoved;
  std::shared_ptr<::config::workflow::LockFile> lockfile;
  std::shared_ptr<::config::workflow::LockFile> lockfileOld;
  std::map<std::string, bool> computedChanges;
  std::map<std::string, std::shared_ptr<SourceResult>> SourceResults;
  std::vector<std::string> sourceOrder;
  std::map<std::string, std::shared_ptr<TargetResult>> TargetResults;
  SourceResultCallback OnSourceResult;
  std::chrono::nanoseconds Duration{0};
  std::vector<std::string> criticalWarns;
  support::Error Error;
  mutable std::mutex sourceMu;
  std::mutex sourceInflightMu;
  std::map<std::string, std::shared_ptr<::cli::run::sourceInflight>> sourceInflight;
  std::shared_ptr<sdkgen::CancellableGeneration> CancellableGeneration;
  std::shared_ptr<sdkgen::StreamableGeneration> StreamableGeneration;

  // How URL inputs and overlays are downloaded (time-outs, body limit, the addresses they may
  // reach: public ones only unless `PrivateAddressesAllowed`).
  core::download::Settings DownloadSettings;

  // `.vantorel/temp` of the project directory.
  std::string TempDir() const;
  // `path` against the project directory when it is relative.
  std::string ProjectPath(std::string_view path) const;

  // ---- the run (run.cpp)
  // Times `RunInner`, records `Error` and `Duration`, fills the telemetry event.
  support::Error Run(const support::Context& ctx);
  // Selection checks, the sources, the targets, clean-up and `workflow.lock`.
  support::Error RunInner(const support::Context& ctx);
  // `Run` under the live step view with the log captured; afterwards the captured log (failed
  // run, with a lint hint) or the critical warnings. Returns the view's and the run's errors.
  support::Error RunWithVisualization(const support::Context& ctx);
  // The source success block (the target stage adds its own).
  void PrintSuccessSummary(const support::Context& ctx) const;

  // ---- the target stage (target.cpp, target_extras.cpp)
  struct TargetOutcome {
    std::shared_ptr<SourceResult> Source;
    std::shared_ptr<TargetResult> Target;
    support::Error Err;
  };
  // Generates one target end to end and records its lock entry.
  TargetOutcome runTarget(const support::Context& ctx, const std::string& targetID);
  // The links block of the targets' overview pages; nothing without links.
  void printTargetSuccessMessage(const support::Context& ctx) const;
  // Cancels the running generation; "generation is not cancellable" when none runs.
  support::Error CancelGeneration();
  // The code-sample overlay of a generated target: (registry namespace, manifest digest).
  support::Result<std::pair<std::string, std::string>> runCodeSamples(
      const support::Context& ctx, const workflowTracking::WorkflowStepPtr& step, const std::string& language,
      const std::string& documentPath, const std::optional<std::string>& targetOutput,
      const ::config::workflow::CodeSamples& codeSamples,
      const std::optional<generator::generate::RenderedUsageSnippets>& snippets);
  support::Result<std::pair<std::string, std::string>> snapshotCodeSamples(
      const support::Context& ctx, const workflowTracking::WorkflowStepPtr& parentStep, const std::string& overlay,
      const ::config::workflow::CodeSamples& codeSamples);
  support::Result<std::shared_ptr<generator::generate::Generator>> prepareTestingGenerator(const support::Context& ctx);
  support::Error runTesting(const support::Context& ctx, const std::string& targetID,
                            const workflowTracking::WorkflowStepPtr& step, const std::string& outDir,
                            const ::config::workflow::Target& target);

  // ---- the source stage (source.cpp)
  struct SourceOutcome {
    std::string Path;
    std::shared_ptr<SourceResult> Result;
    support::Error Err;
  };
  // Prepares the source once per runner; later and concurrent callers share the outcome.
  SourceOutcome RunSource(const support::Context& ctx, const workflowTracking::WorkflowStepPtr& parentStep,
                          const std::string& sourceID, const std::string& targetID, const std::string& targetLanguage);
  // Lints the document unless this runner linted that path already.
  std::pair<validation::ValidationResultPtr, support::Error> validateDocument(
      const support::Context& ctx, const workflowTracking::WorkflowStepPtr& parentStep, const std::string& sourceID,
      const std::string& documentPath, const std::string& defaultRuleset, const std::string& projectDir,
      const std::string& targetLanguage);
  void printSourceSuccessMessage(const support::Context& ctx) const;
  // Appends a transformation that drops the invalid operations (or unused components), runs the
  // source again and saves `workflow.yaml`.
  SourceOutcome retryWithMinimumViableSpec(const support::Context& ctx,
                                           const workflowTracking::WorkflowStepPtr& parentStep,
                                           const std::string& sourceID, const std::string& targetID,
                                           const validation::ValidationResult& failed);

  // The output location of a source, against the project directory.
  support::Result<std::string> outputLocation(const ::config::workflow::Source& source) const;
  // Name of a new file of the temporary directory: `prefix` + 10 letters + `ext`.
  std::string tempName(std::string_view prefix, std::string_view ext) const;

 private:
  SourceOutcome runSource(const support::Context& ctx, const workflowTracking::WorkflowStepPtr& parentStep,
                          const std::string& sourceID, const std::string& targetID, const std::string& targetLanguage,
                          const std::vector<std::string>& chain);
  SourceOutcome runSourceInner(const support::Context& ctx, const workflowTracking::WorkflowStepPtr& parentStep,
                               const std::string& sourceID, const std::string& targetID,
                               const std::string& targetLanguage, const std::vector<std::string>& chain);
  support::Error snapshotSourceInner(const support::Context& ctx, const workflowTracking::WorkflowStepPtr& tracking,
                                     const std::string& sourceID, const ::config::workflow::Source& source,
                                     const SourceResult& result, const support::Error& lintErr);
 public:
  // ---- registry work (snapshot.cpp, changes.cpp); none of it fails the run.
  // Pushes the prepared document as a new revision (or records the single registry input's
  // revision) and writes the source's lock entry; a source without `registry` block gets one.
  support::Error snapshotSource(const support::Context& ctx, const workflowTracking::WorkflowStepPtr& step,
                                const std::string& sourceID, const ::config::workflow::Source& source,
                                const SourceResult& result, const support::Error& lintErr);
  // "latest", the CI branch, then the `RegistryTags` that apply to the source.
  support::Result<std::vector<std::string>> getRegistryTags(const support::Context& ctx, const std::string& sourceName,
                                                            const support::Error& lintErr) const;
  struct ChangesOutcome {
    std::shared_ptr<reports::ReportResult> Report;
    std::string PriorPath;  // the downloaded prior revision's document
    support::Error Err;
  };
  // Compares the document with the revision `prior` records and publishes the report.
  ChangesOutcome computeChanges(const support::Context& ctx, const workflowTracking::WorkflowStepPtr& step,
                                const std::string& newDocPath, const ::config::workflow::TargetLock& prior);

 private:
  ChangesOutcome computeChangesInner(const support::Context& ctx, const workflowTracking::WorkflowStepPtr& step,
                                     const std::string& newDocPath, const ::config::workflow::TargetLock& prior);

 public:
  // Writes this run's sources' and targets' entries into `workflow.lock` as it is on disk.
  support::Error saveLockfile(const std::vector<std::string>& sources, const std::vector<std::string>& targets);
  // Removes the temporary directory with everything in it; errors are ignored.
  void Cleanup() const;
  // A new runner with this one's selection and flags, then `options`.
  support::Result<std::unique_ptr<Workflow>> Clone(const support::Context& ctx, std::span<const Opt> options = {}) const;
  support::Result<std::unique_ptr<Workflow>> Clone(const support::Context& ctx, std::initializer_list<Opt> options) const {
    return Clone(ctx, std::span<const Opt>(options.begin(), options.size()));
  }
};

support::Result<std::unique_ptr<Workflow>> NewWorkflow(const support::Context& ctx, std::span<const Opt> options = {});
inline support::Result<std::unique_ptr<Workflow>> NewWorkflow(const support::Context& ctx,
                                                              std::initializer_list<Opt> options) {
  return NewWorkflow(ctx, std::span<const Opt>(options.begin(), options.size()));
}

// Options, applied in order after the defaults.
Opt WithWorkflowName(std::string name);
Opt WithSource(std::string name);
// Also skips change reports and snapshots when the location is not empty.
Opt WithSourceLocation(std::string location);
// When frozen, also forces generation and skips versioning, change reports and snapshots.
Opt WithFrozenWorkflowLock(bool frozen);
Opt WithSkipVersioning(bool v);
Opt WithTarget(std::string name);
// Bootstraps tests: compiles, skips testing and versioning.
Opt WithBoostrapTests();
Opt WithSetVersion(std::string version);
Opt WithDebug(bool v);
Opt WithSkipChangeReport(bool v);
Opt WithSkipSnapshot(bool v);
Opt WithRepo(std::string url);
Opt WithShouldCompile(bool v);
Opt WithVerbose(bool v);
Opt WithSkipLinting();
Opt WithLinting();
Opt WithSkipGenerateLintReport();
Opt WithSkipCleanup();
Opt WithSkipTesting(bool v);
Opt WithAutoYes(bool v);
Opt WithAllowPrompts(bool v);
Opt WithFromQuickstart(bool v);
Opt WithRepoSubDirs(std::map<std::string, std::string> dirs);
Opt WithInstallationURLs(std::map<std::string, std::string> urls);
Opt WithRegistryTags(std::vector<std::string> tags);
// An empty callback gives one that does nothing.
Opt WithSourceUpdates(SourceResultCallback callback);
Opt WithCancellableGeneration(bool enabled);

// A lint failure of the source stage: the cause and the linted document.
struct LintingError {
  support::Error Err;
  std::string Document;
  // "linting failed: <document> - <cause>"; an unsupported document type reads as the hint
  // that only YAML or JSON OpenAPI documents of version 3.0+ are supported.
  std::string Message() const;
};
// `LintingError` as an error value whose cause is `err`.
support::Error NewLintingError(support::Error err, std::string document);

// The warnings that match a critical pattern, once per pattern matched, in input order.
std::vector<std::string> getCriticalWarnings(std::span<const std::string> warnings);

// `count` letters drawn uniformly from a-z and A-Z by the process-wide generator.
std::string randomLetters(int count);

// Puts the finished run into the context's telemetry event, when there is one: the step tree
// as a Mermaid diagram and its last step, the lock files and workflow files as YAML.
void enrichTelemetryWithCompletedWorkflow(const support::Context& ctx, const Workflow& workflow);

// Upgrades a loaded workflow file in place (with registry tracking).
void Migrate(const support::Context& ctx, ::config::workflow::Workflow& workflow);

// An independent copy of the lock file; none for none.
std::shared_ptr<::config::workflow::LockFile> deepCopyLockfile(const ::config::workflow::LockFile* lockfile);

}  // namespace cli::run
