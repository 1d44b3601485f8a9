// The target stage's records and the services it takes from the workspace commands.
//
// `Workflow::runTarget` (target.cpp) turns one target of the workflow file into generated
// output: the source (the source stage, or a lint of a plain document), the `gen.yaml` checks,
// the SDK changelog, the generation call (cli/internal/sdkgen), code samples, tests, the
// target's `workflow.lock` entry and its overview link.
//
// `TargetExtras` are the services of the workspace commands that a target run uses: the
// code-sample overlay, the SDK changelog and the target's tests. `SetTargetExtras` installs them
// at start-up (tests install fakes). A service left empty fails the step that needs it with
// "<service> is not available in this build", except the tests, which by default run the
// generator's own target testing inside the "TEST" event.
//
// Thread-safety: a `TargetResult` belongs to the runner; the extras are installed before runs
// start and read afterwards.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/internal/workflowTracking/workflow_step.h"
#include "config/workflow/workflow.h"
#include "support/context.h"
#include "support/errors.h"

namespace generator::generate {
class Generator;
}

namespace cli::run {

struct TargetResult {
  std::string OutputPath{};
  std::string GenYamlPath{};
};

struct CodeSampleOverlayRequest {
  std::string DocumentPath{};
  std::string Language{};
  std::string WorkingDir{};
  std::string OutputPath{};  // empty: built but written nowhere
  ::config::workflow::CodeSamples Settings{};
  std::string RawSnippets{};  // the generator's rendered usage snippets; empty: render them
};

struct SDKChangelogRequest {
  std::string OldSpecPath{};
  std::string NewSpecPath{};
  std::string OutputDir{};
  std::string ProjectDir{};
  std::string Language{};
  bool Verbose = false;
  std::string TargetName{};
  workflowTracking::WorkflowStepPtr ParentStep{};
  bool MCPOperationsOnly = false;
};

struct TargetExtras {
  // The overlay text (also written to `OutputPath` when that is not empty).
  std::function<support::Result<std::string>(const support::Context&, const CodeSampleOverlayRequest&)>
      GenerateCodeSamplesOverlay{};
  // The changelog text for the pull-request description.
  std::function<support::Result<std::string>(const support::Context&, const SDKChangelogRequest&)>
      ComputeAndStoreSDKChangelog{};
  // Runs the target's tests; the test report's address (may be empty).
  std::function<support::Result<std::string>(const support::Context&, generator::generate::Generator&,
                                             const std::string& targetID, const std::string& outDir,
                                             const ::config::workflow::Target&)>
      ExecuteTargetTesting{};
};
TargetExtras GetTargetExtras();
void SetTargetExtras(TargetExtras extras);

// The generator's target testing inside the CLI event "TEST"; no report address.
support::Result<std::string> DefaultExecuteTargetTesting(const support::Context& ctx, generator::generate::Generator& g,
                                                         const std::string& targetID, const std::string& outDir,
                                                         const ::config::workflow::Target& target);

// A copy of the target of that name read afresh from the workflow file (an empty target for an
// unknown name).
support::Result<::config::workflow::Target> getTarget(const std::string& targetID);

// True when the target has a `testing` block whose `enabled` is true.
bool targetEnablesTesting(const support::Context& ctx, const ::config::workflow::Target& target);

// The address of the platform's web application (a setting of the deployment).
std::string WebApplicationBaseURL();

}  // namespace cli::run
