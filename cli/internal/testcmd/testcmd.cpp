/*
 * Runs the tests of the targets in the project's workflow configuration and reports where their
 * results can be viewed. Run loads the configuration first, then handles the chosen target or all
 * of them; a target gets its own progress steps and generator, and ExecuteTargetTesting runs its
 * tests inside a telemetry event. A report URL comes back as the value on success and inside the
 * error on failure, so both kinds collect in testReportURLs. RunWithVisualization wraps Run in a
 * live view and prints the collected links afterwards. RebuildTests works apart from this, on the
 * lock file and the tests file.
 */
#include "cli/internal/testcmd/testcmd.h"

#include <cstdlib>
#include <mutex>
#include <sstream>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/links/links.h"
#include "cli/internal/log/generator_adapter.h"
#include "cli/internal/log/log.h"
#include "cli/internal/run/target.h"
#include "cli/internal/updates/updates.h"
#include "cli/internal/utils/utils.h"
#include "cli/internal/utils/workflow.h"
#include "config/workspace/workspace.h"
#include "core/auth/session.h"
#include "core/events/telemetry.h"
#include "generator/pkg/generate/generator.h"
#include "openapi/arazzo/arazzo.h"
#include "openapi/marshaller/writer.h"
#include "platform-client/pkg/models/shared/cli_event.h"
#include "config/lockfile/lockfile.h"
#include "support/text/strings.h"
#include "support/format.h"
#include "support/fs/fs.h"
#include "support/task/channel.h"

namespace cli::testcmd {

namespace sfs = support::fs;
namespace ws = ::config::workspace;
namespace wf = ::config::workflow;
namespace gen = generator::generate;
namespace styles = cli::charm::styles;

RunnerOpt WithDisableMockserver() {
  return [](Runner& r) { r.disableMockserver = true; };
}
RunnerOpt WithVerboseOutput() {
  return [](Runner& r) { r.verboseOutput = true; };
}
// An empty name is the same as not giving the option: all targets are tested. The lambda copies
// the name instead of moving it, so one option can be applied to several runners.
RunnerOpt WithWorkflowTarget(std::string target) {
  return [target = std::move(target)](Runner& r) { r.workflowTarget = target; };
}

// The options run in order after the tracker exists, so a later one overrides an earlier one. This
// tracker has no update queue; RunWithVisualization replaces it with one that has.
std::unique_ptr<Runner> NewRunner(const support::Context& ctx, const std::vector<RunnerOpt>& options) {
  auto r = std::unique_ptr<Runner>(new Runner());
  r->workflowTracker = workflowTracking::WorkflowStep::NewWorkflowStep("Workflow Testing", log::From(ctx), std::nullopt);
  for (const RunnerOpt& o : options) o(*r);
  return r;
}

support::Error Runner::Run(const support::Context& ctx) {
  if (support::Error err = loadWorkflow()) return err;
  return runWorkflowTargetTesting(ctx);
}

support::Error Runner::loadWorkflow() {
  auto project = utils::GetWorkflowAndDir();
  if (!project) return support::Errorf("unable to load workflow configuration (workflow.yaml): %w", project.error());
  projectDir = project->ProjectDir;
  workflow = std::move(project->Workflow);
  return {};
}

support::Error Runner::runWorkflowTargetTesting(const support::Context& ctx) {
  if (workflowTarget.empty()) return runAllWorkflowTargetsTesting(ctx);
  auto it = workflow.Targets.find(workflowTarget);
  if (it == workflow.Targets.end()) return support::Errorf("workflow target %s not found in configuration", workflowTarget);
  return runSingleWorkflowTargetTesting(ctx, it->first, it->second);
}

// Stops at the first target that fails. The report URLs gathered so far, its own included, stay in
// testReportURLs.
support::Error Runner::runAllWorkflowTargetsTesting(const support::Context& ctx) {
  // The targets map is ordered by name, so the order of a run is always the same.
  for (const auto& [name, target] : workflow.Targets) {
    if (support::Error err = runSingleWorkflowTargetTesting(ctx, name, target)) return err;
  }
  return {};
}

support::Error Runner::runSingleWorkflowTargetTesting(const support::Context& ctxIn, const std::string& name,
                                                      const wf::Target& target) {
  // Without an output, or with an empty one, the target's directory is the project folder itself;
  // an output of "sdk" gives the sdk folder below it.
  std::string outDir = projectDir;
  if (target.Output && !target.Output->empty()) outDir = sfs::Join(projectDir, *target.Output);
  workflowTracking::WorkflowStepPtr targetStep = workflowTracking::NewSubstep(workflowTracker, "Target: " + name);
  log::From(ctxIn).Infof("Running target %s (%s) testing...\n", name, target.Target);

  // Every message logged for the target passes through the listener, which turns the
  // generator's step announcements into substeps; the queue is closed and the task joined when
  // the target is done, so no listener outlives its target.
  workflowTracking::WorkflowStepPtr testingStep =
      workflowTracking::NewSubstep(targetStep, support::Sprintf("Testing %s Target", utils::CapitalizeFirst(target.Target)));
  workflowTracking::SubstepListener listener(testingStep);
  // The listener hangs on this derived context, so messages must be logged through ctx, not ctxIn,
  // to reach the target's step.
  const support::Context ctx = log::WithLogger(ctxIn, log::From(ctxIn).WithListener(listener.Queue()));

  auto g = prepareGenerator(ctx);
  if (!g) return g.error();
  auto url = ExecuteTargetTesting(ctx, **g, name, outDir, target);
  // Failed tests can have a report too, so the URL is taken from either outcome and stored before
  // the error returns.
  const std::string report = url ? *url : ReportURLOf(url.error());
  if (!report.empty()) testReportURLs.push_back(report);
  if (!url) return support::Errorf("error running tests for target %s (%s): %w", name, target.Target, url.error());
  if (targetStep) targetStep->SucceedWorkflow();
  return {};
}

// Called anew for each target, because the logger given to the generator carries that target's
// listener. An empty VANTOREL_RUN_LOCATION counts as unset and gives "cli".
support::Result<std::shared_ptr<gen::Generator>> Runner::prepareGenerator(const support::Context& ctx) const {
  const char* location = std::getenv("VANTOREL_RUN_LOCATION");
  const log::Logger logger = log::From(ctx).WithFormatter(log::PrefixedFormatter);
  std::vector<gen::GeneratorOptions> options = {
      gen::WithDontWrite(),
      gen::WithLogger(log::GeneratorLogger(logger)),
      gen::WithRunLocation(location && *location ? location : "cli"),
  };
  if (disableMockserver) options.push_back(gen::WithDisableMockServer());
  if (verboseOutput) options.push_back(gen::WithVerboseOutput(true));
  auto g = gen::New(std::move(options));
  if (!g) return std::unexpected(support::Errorf("unable to prepare testing instance: %w", g.error()));
  return *g;
}

// While the view runs, log text is only captured. Once it has ended, the original logger prints
// the errors, the captured log if the run failed, and the report links; after a successful run the
// captured log is dropped.
support::Error Runner::RunWithVisualization(const support::Context& ctx) {
  const log::Logger logger = log::From(ctx);
  // The run's log goes to a buffer while the view owns the terminal.
  auto buffer = std::make_shared<std::string>();
  // The logger's lambda shares ownership of the buffer and the mutex, so a logger copy that
  // outlives this call still writes to live memory.
  auto bufferMu = std::make_shared<std::mutex>();
  const log::Logger capturing = logger.WithWriter([buffer, bufferMu](std::string_view text) {
    std::lock_guard lock(*bufferMu);
    buffer->append(text);
  });
  workflowTracking::UpdateQueue updates(0);
  workflowTracker = workflowTracking::WorkflowStep::NewWorkflowStep("Workflow Testing", capturing, updates);
  const support::Context runCtx = log::WithLogger(ctx, capturing);
  // Kept apart from the view's own result, so that a broken view and failed tests can be told
  // apart and both can be returned.
  support::Error runErr;
  support::Error viewErr = workflowTracker->RunWithVisualization(
      [&]() {
        runErr = Run(runCtx);
        workflowTracker->Finalize(!runErr);
        return runErr;
      },
      updates);
  if (viewErr) logger.Errorf("Workflow testing failed: %s", viewErr.Message());
  if (runErr) {
    logger.Errorf("Workflow testing failed: %s\n", runErr.Message());
    std::string text;
    {
      std::lock_guard lock(*bufferMu);
      text = *buffer;
    }
    text = std::string(support::text::TrimSpace(text));
    logger.PrintlnUnstyled(
        styles::MakeSection("Workflow testing run logs", text, styles::Palette.DimGrey.Light, styles::Palette.DimGrey.Dark));
  }
  // Links are shown after failures as well, since runSingleWorkflowTargetTesting stores them for
  // both outcomes. The heading follows the whole run: one failed target makes it "Tests Failed"
  // even when earlier targets passed.
  if (!testReportURLs.empty()) {
    std::vector<std::string> lines;
    for (const std::string& url : testReportURLs) lines.push_back(links::Shorten(ctx, url));
    const std::string heading = std::string(runErr ? "Tests Failed - " : "Tests Succeeded - ") +
                                (testReportURLs.size() == 1 ? "view your test report here" : "view your test reports here");
    const std::string box = runErr ? styles::RenderErrorMessage(styles::CurrentScreen(), heading, 0.5, lines)
                                   : styles::RenderSuccessMessage(styles::CurrentScreen(), heading, lines);
    logger.Print("\n\n" + box + "\n");
  }
  if (viewErr && runErr) return support::Join({viewErr, runErr});
  return viewErr ? viewErr : runErr;
}

// Turns the API form of a pull request's URL into the web form: the API base plus
// /repos/o/r/pulls/12 becomes the web base plus /o/r/pull/12. The two replacements are
// independent, and a URL that matches neither comes back unchanged.
std::string reformatPullRequestURL(const std::string& url) {
  const updates::Settings& settings = updates::GetSettings();
  std::string out = url;
  const std::string api = settings.GitHubAPIURL + "/repos/";
  if (const std::size_t at = out.find(api); at != std::string::npos) out.replace(at, api.size(), settings.GitHubWebURL + "/");
  if (const std::size_t at = out.find("/pulls/"); at != std::string::npos) out.replace(at, 7, "/pull/");
  return out;
}

namespace {

// The text of `reports/tests.xml` in the `.vantorel` folder found from `outDir` upwards; "" when
// there is none.
std::string populateRawTestReport(const std::string& outDir) {
  auto found = ws::FindWorkspace(outDir, {.FindFile = "reports/tests.xml", .Recursive = true});
  return found ? found->Data : std::string();
}

// The generation lock id of the output directory's `gen.lock` ("" when there is none); the
// event gets the lock file's release version.
std::string populateGenLockDetails(const std::string& outDir, core::events::CliEvent& event) {
  auto loaded = ::config::Load(outDir);
  if (!loaded || !loaded->LockFile) return {};
  event.GenerateVersion = loaded->LockFile->Management.ReleaseVersion;
  return loaded->LockFile->ID;
}

}  // namespace

// Runs one target's tests and yields the link to the report, empty when no link could be built.
// The link is assembled inside the telemetry callback because it needs that event's ExecutionID,
// and it leaves through the captured url.
support::Result<std::string> ExecuteTargetTesting(const support::Context& ctx, gen::Generator& g,
                                                  const std::string& targetName, const std::string& outDir,
                                                  const wf::Target& target) {
  std::string url;
  support::Error err =
      core::events::Telemetry(ctx, "TEST", [&](const support::Context& c, core::events::CliEvent& event) -> support::Error {
        event.GenerateTargetName = targetName;
        if (const char* pr = std::getenv("GH_PULL_REQUEST"); pr && *pr) event.GhPullRequest = reformatPullRequestURL(pr);
        // The test error is held back, not returned at once: the report and the lock details have
        // to reach the event for failed runs too.
        support::Error testErr = g.RunTargetTesting(c, target.Target, outDir);
        const std::string report = populateRawTestReport(outDir);
        if (!report.empty()) event.TestReportRaw = report;
        const std::string lockID = populateGenLockDetails(outDir, event);
        // Both are required: without a lock id the path would have a gap, and without a report
        // there is nothing to view.
        if (!report.empty() && !lockID.empty()) {
          url = run::WebApplicationBaseURL() + support::Sprintf("/org/%s/%s/targets/%s/tests/%s",
                                                                core::auth::GetOrgSlugFromContext(c),
                                                                core::auth::GetWorkspaceSlugFromContext(c), lockID,
                                                                event.ExecutionID);
        }
        return testErr;
      });
  if (err) {
    if (url.empty()) return std::unexpected(err);
    // Keeps the message and the cause but adds the link as a typed value, which ReportURLOf finds
    // again.
    return std::unexpected(support::Typed(TestReportLink{url}, err.Message(), err));
  }
  return url;
}

std::string ReportURLOf(const support::Error& err) {
  const TestReportLink* link = support::As<TestReportLink>(err);
  return link ? link->URL : std::string();
}

// Drops generated tests from both the lock file and tests.arazzo.yaml. The rebuild argument is "*"
// for all tests or a comma-separated list of workflow ids. The lock file is edited first in both
// cases; if the work on the tests file then fails, a repeated call starts over with the same edit.
support::Error RebuildTests(const support::Context& ctx, const std::string& targetName, const std::string& rebuild,
                            const ::config::Config& configuration) {
  // gen.yaml lives in the target's `.vantorel` (or `.gen`) folder; the lock file and the tests
  // are looked up from the folder that holds it.
  std::string genDir = sfs::Dir(configuration.ConfigPath);
  // For sdk/.vantorel/gen.yaml the folder is first sdk/.vantorel, then sdk; for sdk/gen.yaml it is
  // sdk at once.
  if (const std::string base = sfs::Base(genDir); base == ".vantorel" || base == ".gen") genDir = sfs::Dir(genDir);
  std::string testsPath;
  if (auto found = ws::FindWorkspace(genDir, {.FindFile = "tests.arazzo.yaml", .Recursive = true})) testsPath = found->Path;
  // The lock file is edited under its lock, read afresh, so that only the generated tests change.
  auto saveLock = [&](const std::function<void(::config::lockfile::LockFile&)>& edit) -> support::Error {
    support::Error err = ::config::UpdateLockFile(genDir, [&](::config::lockfile::LockFile& lock) {
      edit(lock);
      return support::Error();
    });
    if (err) return support::Errorf("failed to update lock file for target %s: %w", targetName, err);
    return {};
  };

  if (rebuild == "*") {
    if (support::Error err = saveLock([](::config::lockfile::LockFile& lock) { lock.GeneratedTests.reset(); })) return err;
    if (!testsPath.empty()) {
      if (support::Error err = sfs::OS().Remove(testsPath)) {
        return support::Errorf("failed to remove tests.arazzo.yaml file for target %s: %w", targetName, err);
      }
    }
    return {};
  }

  std::vector<std::string> ids;
  std::size_t start = 0;
  // The loop also runs when start equals the size, for the piece after a last comma, and blank
  // pieces are dropped: "a, b," gives "a", " b" and an empty piece, so ids holds a and b. Then
  // start is 6, past the size of 5, and the loop ends.
  while (start <= rebuild.size()) {
    std::size_t comma = rebuild.find(',', start);
    if (comma == std::string::npos) comma = rebuild.size();
    std::string piece = rebuild.substr(start, comma - start);
    const std::size_t b = piece.find_first_not_of(" \t\r\n"), e = piece.find_last_not_of(" \t\r\n");
    if (b != std::string::npos) ids.push_back(piece.substr(b, e - b + 1));
    start = comma + 1;
  }
  if (support::Error err = saveLock([&](::config::lockfile::LockFile& lock) {
        if (!lock.GeneratedTests) return;
        for (const std::string& id : ids) lock.GeneratedTests->Delete(id);
      })) {
    return err;
  }
  if (testsPath.empty()) return {};

  auto text = sfs::OS().ReadFile(testsPath);
  if (!text) return support::Errorf("failed to open tests.arazzo.yaml file for target %s: %w", targetName, text.error());
  ::openapi::arazzo::RegisterTypes();
  std::istringstream in(*text);
  // Validation is skipped so that a file which parses but breaks the specification's rules can
  // still have workflows removed.
  auto loaded = ::openapi::arazzo::Unmarshal(ctx, in, {::openapi::arazzo::WithSkipValidation()});
  if (!loaded || !loaded->document) {
    return support::Errorf("failed to unmarshal tests.arazzo.yaml file for target %s: %w", targetName,
                           loaded ? support::New("no document") : loaded.error());
  }
  ::openapi::arazzo::Workflows kept;
  // Order is kept, and so are null entries, which have no id to compare. An id that matches no
  // workflow is ignored.
  for (const auto& w : loaded->document->Workflows) {
    if (w && std::find(ids.begin(), ids.end(), w->WorkflowID) != ids.end()) continue;
    kept.push_back(w);
  }
  loaded->document->Workflows = std::move(kept);
  // The whole text first, then one atomic replacement: a failure leaves the old file whole.
  std::ostringstream out;
  if (support::Error err =
          ::openapi::marshaller::Marshal(ctx, support::reflect::AnyRef::Of(*loaded->document), out)) {
    return support::Errorf("failed to marshal tests.arazzo.yaml file for target %s: %w", targetName, err);
  }
  if (support::Error err = sfs::OS().WriteFileAtomic(testsPath, out.str(), 0644)) {
    return support::Errorf("failed to marshal tests.arazzo.yaml file for target %s: %w", targetName, err);
  }
  return {};
}

}  // namespace cli::testcmd
