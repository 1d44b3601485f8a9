// The source stage's records: the outcome of one source run and the steps it is built from.
//
// `Workflow::RunSource` (source.cpp) turns one source of the workflow file into one prepared
// document: fetch (or merge), overlays, Swagger 2.0 conversion, transformations, the write to
// the output location, lint and diagnosis. Each source runs once per runner; later callers,
// also while it runs, share its outcome. The steps (source_steps.cpp) each record themselves
// in the step tree and write their output to a new file of the runner's temporary directory.
//
// Thread-safety: a `SourceResult` is written by the thread that runs its source and read once
// the run has ended (its in-flight record is done).
#pragma once

#include "core/suggestions/diagnose.h"
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/internal/reports/reports.h"
#include "cli/internal/validation/validation.h"
#include "cli/internal/workflowTracking/workflow_step.h"
#include "config/workflow/workflow.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::run {

class Workflow;

struct OverlayResult {
  std::string Location;
  std::vector<std::string> InputSchemaLocation;
};

struct MergeResult {
  std::string Location;
  std::vector<std::string> InputSchemaLocation;
};

// The findings of a diagnosis by kind.
using Diagnosis = core::suggestions::Diagnosis;

struct SourceResult {
  std::string Source;
  std::string InputSpec;
  validation::ValidationResultPtr LintResult;
  std::shared_ptr<reports::ReportResult> ChangeReport;
  run::Diagnosis Diagnosis;
  run::OverlayResult OverlayResult;
  run::MergeResult MergeResult;
  std::string CLIVersion;
  std::string OutputPath;
  std::string oldSpecPath;
  std::string newSpecPath;
};

// One source being prepared: `done` is ready once the run ended and the other fields hold its
// outcome.
struct sourceInflight {
  std::promise<void> finished;
  std::shared_future<void> done = finished.get_future().share();
  std::string path;
  std::shared_ptr<SourceResult> result;
  support::Error err;
};

// From the last "." of the last path element (both "/" and "\" end one), or "".
std::string pathExtension(std::string_view path);
// The extension of a source's outputs: of `output`, else of the first input, else ".yaml".
std::string sourceOutputExtension(const ::config::workflow::Source& source);

// True when an input is a URL or a registry reference.
bool workflowSourceHasRemoteInputs(const ::config::workflow::Source& source);

// A local input or overlay (not a URL or registry reference) resolved to `path` must be a
// regular file no larger than a document may be: a device, a FIFO or a huge file named in a
// workflow is refused before any step reads it.
support::Error checkLocalInput(const ::config::workflow::Document& input, std::string_view path);

// `dir`/"applied_<10 letters><ext of path>" and `dir`/"converted_<10 letters><ext of path>".
std::string getTempApplyPath(std::string_view dir, std::string_view path);
std::string getTempConvertedPath(std::string_view dir, std::string_view path);

// Copies (same format) or renders (YAML or JSON by the output's extension) the document to the
// output location, replacing it whole; nothing when both name the same file.
support::Error writeToOutputLocation(const support::Context& ctx, std::string_view documentPath,
                                     std::string_view outputLocation);

// ---- the preparation steps -------------------------------------------------------------------

struct FrozenSource {
  Workflow* workflow = nullptr;
  workflowTracking::WorkflowStepPtr parentStep;
  std::string sourceID;
  support::Result<std::string> Do(const support::Context& ctx, std::string_view input) const;
};

struct Merge {
  Workflow* workflow = nullptr;
  workflowTracking::WorkflowStepPtr parentStep;
  ::config::workflow::Source source;
  std::pair<MergeResult, support::Error> Do(const support::Context& ctx, std::string_view input) const;
};

struct Overlay {
  Workflow* workflow = nullptr;
  workflowTracking::WorkflowStepPtr parentStep;
  ::config::workflow::Source source;
  std::pair<OverlayResult, support::Error> Do(const support::Context& ctx, std::string_view inputPath) const;
};

struct Transform {
  Workflow* workflow = nullptr;
  workflowTracking::WorkflowStepPtr parentStep;
  ::config::workflow::Source source;
  support::Result<std::string> Do(const support::Context& ctx, std::string_view inputPath) const;
};

support::Error mergeDocuments(const support::Context& ctx, const std::vector<std::string>& paths,
                              const std::vector<std::string>& namespaces, const std::string& outPath);
support::Error overlayDocument(const support::Context& ctx, std::string_view tempDir, std::string_view schema,
                               const std::vector<std::string>& overlayFiles, const std::string& outPath);

// The path to continue with: the converted file for a Swagger 2.0 document, else `path`.
support::Result<std::string> maybeConvertSwagger(const support::Context& ctx, std::string_view tempDir,
                                                 const workflowTracking::WorkflowStepPtr& parentStep,
                                                 std::string_view path);

struct Reformatted {
  std::string Path;
  bool Changed = false;
  support::Error Err;
};
// A one-line document re-rendered into a new temporary file (JSON when it is valid JSON).
Reformatted maybeReformatDocument(const support::Context& ctx, std::string_view tempDir, std::string_view path,
                                  const workflowTracking::WorkflowStepPtr& parentStep);

// The display lines of the operations a quick-start run left out.
std::vector<std::string> groupInvalidOperations(const std::vector<std::string>& operations);

// The workflow and lock-file texts as telemetry receives them: the user information and the
// query values of every URL replaced by "REDACTED".
std::string maskURLSecrets(std::string_view text);

}  // namespace cli::run
