#include "cli/internal/run/target.h"

#include <cstdlib>
#include <mutex>
#include <utility>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/config/config.h"
#include "cli/internal/links/links.h"
#include "cli/internal/log/generator_adapter.h"
#include "cli/internal/log/log.h"
#include "cli/internal/model/pinning.h"
#include "cli/internal/run/source.h"
#include "cli/internal/run/workflow.h"
#include "cli/internal/sdkgen/sdkgen.h"
#include "cli/internal/utils/utils.h"
#include "cli/internal/utils/workflow.h"
#include "cli/internal/validation/config.h"
#include "config/io.h"
#include "core/auth/session.h"
#include "core/events/keys.h"
#include "core/events/telemetry.h"
#include "generator/pkg/generate/generator.h"
#include "generator/pkg/templates/catalogue.h"
#include "support/text/semver.h"

namespace cli::run {

namespace wf = ::config::workflow;
namespace gen = generator::generate;
namespace styles = cli::charm::styles;

namespace {

std::mutex extrasMu;
TargetExtras& extras() {
  static TargetExtras e{.ExecuteTargetTesting = DefaultExecuteTargetTesting};
  return e;
}

support::Error NotAvailable(std::string_view service) {
  return support::Errorf("%s is not available in this build", service);
}

}  // namespace

TargetExtras GetTargetExtras() {
  std::lock_guard lock(extrasMu);
  return extras();
}

void SetTargetExtras(TargetExtras e) {
  std::lock_guard lock(extrasMu);
  extras() = std::move(e);
}

support::Result<std::string> DefaultExecuteTargetTesting(const support::Context& ctx, gen::Generator& g,
                                                         const std::string& targetID, const std::string& outDir,
                                                         const wf::Target& target) {
  support::Error err = core::events::Telemetry(ctx, "TEST", [&](const support::Context& c, core::events::CliEvent& e) {
    e.GenerateTargetName = targetID;
    return g.RunTargetTesting(c, target.Target, outDir);
  });
  if (err) return std::unexpected(err);
  return std::string();
}

std::string WebApplicationBaseURL() { return core::auth::GetServerURL(); }

bool targetEnablesTesting(const support::Context&, const wf::Target& target) {
  return target.Testing && target.Testing->Enabled && *target.Testing->Enabled;
}

support::Result<wf::Target> getTarget(const std::string& targetID) {
  auto project = utils::GetWorkflowAndDir();
  if (!project) return std::unexpected(project.error());
  auto it = project->Workflow.Targets.find(targetID);
  return it == project->Workflow.Targets.end() ? wf::Target() : it->second;
}

Workflow::TargetOutcome Workflow::runTarget(const support::Context& ctxIn, const std::string& targetID) {
  const log::Logger logger = log::From(ctxIn);
  workflowTracking::WorkflowStepPtr targetStep = workflowTracking::NewSubstep(RootStep, "Target: " + targetID);
  wf::Target target;
  if (auto it = workflow.Targets.find(targetID); it != workflow.Targets.end()) target = it->second;
  wf::TargetLock lock;
  lock.Source = target.Source;
  const std::string language = target.Target;
  const std::string capitalised = utils::CapitalizeFirst(language);

  core::events::EventPtr event = core::events::GetTelemetryEventFromContext(ctxIn);
  if (lockfileOld && event) {
    if (auto it = lockfileOld->Targets.find(targetID); it != lockfileOld->Targets.end() &&
                                                       !it->second.SourceRevisionDigest.empty()) {
      event->GenerateGenLockPreRevisionDigest = it->second.SourceRevisionDigest;
    }
  }
  logger.Infof("Running target %s (%s)...\n", targetID, language);

  auto targetSource = workflow.GetTargetSource(targetID);
  if (!targetSource) return {nullptr, nullptr, targetSource.error()};

  std::string docPath;
  std::shared_ptr<SourceResult> sourceResult;
  if (targetSource->Source) {
    SourceOutcome out = RunSource(ctxIn, targetStep, target.Source, targetID, language);
    if (out.Err) {
      const bool retry = FromQuickstart && out.Result && out.Result->LintResult &&
                         !out.Result->LintResult->ValidOperations.empty();
      if (!retry) return {out.Result, nullptr, out.Err};
      if (event) event->GenerateNumberOfOperationsIgnored = static_cast<std::int64_t>(out.Result->LintResult->InvalidOperations.size());
      SourceOutcome again = retryWithMinimumViableSpec(ctxIn, targetStep, target.Source, targetID, *out.Result->LintResult);
      if (again.Err) {
        logger.Errorf("Failed to retry with minimum viable spec: %s", again.Err.Message());
        return {out.Result, nullptr, out.Err};
      }
      OperationsRemoved = out.Result->LintResult->InvalidOperations;
      out = std::move(again);
    }
    docPath = out.Path;
    sourceResult = out.Result;
  } else {
    docPath = targetSource->Location;
    auto [lint, err] = validateDocument(ctxIn, targetStep, target.Source, docPath, "vantorel-generation", ProjectDir, language);
    if (err) return {nullptr, nullptr, err};
    sourceResult = std::make_shared<SourceResult>();
    sourceResult->Source = target.Source;
    sourceResult->LintResult = lint;
  }

  const std::string outDir = target.Output ? ProjectPath(*target.Output) : ProjectDir;
  const bool published = target.Publishing ? target.Publishing->IsPublished(language) : false;

  workflowTracking::WorkflowStepPtr genYamlStep = workflowTracking::NewSubstep(targetStep, "Validating gen.yaml");
  auto genConfig = ::config::Load(outDir);
  if (!genConfig) return {sourceResult, nullptr, genConfig.error()};
  auto targetResult = std::make_shared<TargetResult>(TargetResult{.OutputPath = outDir, .GenYamlPath = genConfig->ConfigPath});
  {
    std::lock_guard lock(sourceMu);  // shared with readers of the result maps on other threads
    TargetResults[targetID] = targetResult;
  }

  if (!SetVersion.empty()) {
    auto& languages = genConfig->Config.Languages;
    if (auto it = languages.find(language); it != languages.end()) {
      std::string version = SetVersion;
      if (version.starts_with("v")) version.erase(0, 1);
      auto parsed = support::text::ParseSemVer(version, support::text::SemVerMode::Permissive);
      if (!parsed || version.empty()) {
        support::Error cause = parsed ? support::New("empty version") : parsed.error();
        return {sourceResult, nullptr, support::Errorf("failed to parse version %s: %w", SetVersion, cause)};
      }
      it->second.Version = version;
      if (support::Error err = ::config::SaveConfig(outDir, genConfig->Config)) return {sourceResult, nullptr, err};
    }
  }

  if (support::Error err = validation::ValidateConfigAndPrintErrors(ctxIn, language, *genConfig, published, targetID)) {
    if (!support::Is(err, validation::ErrNoConfigFound)) return {sourceResult, nullptr, err};
    if (genYamlStep) genYamlStep->Skip("gen.yaml not found, assuming new SDK");
  }

  workflowTracking::SubstepListener listener;
  support::Context ctx = log::WithLogger(ctxIn, log::From(ctxIn).WithListener(listener.Queue()));
  if (StreamableGeneration && Debug) StreamableGeneration->LogListener = listener.Queue();

  // The cancel function is stored for exactly as long as this target runs.
  struct CancelWindow {
    std::shared_ptr<sdkgen::CancellableGeneration> record;
    std::optional<support::CancelFunc> cancel;
    ~CancelWindow() {
      if (!record) return;
      {
        std::lock_guard lock(record->CancellationMutex);
        record->CancellableContext.reset();
        record->CancelGeneration = nullptr;
      }
      if (cancel) (*cancel)(support::Error());
    }
  } window;
  if (CancellableGeneration) {
    auto [cctx, cancel] = support::WithCancel(ctx);
    window.record = CancellableGeneration;
    window.cancel = cancel;
    std::lock_guard lock(CancellableGeneration->CancellationMutex);
    CancellableGeneration->CancellableContext = cctx;
    CancellableGeneration->CancelGeneration = [cancel] { cancel(support::Error()); };
  }

  const TargetExtras services = GetTargetExtras();
  std::string releaseNotes;
  const char* changelogEnv = std::getenv("INPUT_ENABLE_SDK_CHANGELOG");
  if (changelogEnv && std::string_view(changelogEnv) == "true") {
    logger.Infof("Calculating changelog for SDK %s SDK", capitalised);
    SDKChangelogRequest req{.OutputDir = outDir, .ProjectDir = ProjectDir, .Language = language, .Verbose = Verbose,
                            .TargetName = targetID, .ParentStep = targetStep,
                            .MCPOperationsOnly = generator::templates::IsSupportedMCPTemplateName(language)};
    {
      std::lock_guard sl(sourceMu);
      if (auto it = SourceResults.find(target.Source); it != SourceResults.end() && it->second) {
        req.OldSpecPath = it->second->oldSpecPath;
        req.NewSpecPath = it->second->newSpecPath;
      }
    }
    // The changelog reports through workflow steps; it gets the context without the listener,
    // whose task starts only with the generation, so that no message can wait on an unread queue.
    support::Result<std::string> changelog = services.ComputeAndStoreSDKChangelog
                                                 ? services.ComputeAndStoreSDKChangelog(ctxIn, req)
                                                 : support::Result<std::string>(std::unexpected(NotAvailable("the SDK changelog")));
    if (!changelog) {
      logger.Warnf("Error computing SDK changelog: %s", changelog.error().Message());
    } else if (changelog->empty()) {
      logger.Warnf("New Changelog Content was empty for %s SDK. As a result it will not appear in the PR description",
                   capitalised);
    }
    logger.Infof("Calculating changelog for SDK %s SDK succeeded", capitalised);
    if (changelog) releaseNotes = *changelog;
  } else {
    logger.Infof("New SDK changelog is disabled for SDK %s SDK", capitalised);
  }

  workflowTracking::WorkflowStepPtr genStep = workflowTracking::NewSubstep(targetStep, "Generating " + capitalised + " SDK");
  listener.Start(genStep);

  sdkgen::GenerateOptions options{
      .CustomerID = cli::config::GetString("vantorel_customer_id"),
      .WorkspaceID = cli::config::GetString("vantorel_workspace_id"),
      .Language = language,
      .SchemaPath = docPath,
      .OutDir = outDir,
      .Debug = Debug,
      .AutoYes = AutoYes,
      .Published = published,
      .OutputTests = false,
      .Repo = Repo,
      .Verbose = Verbose,
      .Compile = ShouldCompile,
      .TargetName = targetID,
      .SkipVersioning = SkipVersioning,
      .AllowPrompts = AllowPrompts,
      .CancellableGeneration = CancellableGeneration,
      .StreamableGeneration = StreamableGeneration,
      .ReleaseNotes = releaseNotes,
      .WorkflowStep = genStep,
      .RenderUsageSnippets = target.CodeSamplesEnabled(),
  };
  if (const std::string* version = ctx.Value(core::events::VersionContextKey)) options.CLIVersion = *version;
  if (auto it = InstallationURLs.find(targetID); it != InstallationURLs.end()) options.InstallationURL = it->second;
  if (auto it = RepoSubDirs.find(targetID); it != RepoSubDirs.end()) options.RepoSubDir = it->second;

  auto snippets = sdkgen::Generate(ctx, options);
  if (!snippets) return {sourceResult, nullptr, snippets.error()};

  if (!ShouldCompile) {
    logger.Warn("Compilation was skipped. The generated SDK may not be ready for use without manual compilation. To "
                "enable compilation DO NOT pass the --skip-compile flag.");
  }

  if (target.CodeSamplesEnabled()) {
    workflowTracking::WorkflowStepPtr step = workflowTracking::NewSubstep(targetStep, "Generating Code Samples");
    auto samples = runCodeSamples(ctx, step, language, docPath, target.Output, *target.CodeSamples, *snippets);
    if (!samples) {
      const bool blocking = !target.CodeSamples->Blocking || *target.CodeSamples->Blocking;
      if (blocking) return {sourceResult, nullptr, samples.error()};
      logger.Warnf("failed to generate code samples: %s", samples.error().Message());
      if (step) step->Skip("failed, but step set to non-blocking");
    } else {
      lock.CodeSamplesNamespace = samples->first;
      lock.CodeSamplesRevisionDigest = samples->second;
    }
  }

  if (targetEnablesTesting(ctx, target)) {
    workflowTracking::WorkflowStepPtr step = workflowTracking::NewSubstep(targetStep, "Running " + capitalised + " Testing");
    if (SkipTesting) {
      if (step) step->Skip("explicitly disabled");
    } else if (support::Error err = runTesting(ctxIn, targetID, step, outDir, target)) {
      return {sourceResult, nullptr, model::ErrNoRollback.Wrap(err)};
    }
  }

  if (targetStep) targetStep->SucceedWorkflow();

  if (auto it = lockfile->Sources.find(target.Source); it != lockfile->Sources.end()) {
    lock.SourceNamespace = it->second.SourceNamespace;
    lock.SourceRevisionDigest = it->second.SourceRevisionDigest;
    lock.SourceBlobDigest = it->second.SourceBlobDigest;
  }

  const std::string org = core::auth::GetOrgSlugFromContext(ctx);
  const std::string workspace = core::auth::GetWorkspaceSlugFromContext(ctx);
  const std::optional<std::string> genLockID = sdkgen::GetGenLockID(outDir);
  if (!org.empty() && !workspace.empty() && genLockID && !genLockID->empty() && !core::auth::IsTelemetryDisabled(ctx)) {
    SDKOverviewURLs[targetID] =
        WebApplicationBaseURL() + support::Sprintf("/org/%s/%s/targets/%s", org, workspace, *genLockID);
  }
  lockfile->Targets[targetID] = lock;
  return {sourceResult, targetResult, {}};
}

void Workflow::printTargetSuccessMessage(const support::Context& ctx) const {
  if (SDKOverviewURLs.empty()) return;
  const support::term::Style heading = support::term::Style().Bold().Foreground(styles::Palette.Highlight);
  const support::term::Style italic = support::term::Style().Italic();
  std::string lines;
  for (const auto& [name, url] : SDKOverviewURLs) {
    if (!lines.empty()) lines += "\n";
    lines += heading.Render(support::Sprintf("└─`%s` overview: ", name)) + italic.Render(links::Shorten(ctx, url));
  }
  const log::Logger logger = log::From(ctx);
  logger.Print(support::Sprintf("%s\n%s\n", heading.Render("SDKs Generated Successfully"), lines) + "\n");
}

support::Error Workflow::CancelGeneration() {
  if (!CancellableGeneration) return support::New("generation is not cancellable");
  std::lock_guard lock(CancellableGeneration->CancellationMutex);
  if (!CancellableGeneration->CancelGeneration) return support::New("generation is not cancellable");
  CancellableGeneration->CancelGeneration();
  return {};
}

}  // namespace cli::run
