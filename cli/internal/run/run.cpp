/*
 * Drives one workflow run: it picks the sources and targets, runs them one after another, cleans
 * up, and writes the results to the lock file. RunWithVisualization wraps Run with a live step
 * view, and Run wraps RunInner with timing, telemetry and the reproduction hint. The stages share
 * state through the Workflow object: RootStep must be set before the run if a step tree is wanted,
 * and the outcome fields and SourceResults are accessed under sourceMu. The first stage that fails
 * ends the run before cleanup and before the lock file is saved.
 */
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/log/log.h"
#include "cli/internal/run/source.h"
#include "cli/internal/run/target.h"
#include "cli/internal/run/workflow.h"
#include "core/auth/session.h"
#include "core/events/telemetry.h"
#include "versioning/version_report.h"
#include "support/text/strings.h"

namespace cli::run {

namespace wf = ::config::workflow;

namespace {

// [name] or, for "all", every name of the map in sorted order.
template <class Map>
std::vector<std::string> Selection(const std::string& name, const Map& all) {
  // Only the literal "all" expands. Another name is returned unchecked, so the loops in RunInner
  // have to look it up and report an unknown one.
  if (name != "all") return {name};
  std::vector<std::string> out;
  for (const auto& [key, value] : all) out.push_back(key);  // std::map: sorted
  return out;
}

}  // namespace

support::Error Workflow::Run(const support::Context& ctx) {
  // The steady clock keeps Duration right when the system time is changed during the run.
  const auto start = std::chrono::steady_clock::now();
  support::Error err = RunInner(ctx);
  {
    // Readers on other threads (the studio's run summaries) copy these under the same lock.
    std::lock_guard lock(sourceMu);
    Error = err;
    Duration = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  }

  // Comes after the block above so that the workflow it is given already carries Error and
  // Duration.
  enrichTelemetryWithCompletedWorkflow(ctx, *this);
  core::events::EventPtr event = core::events::GetTelemetryEventFromContext(ctx);
  // An absent event gives an empty ID, so a non-empty ID below also proves that event can be
  // dereferenced.
  const std::string executionID = event ? event->ExecutionID : std::string();
  if (!executionID.empty()) {
    (void)versioning::AddVersionReport(versioning::VersionReport{
        .Key = "execution_id", .Priority = 0, .PRReport = "<!-- execution_id: " + executionID + " -->"});
  }
  // The hint needs a failed run, telemetry switched on, and a namespace name, which
  // snapshotSourceInner sets on the event after a push.
  if (err && !core::auth::IsTelemetryDisabled(ctx) && !executionID.empty() && event->SourceNamespaceName &&
      !event->SourceNamespaceName->empty()) {
    const log::Logger logger = log::From(ctx);
    logger.Error("\nTo get help, send the following reproduction command to the Vantorel team:");
    const std::string org = core::auth::GetOrgSlugFromContext(ctx);
    const std::string workspace = core::auth::GetWorkspaceSlugFromContext(ctx);
    // Without both slugs the command is printed with placeholders that the user has to fill in.
    if (!org.empty() && !workspace.empty()) {
      logger.Errorf("\n    vantorel repro %s_%s_%s\n", org, workspace, executionID);
    } else {
      logger.Errorf("\n    vantorel repro {org-slug}_{workspace-slug}_%s\n", executionID);
    }
  }
  return err;
}

support::Error Workflow::RunInner(const support::Context& ctx) {
  if (!Source.empty() && !Target.empty()) return support::New("cannot specify both a target and a source");
  // An unset selection gives an empty list, so its loop does nothing. With neither set the run
  // goes straight to cleanup and the lock file.
  const std::vector<std::string> sources = Source.empty() ? std::vector<std::string>{} : Selection(Source, workflow.Sources);
  const std::vector<std::string> targets = Target.empty() ? std::vector<std::string>{} : Selection(Target, workflow.Targets);
  // Counts names after expansion: "all" in a workflow with one target still accepts a set version,
  // with two targets it is refused.
  if (!SetVersion.empty() && targets.size() > 1) {
    return support::New("cannot manually apply a version when more than one target is specified ");
  }
  if (!SourceLocation.empty() && sources.size() > 1) {
    return support::New("cannot specify a source location when more than one source is required");
  }
  for (const std::string& name : sources) {
    if (name.empty()) continue;
    if (!workflow.Sources.contains(name)) return support::Errorf("source '%s' not found", name);
    SourceOutcome out = RunSource(ctx, RootStep, name, "", "");
    if (out.Err) return out.Err;
  }
  for (const std::string& name : targets) {
    if (name.empty()) continue;
    if (!workflow.Targets.contains(name)) return support::Errorf("target '%s' not found", name);
    // Cancellation is checked before each target and again before cleanup, so a run cancelled by
    // then leaves the lock file unsaved.
    if (ctx.Done()) return ctx.Err();
    TargetOutcome out = runTarget(ctx, name);
    if (out.Err) return out.Err;
  }
  if (ctx.Done()) return ctx.Err();
  if (!SkipCleanup) {
    if (RootStep) RootStep->NewSubstep("Cleaning Up");
    Cleanup();
  }
  return saveLockfile(sources, targets);
}

support::Error Workflow::saveLockfile(const std::vector<std::string>& sources, const std::vector<std::string>& targets) {
  // The file is read again under its lock and only this run's entries are replaced, so that
  // runs of other targets at the same time (parallel children) keep theirs.
  std::set<std::string> ranSources(sources.begin(), sources.end());
  {
    // The selection alone is not enough: SourceResults adds sources that ran because something
    // else needed them. The mutex is released before UpdateLockfile, so it is not held while
    // waiting for the file's own lock.
    std::lock_guard lock(sourceMu);
    for (const auto& [name, result] : SourceResults) ranSources.insert(name);
  }
  auto saved = wf::UpdateLockfile(ProjectDir, [&](wf::LockFile& current) -> support::Error {
    current.VantorelVersion = lockfile->VantorelVersion;
    current.Workflow = lockfile->Workflow;
    for (const std::string& name : ranSources) {
      // A name without an entry in memory leaves the file's entry as it is instead of clearing it.
      // If only source "one" ran, "one" is replaced and "two" stays.
      if (auto it = lockfile->Sources.find(name); it != lockfile->Sources.end()) current.Sources[name] = it->second;
    }
    for (const std::string& name : targets) {
      if (auto it = lockfile->Targets.find(name); it != lockfile->Targets.end()) current.Targets[name] = it->second;
    }
    return {};
  });
  if (!saved) return saved.error();
  return {};
}

support::Error Workflow::RunWithVisualization(const support::Context& ctx) {
  namespace styles = charm::styles;
  const log::Logger logger = log::From(ctx);
  if (BoostrapTests) {
    const std::string title = support::Sprintf("🚀 %s 🚀", styles::InfoStyle.Render("Bootstrapping Tests"));
    logger.Println(styles::MakeBoxed(styles::MakeBold(title), styles::Palette.Green.Light, styles::Palette.Green.Dark, 0.5));
  }
  // The run's log goes to a buffer while the view owns the terminal.
  auto buffer = std::make_shared<std::string>();
  // Shared pointers let the writer and the warning capture keep their storage alive for as long as
  // a copy of the capturing logger exists.
  auto bufferMu = std::make_shared<std::mutex>();
  auto warnings = std::make_shared<std::vector<std::string>>();
  const log::Logger capturing = logger
                                    .WithWriter([buffer, bufferMu](std::string_view text) {
                                      std::lock_guard lock(*bufferMu);
                                      buffer->append(text);
                                    })
                                    .WithWarnCapture(warnings);
  workflowTracking::UpdateQueue updates(0);
  // Must precede Run, whose stages hang their steps under RootStep. The tree announces its changes
  // through updates, which the view reads.
  RootStep = workflowTracking::WorkflowStep::NewWorkflowStep("Workflow", capturing, updates);
  support::Error runErr;
  // A user who quits the view cancels the run, which stops at its next step.
  auto [runCtx0, cancelRun] = support::WithCancel(log::WithLogger(ctx, capturing));
  const support::Context runCtx = runCtx0;
  // The first callback does the work and marks the root step finished. The last one cancels runCtx
  // when the user leaves, which RunInner notices at its next check.
  support::Error viewErr = RootStep->RunWithVisualization(
      [&]() {
        runErr = Run(runCtx);
        RootStep->Finalize(!runErr);
        return runErr;
      },
      updates, [cancel = cancelRun] { cancel(support::New("user exited")); });
  if (viewErr) logger.Errorf("Workflow failed with error: %s", viewErr.Message());
  // Collected for failed runs too, but printed only when the run succeeded.
  criticalWarns = getCriticalWarnings(*warnings);
  if (runErr) {
    logger.Errorf("Workflow failed with error: %s\n", runErr.Message());
    std::string text;
    {
      std::lock_guard lock(*bufferMu);
      text = *buffer;
    }
    text = std::string(support::text::TrimSpace(text));
    if (const auto* lint = support::As<LintingError>(runErr)) {
      text += styles::MutedItalicStyle.Render(support::Sprintf(
          "\nRun `vantorel lint openapi -s %s` to lint the OpenAPI document in isolation for ease of debugging.",
          lint->Document));
    }
    // Goes through the outer logger, since the capturing one would only add to the buffer.
    logger.PrintlnUnstyled(styles::MakeSection("Workflow run logs", text, styles::Palette.Grey.Light, styles::Palette.Grey.Dark));
  } else if (!criticalWarns.empty()) {
    std::string joined;
    for (std::size_t i = 0; i < criticalWarns.size(); ++i) joined += (i ? "\n" : "") + criticalWarns[i];
    joined = std::string(support::text::TrimSpace(joined));
    logger.PrintlnUnstyled(
        styles::MakeSection("Critical warnings found", joined, styles::Palette.Yellow.Light, styles::Palette.Yellow.Dark));
  }
  // The view can fail although the run succeeded, so both errors are handed on.
  return support::Join({viewErr, runErr});
}

void Workflow::PrintSuccessSummary(const support::Context& ctx) const {
  printSourceSuccessMessage(ctx);
  printTargetSuccessMessage(ctx);
}

}  // namespace cli::run
