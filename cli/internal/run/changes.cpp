// Change reports of a run: the prepared document compared with the revision the previous
// `workflow.lock` recorded, the HTML report uploaded (or written locally) and the GitHub change
// summary written once per source.
#include "cli/internal/run/changes.h"

#include <exception>
#include <mutex>

#include "cli/internal/ci/github/summary.h"
#include "cli/internal/log/log.h"
#include "cli/internal/reports/reports.h"
#include "cli/internal/run/workflow.h"
#include "cli/registry/registry.h"
#include "config/workflow/workflow.h"
#include "core/auth/session.h"

namespace cli::run {

namespace wf = ::config::workflow;
using workflowTracking::WorkflowStepPtr;

namespace {

std::mutex changesMu;
GetChangesFunc& registered() {
  static GetChangesFunc fn;
  return fn;
}

}  // namespace

void SetGetChanges(GetChangesFunc fn) {
  std::lock_guard lock(changesMu);
  registered() = std::move(fn);
}

bool HasGetChanges() {
  std::lock_guard lock(changesMu);
  return static_cast<bool>(registered());
}

support::Result<std::shared_ptr<const DocumentChanges>> GetChanges(const support::Context& ctx,
                                                                   const std::string& oldPath,
                                                                   const std::string& newPath) {
  GetChangesFunc fn;
  {
    std::lock_guard lock(changesMu);
    fn = registered();
  }
  if (!fn) return std::unexpected(support::Error(ErrChangesUnavailable));
  auto changes = fn(ctx, oldPath, newPath);
  if (changes && !*changes) return std::unexpected(support::Error(ErrChangesUnavailable));
  return changes;
}

Workflow::ChangesOutcome Workflow::computeChanges(const support::Context& ctx, const WorkflowStepPtr& parentStep,
                                                  const std::string& newDocPath, const wf::TargetLock& prior) {
  WorkflowStepPtr step = workflowTracking::NewSubstep(parentStep, "Computing Document Changes");
  ChangesOutcome out;
  try {
    out = computeChangesInner(ctx, step, newDocPath, prior);
  } catch (const std::exception& e) {
    out.Err = support::Errorf("computing document changes panicked: %v", std::string(e.what()));
  } catch (...) {
    out.Err = support::New("computing document changes panicked: unknown fault");
  }
  if (out.Err && step) step->Skip("failed to compute document changes");
  return out;
}

Workflow::ChangesOutcome Workflow::computeChangesInner(const support::Context& ctx, const WorkflowStepPtr& step,
                                                       const std::string& newDocPath, const wf::TargetLock& prior) {
  if (prior.SourceRevisionDigest.empty() || prior.SourceNamespace.empty()) {
    if (step) step->Skip("no previous revision found");
    return {};
  }
  const std::string location =
      support::Sprintf("%s/%s/%s/%s@%s", wf::kRegistryHost, core::auth::GetOrgSlugFromContext(ctx),
                       core::auth::GetWorkspaceSlugFromContext(ctx), prior.SourceNamespace, prior.SourceRevisionDigest);

  workflowTracking::NewSubstep(step, "Downloading prior revision");
  wf::Document document;
  document.Location = wf::LocationString(location);
  auto bundle = registry::ResolveVantorelRegistryBundle(ctx, document, TempDir());
  if (!bundle) return {.Report = nullptr, .PriorPath = {}, .Err = bundle.error()};
  const std::string priorPath = (*bundle)->LocalFilePath;

  workflowTracking::NewSubstep(step, "Computing changes");
  auto changes = GetChanges(ctx, priorPath, newDocPath);
  if (!changes) return {.Report = nullptr, .PriorPath = priorPath, .Err = support::Errorf("error computing changes: %w", changes.error())};

  workflowTracking::NewSubstep(step, "Uploading changes report");
  auto report = reports::UploadReport(ctx, (*changes)->GetHTMLReport(), reports::kTypeChanges);
  if (!report) return {.Report = nullptr, .PriorPath = priorPath, .Err = support::Errorf("failed to persist report: %w", report.error())};
  auto reportPtr = std::make_shared<reports::ReportResult>(std::move(*report));
  log::From(ctx).Info(reportPtr->Message);

  auto summary = (*changes)->GetSummary();
  if (!summary) {
    return {.Report = reportPtr, .PriorPath = priorPath,
            .Err = support::Errorf("failed to get report summary: %w", summary.error())};
  }

  bool written = false;
  {
    std::lock_guard lock(sourceMu);
    written = computedChanges.contains(prior.Source);
  }
  if (!written) ci::github::GenerateChangesSummary(ctx, reportPtr->URL, *summary);
  {
    std::lock_guard lock(sourceMu);
    computedChanges[prior.Source] = true;
  }
  if (step) step->SucceedWorkflow();
  return {.Report = reportPtr, .PriorPath = priorPath, .Err = {}};
}

}  // namespace cli::run
