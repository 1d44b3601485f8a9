#include <algorithm>
#include <chrono>

#include "cli/internal/log/log.h"
#include "cli/internal/run/source.h"
#include "cli/internal/run/workflow.h"
#include "core/auth/session.h"
#include "core/events/telemetry.h"
#include "versioning/version_report.h"

namespace cli::run {

namespace wf = ::config::workflow;

namespace {

// [name] or, for "all", every name of the map in sorted order.
template <class Map>
std::vector<std::string> Selection(const std::string& name, const Map& all) {
  if (name != "all") return {name};
  std::vector<std::string> out;
  for (const auto& [key, value] : all) out.push_back(key);  // std::map: sorted
  return out;
}

}  // namespace

support::Error Workflow::Run(const support::Context& ctx) {
  const auto start = std::chrono::steady_clock::now();
  support::Error err = RunInner(ctx);
  Error = err;
  Duration = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);

  enrichTelemetryWithCompletedWorkflow(ctx, *this);
  core::events::EventPtr event = core::events::GetTelemetryEventFromContext(ctx);
  const std::string executionID = event ? event->ExecutionID : std::string();
  if (!executionID.empty()) {
    (void)versioning::AddVersionReport(versioning::VersionReport{
        .Key = "execution_id", .Priority = 0, .PRReport = "<!-- execution_id: " + executionID + " -->"});
  }
  if (err && !core::auth::IsTelemetryDisabled(ctx) && !executionID.empty() && event->SourceNamespaceName &&
      !event->SourceNamespaceName->empty()) {
    const log::Logger logger = log::From(ctx);
    logger.Error("\nTo get help, send the following reproduction command to the Vantorel team:");
    const std::string org = core::auth::GetOrgSlugFromContext(ctx);
    const std::string workspace = core::auth::GetWorkspaceSlugFromContext(ctx);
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
  const std::vector<std::string> sources = Source.empty() ? std::vector<std::string>{} : Selection(Source, workflow.Sources);
  const std::vector<std::string> targets = Target.empty() ? std::vector<std::string>{} : Selection(Target, workflow.Targets);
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
    // The target stage (generation, code samples, tests) is not part of this build.
    return support::Errorf("cannot generate target %s: SDK generation is not supported by this build", name);
  }
  if (!SkipCleanup) {
    if (RootStep) RootStep->NewSubstep("Cleaning Up");
    Cleanup();
  }
  auto saved = wf::SaveLockfile(ProjectDir, *lockfile);
  if (!saved) return saved.error();
  return {};
}

void Workflow::PrintSuccessSummary(const support::Context& ctx) const { printSourceSuccessMessage(ctx); }

}  // namespace cli::run
