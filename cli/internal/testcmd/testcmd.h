// The target test runner: runs the generated tests of the workflow's targets against their mock
// API servers, without generating anything, and reports each target's test run as a CLI event of
// interaction type "TEST".
//
// A `Runner` serves one run. `Run` loads the workflow (making the project directory current) and
// tests the selected target, or every target one after another in name order, stopping at the
// first failure; `RunWithVisualization` does the same under the live step view and ends with a
// box of the test report links. `ExecuteTargetTesting` is the per-target core, also used by the
// workflow runner after it generated a target whose testing is enabled (installed at start-up
// through `cli::run::SetTargetExtras`). `RebuildTests` removes generated tests from a target's
// `gen.lock` and its `tests.arazzo.yaml`, so that the next generation creates them anew.
//
//   auto runner = testcmd::NewRunner(ctx, {testcmd::WithWorkflowTarget("sdk")});
//   if (support::Error err = runner->Run(ctx)) return err;
//
// Thread-safety: a `Runner` belongs to one caller. Each tested target has one listener task that
// turns the generator's step messages into substeps; it ends with the target.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/internal/workflowTracking/workflow_step.h"
#include "config/io.h"
#include "config/workflow/workflow.h"
#include "support/context.h"
#include "support/errors.h"

namespace generator::generate {
class Generator;
}

namespace cli::testcmd {

class Runner;
using RunnerOpt = std::function<void(Runner&)>;

RunnerOpt WithDisableMockserver();
RunnerOpt WithVerboseOutput();
// An empty name selects every target.
RunnerOpt WithWorkflowTarget(std::string target);

class Runner {
 public:
  support::Error Run(const support::Context& ctx);
  support::Error RunWithVisualization(const support::Context& ctx);

  const std::vector<std::string>& TestReportURLs() const { return testReportURLs; }
  bool DisableMockserver() const { return disableMockserver; }
  bool VerboseOutput() const { return verboseOutput; }
  const std::string& WorkflowTarget() const { return workflowTarget; }

 private:
  friend std::unique_ptr<Runner> NewRunner(const support::Context& ctx, const std::vector<RunnerOpt>& options);
  friend RunnerOpt WithDisableMockserver();
  friend RunnerOpt WithVerboseOutput();
  friend RunnerOpt WithWorkflowTarget(std::string target);

  support::Error loadWorkflow();
  support::Error runWorkflowTargetTesting(const support::Context& ctx);
  support::Error runAllWorkflowTargetsTesting(const support::Context& ctx);
  support::Error runSingleWorkflowTargetTesting(const support::Context& ctx, const std::string& name,
                                                const ::config::workflow::Target& target);
  support::Result<std::shared_ptr<generator::generate::Generator>> prepareGenerator(const support::Context& ctx) const;

  bool disableMockserver = false;
  std::string projectDir;
  bool verboseOutput = false;
  ::config::workflow::Workflow workflow;
  std::string workflowTarget;
  workflowTracking::WorkflowStepPtr workflowTracker;
  std::vector<std::string> testReportURLs;
};

std::unique_ptr<Runner> NewRunner(const support::Context& ctx, const std::vector<RunnerOpt>& options = {});

// The payload of a failed target testing whose report link could be built.
struct TestReportLink {
  std::string URL;
};

// Runs the target's tests in `outDir` inside a "TEST" event: the report address (empty when
// none could be built), or the testing's error, which carries the address as `TestReportLink`
// when there is one.
support::Result<std::string> ExecuteTargetTesting(const support::Context& ctx, generator::generate::Generator& g,
                                                  const std::string& targetName, const std::string& outDir,
                                                  const ::config::workflow::Target& target);

// The report address a failed `ExecuteTargetTesting` carried, or "".
std::string ReportURLOf(const support::Error& err);

// `rebuild` is "*" (every test) or a comma-separated list of test ids (operation ids). The lock
// file is saved first; `tests.arazzo.yaml` is rewritten whole (atomically) without the
// workflows of those ids, or deleted for "*".
support::Error RebuildTests(const support::Context& ctx, const std::string& targetName, const std::string& rebuild,
                            const ::config::Config& configuration);

// A pull request's API address as the address of its web page; other texts pass unchanged.
std::string reformatPullRequestURL(const std::string& url);

}  // namespace cli::testcmd
