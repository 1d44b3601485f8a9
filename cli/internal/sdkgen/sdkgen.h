// The one place where the CLI turns its settings into a run of the SDK generator.
//
// `Generate` reads the document, prepares the output folder's custom code (when the folder is
// in a git work tree), builds a generator with a fixed list of options, runs it inside the
// "TARGET_GENERATE" event and interprets its errors: merge conflicts in custom code print a
// report of their own (`renderConflictsError`), other errors are logged one by one before a
// summary error that names the last step the generator reported.
//
//   sdkgen::GenerateOptions o{.Language = "typescript", .SchemaPath = "openapi.yaml", .OutDir = "sdk",
//                             .CLIVersion = "1.4.2", .Compile = true};
//   auto snippets = sdkgen::Generate(ctx, o);
//   if (!snippets) return snippets.error();
//
// `ValidateConfig` checks a folder's `gen.yaml` without generating; `GetGenLockID` reads the id
// of a folder's `gen.lock` (in `.vantorel/` or `.gen/`).
//
// Custom code: the git adapter of the repository, the detection of hand edits before generation
// and the custom-code question are services of the workspace commands and the setup prompts;
// `CustomCode` holds them (`SetCustomCode` at start-up or in tests). A service left empty is
// skipped: without an adapter the generator gets no git access, without a preparation nothing is
// detected. Without the questions a yes/no form asks (through the workflow step's live view when
// there is one, else on the terminal, where no terminal means no).
//
// Thread-safety: `Generate` runs on the caller's thread; its progress callback runs on the
// generator's threads, and the last step it saw is guarded. `SetCustomCode` is for start-up.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/internal/log/log.h"
#include "cli/internal/sdkgen/cancellable.h"
#include "generator/pkg/generate/progress.h"
#include "generator/pkg/merge/merge.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/task/channel.h"

namespace generator::generate {
struct RenderedUsageSnippets;
}
namespace cli::git {
class Repository;
}
namespace cli::workflowTracking {
class WorkflowStep;
}

namespace cli::sdkgen {

// What another thread (the studio) follows of a generation.
struct StreamableGeneration {
  std::function<void(const generator::generate::ProgressUpdate&)> OnProgressUpdate;
  bool GenSteps = false;
  bool FileStatus = false;
  std::optional<support::task::Channel<log::Msg>> LogListener;
};

struct GenerateOptions {
  std::string CustomerID{};
  std::string WorkspaceID{};
  std::string Language{};
  std::string SchemaPath{};
  std::string Header{};
  std::string Token{};
  std::string OutDir{};
  std::string CLIVersion{};
  std::string InstallationURL{};
  bool Debug = false;
  bool AutoYes = false;
  bool Published = false;
  bool OutputTests = false;
  std::string Repo{};
  std::string RepoSubDir{};
  bool Verbose = false;
  bool Compile = false;
  std::string TargetName{};
  bool SkipVersioning = false;
  bool AllowPrompts = false;
  std::shared_ptr<sdkgen::CancellableGeneration> CancellableGeneration{};
  std::shared_ptr<sdkgen::StreamableGeneration> StreamableGeneration{};
  std::string ReleaseNotes{};
  std::shared_ptr<workflowTracking::WorkflowStep> WorkflowStep{};
  bool RenderUsageSnippets = false;
};

// Asks whether to switch on custom-code preservation; true for yes.
using CustomCodePrompt = std::function<support::Result<bool>(const std::string& message)>;

struct CustomCode {
  // The generator's git access over the repository holding `dir`.
  std::function<std::shared_ptr<generator::merge::Git>(const git::Repository& repo, const std::string& dir)>
      NewGitAdapter;
  // Detects hand edits of generated files and, as `gen.yaml` says (asking through `prompt` when
  // given and `autoYes` is off), switches on custom-code preservation.
  std::function<support::Error(const std::string& dir, bool autoYes, const CustomCodePrompt& prompt,
                               const std::function<void(const std::string&)>& warn)>
      PrepareForGeneration;
  // The question asked on the terminal, and the same question asked through a workflow step
  // (the live view owns the terminal then).
  std::function<support::Result<bool>(const std::string& message)> PromptForCustomCode;
  std::function<support::Result<bool>(const std::string& message, workflowTracking::WorkflowStep& step)>
      PromptForCustomCodeWithStep;
};
const CustomCode& GetCustomCode();
void SetCustomCode(CustomCode services);

// The address of the documentation page on customising SDKs (a build setting).
std::string CustomisationDocsURL();

// One generation; the usage snippets the generator rendered, when it rendered any.
support::Result<std::optional<generator::generate::RenderedUsageSnippets>> Generate(const support::Context& ctx,
                                                                                   GenerateOptions opts);

// Loads and checks the folder's generation configuration for every supported target.
support::Error ValidateConfig(const support::Context& ctx, const std::string& outDir);

// The `id` of the folder's generation lock file; none without `.vantorel/gen.lock` or
// `.gen/gen.lock`, or when the configuration cannot be loaded.
std::optional<std::string> GetGenLockID(const std::string& outDir);

// The custom-code report for a `ConflictsError` (returned), none for other errors; a
// `SnapshotRefError` is returned without a report.
support::Error handlePersistentEditsError(const support::Error& err, const log::Logger& logger);
void renderConflictsError(const generator::merge::ConflictsError& conflicts, const log::Logger& logger);

}  // namespace cli::sdkgen
