/*
 * Drives the generator for one target: it turns `GenerateOptions` into generator options, runs the
 * generation inside a telemetry event, and reduces the outcome to log lines and one error.
 * `Generate` loads the document first, then connects the custom-code services if the output folder
 * belongs to a git repository, and creates the generator last, because all options are handed over
 * at construction. The services are shared by the whole process, so `SetCustomCode` has to run
 * before the generation that needs them. `ValidateConfig` and `GetGenLockID` inspect an output
 * folder without generating.
 */
#include "cli/internal/sdkgen/sdkgen.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <utility>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/fs/fs.h"
#include "cli/internal/git/git.h"
#include "cli/internal/interactivity/input.h"
#include "cli/internal/log/generator_adapter.h"
#include "cli/internal/utils/utils.h"
#include "cli/internal/workflowTracking/workflow_step.h"
#include "config/io.h"
#include "core/auth/session.h"
#include "core/events/keys.h"
#include "core/events/telemetry.h"
#include "core/openapi/openapi.h"
#include "generator/changelog/changelog.h"
#include "generator/pkg/generate/generator.h"
#include "generator/pkg/templates/catalogue.h"
#include "support/format.h"
#include "support/term/form.h"

#ifndef VANTOREL_CUSTOMISATION_DOCS_URL
// A build may define the macro itself; this value is only the default.
#define VANTOREL_CUSTOMISATION_DOCS_URL "https://www.vantorel.dev/docs/customize-sdks"
#endif

namespace cli::sdkgen {

namespace gen = generator::generate;
namespace styles = cli::charm::styles;

namespace {

std::mutex customCodeMu;
// The static is built on first use, so services can be registered even while other source files
// are still initialising their globals.
CustomCode& customCode() {
  static CustomCode services;
  return services;
}

// Turns "/repo/api/openapi.yaml" into "api/openapi.yaml" by dropping the six characters of the
// prefix. "/repository/x" stays as it is, because the closing slash is part of the test.
std::string WithoutRepoPrefix(std::string path) {
  if (path.starts_with("/repo/")) path.erase(0, 6);
  return path;
}

// Text made of white space alone gives an empty string; the early return keeps `npos` out of the
// length calculation below.
std::string Trim(std::string_view s) {
  const std::size_t b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return {};
  const std::size_t e = s.find_last_not_of(" \t\r\n\f\v");
  return std::string(s.substr(b, e - b + 1));
}

// The last step the generator reported; written on its threads, read after it returned.
struct LastStep {
  std::mutex mu;
  std::optional<gen::ProgressStep> step;
};

// The custom-code question as a yes/no form shown by the live view that owns the terminal.
support::Result<bool> AskThroughStep(const std::string& message, workflowTracking::WorkflowStep& step) {
  // Starts as false, so a form that closes with neither a choice nor an error counts as "no".
  auto answer = std::make_shared<bool>(false);
  auto confirm = support::term::NewConfirm();
  confirm->Title(message).Value(answer.get());
  auto form = std::make_shared<support::term::Form>(std::vector{support::term::NewGroup({confirm})});
  // The view may still hold the form when the question ends early; the answer lives with it.
  std::shared_ptr<void> keep(answer);
  if (support::Error err = step.RunPrompt(form)) return std::unexpected(err);
  return *answer;
}

// The run's closing warning when the generator left operations of the document out: each one
// with its reason, then the count.
void WarnOperationsLeftOut(const log::Logger& logger, const gen::Generator::OperationTally& tally) {
  if (tally.LeftOut.empty()) return;
  // With 12 operations declared and 2 left out, the closing line says "10 of 12 operations
  // generated; 2 left out".
  const int left = static_cast<int>(tally.LeftOut.size());
  for (const auto& op : tally.LeftOut) logger.Warnf("operation left out: %s: %s", op.Operation, op.Reason);
  logger.Warnf("%d of %d operations generated; %d left out — see the warnings above", tally.Declared - left,
               tally.Declared, left);
}

}  // namespace

const CustomCode& GetCustomCode() {
  std::lock_guard lock(customCodeMu);
  return customCode();
}

void SetCustomCode(CustomCode services) {
  std::lock_guard lock(customCodeMu);
  customCode() = std::move(services);
}

std::string CustomisationDocsURL() { return VANTOREL_CUSTOMISATION_DOCS_URL; }

// Shows the conflicts in two forms: a box with instructions for the person at the terminal, and
// annotations for GitHub.
void renderConflictsError(const generator::merge::ConflictsError& conflicts, const log::Logger& logger) {
  std::string files;
  for (const std::string& f : conflicts.Files) files += support::Sprintf("    both modified:   %s\n", f);
  const std::string summary =
      support::Sprintf("%d file(s) have conflicts that must be resolved manually:\n%s", conflicts.Files.size(), files);
  const std::string instructions =
      "To resolve:\n1. Open each file and resolve the conflict markers (<<<<<<, ======, >>>>>>)\n"
      "2. Remove the conflict markers after choosing the correct code\n3. Run: vantorel run --skip-versioning";
  const std::string box = styles::RenderInstructionalError("Merge Conflicts Detected", summary, instructions);
  logger.Print("\n" + box + "\n");
  // One GitHub error annotation per file. A file name is outside input: escaped as a property
  // value, it can neither end the annotation nor start a workflow command of its own.
  for (const std::string& f : conflicts.Files) {
    // Printed unstyled because GitHub recognises a workflow command by its leading `::`; colour
    // codes or a prefix in front would turn it into ordinary output.
    logger.PrintlnUnstyled(support::Sprintf("::error file=%s::Merge conflict detected - manual resolution required",
                                            log::EscapeGithubProperty(f)));
  }
}

// Picks out the two errors that concern persistent edits. An empty return means that the error is
// of another kind, not that all went well; `Generate` then logs it as an ordinary failure.
// Conflicts are also displayed here, whereas a snapshot error is only rebuilt from its three parts
// for the caller to report.
support::Error handlePersistentEditsError(const support::Error& err, const log::Logger& logger) {
  if (const auto* c = support::As<generator::merge::ConflictsError>(err)) {
    renderConflictsError(*c, logger);
    return support::Typed(*c);
  }
  if (const auto* s = support::As<generator::merge::SnapshotRefError>(err)) {
    return generator::merge::MakeSnapshotRefError(s->GenerationID, s->BlobHash, s->Cause);
  }
  return {};
}

// On success the optional is empty when the generator rendered no usage snippets; failures travel
// on the error side of the result.
support::Result<std::optional<gen::RenderedUsageSnippets>> Generate(const support::Context& ctxIn, GenerateOptions opts) {
  using Out = std::optional<gen::RenderedUsageSnippets>;
  if (!generator::templates::IsSupportedTemplateName(opts.Language)) {
    return std::unexpected(support::Errorf("language not supported: %s", opts.Language));
  }
  const support::Context ctx = support::WithValue(ctxIn, core::events::TargetFolderContextKey, opts.OutDir);
  const log::Logger logger = log::From(ctx).WithAssociatedFile(WithoutRepoPrefix(opts.SchemaPath));
  logger.Infof("Generating SDK for %s...\n", opts.Language);

  // Only ".", with or without white space around it, becomes an absolute path; other relative
  // paths go on unchanged. This has to precede the repository lookup, the file system and the
  // generator, which all receive the folder.
  if (Trim(opts.OutDir) == ".") {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) {
      return std::unexpected(
          support::Errorf("failed to get current working directory: %w", support::New(ec.message())));
    }
    opts.OutDir = cwd.string();
  }
  // Read before the custom-code preparation and the generator, so an unreadable document ends the
  // call without a "TARGET_GENERATE" event.
  auto contents = core::openapi::GetSchemaContents(ctx, opts.SchemaPath, opts.Header, opts.Token);
  if (!contents) return std::unexpected(support::Errorf("failed to get schema contents: %w", contents.error()));

  // Owned jointly with the progress callback, which is handed to the generator and holds its own
  // copies of `last` and `stream`.
  auto last = std::make_shared<LastStep>();
  std::shared_ptr<StreamableGeneration> stream = opts.StreamableGeneration;
  gen::ProgressCallback onProgress = [last, stream](const gen::ProgressUpdate& u) {
    // An update without a step leaves the earlier step in place, so the record names the last one
    // known. The lock ends with this block, and the stream's handler runs without it.
    if (u.Step) {
      std::lock_guard lock(last->mu);
      last->step = *u.Step;
    }
    if (stream && stream->OnProgressUpdate) stream->OnProgressUpdate(u);
  };

  // Unset and empty are treated alike: the run location is then "cli".
  const char* runLocation = std::getenv("VANTOREL_RUN_LOCATION");
  std::string genVersion = generator::changelog::GetLatestVersion();
  // The generator gets the bare number, for example "2.5.0" for "v2.5.0".
  if (genVersion.starts_with("v")) genVersion.erase(0, 1);
  std::vector<gen::GeneratorOptions> options = {
      gen::WithLogger(log::GeneratorLogger(logger.WithFormatter(log::PrefixedFormatter))),
      gen::WithCustomerID(opts.CustomerID),
      gen::WithWorkspaceID(opts.WorkspaceID),
      gen::WithWorkspaceUri(core::auth::GetWorkspaceBaseURL(ctx)),
      gen::WithRunLocation(runLocation && *runLocation ? runLocation : "cli"),
      gen::WithGenVersion(genVersion),
      gen::WithInstallationURL(opts.InstallationURL),
      gen::WithPublished(opts.Published),
      gen::WithRepoDetails(opts.Repo, opts.RepoSubDir),
      gen::WithCLIVersion(opts.CLIVersion),
      gen::WithForceGeneration(),
      gen::WithChangelogReleaseNotes(opts.ReleaseNotes),
  };
  if (opts.Verbose) options.push_back(gen::WithVerboseOutput(true));
  if (opts.Debug) options.push_back(gen::WithDebuggingEnabled());
  if (opts.OutputTests) options.push_back(gen::WithOutputTests());
  if (opts.SkipVersioning) options.push_back(gen::WithSkipVersioning(true));
  if (opts.RenderUsageSnippets) options.push_back(gen::WithRenderUsageSnippets());
  // File status is requested only when a stream exists and has `FileStatus` set.
  options.push_back(gen::WithProgressUpdates(opts.TargetName, onProgress, true, stream && stream->FileStatus));

  // Custom code, only for an output folder inside a git work tree. The adapter and the file
  // system must outlive the generator, which keeps plain pointers to them.
  std::shared_ptr<generator::merge::Git> gitAdapter;
  std::shared_ptr<fs::FileSystem> files;
  const CustomCode services = GetCustomCode();
  // Outside a repository the generator gets neither a git adapter nor this file system, and no
  // preparation takes place.
  if (auto repo = git::NewLocalRepository(opts.OutDir); repo && !repo->IsNil()) {
    if (services.NewGitAdapter) gitAdapter = services.NewGitAdapter(*repo, opts.OutDir);
    if (gitAdapter) options.push_back(gen::WithGit(gitAdapter.get()));
    files = fs::NewFileSystem(opts.OutDir);
    options.push_back(gen::WithFileSystem(files.get()));
    CustomCodePrompt prompt;
    // `prompt` stays empty when questions are not allowed, and `PrepareForGeneration` receives it
    // in that state. With a workflow step the question goes through that step; otherwise it is
    // asked directly.
    if (opts.AllowPrompts) {
      if (opts.WorkflowStep) {
        std::shared_ptr<workflowTracking::WorkflowStep> step = opts.WorkflowStep;
        auto ask = services.PromptForCustomCodeWithStep;
        // The copies keep the workflow step alive and hold on to the handler that was registered
        // when this run began.
        prompt = [step, ask](const std::string& message) -> support::Result<bool> {
          if (!ask) return AskThroughStep(message, *step);
          return ask(message, *step);
        };
      } else {
        prompt = services.PromptForCustomCode ? services.PromptForCustomCode
                                              : CustomCodePrompt([](const std::string& message) -> support::Result<bool> {
                                                  return interactivity::SimpleConfirm(message, false);
                                                });
      }
    }
    if (services.PrepareForGeneration) {
      support::Error err = services.PrepareForGeneration(opts.OutDir, opts.AutoYes, prompt,
                                                         [logger](const std::string& w) { logger.Warn(w); });
      // A failed preparation is only a warning; the generation goes on.
      if (err) logger.Warnf("Error preparing for generation: %v", err);
    }
  }

  // `options` contains plain pointers to the adapter and the file system. `g` is declared after
  // their owners and is therefore destroyed before them.
  auto g = gen::New(std::move(options));
  if (!g) return std::unexpected(g.error());

  support::Error err = core::events::Telemetry(
      ctx, "TARGET_GENERATE", [&](const support::Context& c, core::events::CliEvent& event) -> support::Error {
        event.GenerateTargetName = opts.TargetName;
        gen::Errors errs;
        if (opts.CancellableGeneration && opts.CancellableGeneration->CancellableContext) {
          // This path runs under the canceller's context instead of `c`. `cancelled` is tested
          // first, so an aborted run is reported as aborted, whatever errors came with it.
          auto [cancelled, got] =
              (*g)->GenerateWithCancel(*opts.CancellableGeneration->CancellableContext, contents->Contents,
                                       opts.SchemaPath, contents->Downloaded, opts.Language, opts.OutDir, opts.Compile);
          if (cancelled) return support::Errorf("generation was aborted for %s ✖", opts.Language);
          errs = std::move(got);
        } else {
          errs = (*g)->Generate(c, contents->Contents, opts.SchemaPath, contents->Downloaded, opts.Language,
                                opts.OutDir, opts.Compile);
        }
        if (errs.empty()) return {};
        // Errors are logged in turn until one concerns persistent edits; that one ends the loop
        // and becomes the result. Given an ordinary error, a conflict and another ordinary error,
        // the first is logged, the second returned and the third passed over.
        for (const support::Error& e : errs) {
          if (support::Error edits = handlePersistentEditsError(e, logger)) {
            return support::Errorf("could not apply persistent edits for %q: %w", opts.Language, edits);
          }
          logger.Error("", log::Err(e));
        }
        // The generator's threads write the step, hence the lock. If no update carried a step, the
        // general message below is used.
        std::lock_guard lock(last->mu);
        if (last->step) {
          return support::Errorf("generation failed for %q during step %q", opts.Language, last->step->Message);
        }
        return support::Errorf("failed to generate %q", opts.Language);
      });
  if (err) return std::unexpected(err);

  // The command needs all three parts: "acme", "payments" and "42" give "vantorel repro
  // acme_payments_42". If one is empty the line is left out instead of being printed incomplete.
  if (core::events::EventPtr event = core::events::GetTelemetryEventFromContext(ctx); event && !event->ExecutionID.empty()) {
    const std::string org = core::auth::GetOrgSlugFromContext(ctx);
    const std::string workspace = core::auth::GetWorkspaceSlugFromContext(ctx);
    if (!org.empty() && !workspace.empty()) logger.Successf("vantorel repro %s_%s_%s", org, workspace, event->ExecutionID);
  }
  logger.Successf("\nSDK for %s generated successfully ✓", opts.Language);
  logger.Printf("%s", styles::MakeBold(support::Sprintf("For docs on customising the SDK check out: %s",
                                                        CustomisationDocsURL())));
  // Operations left out do not make the run fail; they follow the success message as warnings.
  WarnOperationsLeftOut(logger, (*g)->GetOperationTally());
  // The snippets are copied into the result because `g` is destroyed on return.
  const auto& snippets = (*g)->GetRenderedUsageSnippets();
  return snippets ? Out(*snippets) : Out();
}

// Checks a folder's configuration by loading it for all supported languages, with a generator told
// not to write. The path found here only labels the log lines; `LoadConfig` is given the folder
// itself.
support::Error ValidateConfig(const support::Context& ctx, const std::string& outDir) {
  std::string path = "gen.yaml";
  if (auto found = config::FindConfigFile(outDir); found) path = found->Path;
  const log::Logger logger = log::From(ctx).WithAssociatedFile(WithoutRepoPrefix(path));
  auto g = gen::New({gen::WithLogger(log::GeneratorLogger(logger)), gen::WithDontWrite(), gen::WithRunLocation("cli")});
  if (!g) return g.error();
  auto loaded = (*g)->LoadConfig(ctx, outDir, generator::templates::AllSupportedTemplateNames());
  if (!loaded) return loaded.error();
  return {};
}

// Looks for the lock file in `.vantorel` and `.gen` first, so a folder without one returns before
// the configuration is loaded. A configuration that fails to load gives the same empty result, and
// a caller cannot tell the two cases apart.
std::optional<std::string> GetGenLockID(const std::string& outDir) {
  const std::string dir = utils::SanitizeFilePath(outDir);
  if (!utils::FileExists(dir + "/.vantorel/gen.lock") && !utils::FileExists(dir + "/.gen/gen.lock")) return std::nullopt;
  auto loaded = config::Load(outDir);
  if (!loaded || !loaded->LockFile) return std::nullopt;
  return loaded->LockFile->ID;
}

}  // namespace cli::sdkgen
