// Code samples and tests of a target run.
#include <cstdlib>
#include <thread>

#include "cli/internal/log/generator_adapter.h"
#include "cli/internal/log/log.h"
#include "cli/internal/run/target.h"
#include "cli/internal/run/workflow.h"
#include "generator/pkg/generate/generator.h"
#include "support/fs/fs.h"

namespace cli::run {

namespace wf = ::config::workflow;
namespace gen = generator::generate;

support::Result<std::pair<std::string, std::string>> Workflow::runCodeSamples(
    const support::Context& ctx, const workflowTracking::WorkflowStepPtr& step, const std::string& language,
    const std::string& documentPath, const std::optional<std::string>& targetOutput,
    const wf::CodeSamples& codeSamples, const std::optional<gen::RenderedUsageSnippets>& snippets) {
  CodeSampleOverlayRequest req{.DocumentPath = documentPath, .Language = language, .WorkingDir = ".",
                               .OutputPath = codeSamples.Output, .Settings = codeSamples};
  if (targetOutput) {
    req.WorkingDir = *targetOutput;
    if (!codeSamples.Output.empty()) req.OutputPath = support::fs::Join(*targetOutput, codeSamples.Output);
  }
  if (snippets && !snippets->RawOutput.empty()) req.RawSnippets = snippets->RawOutput;
  const TargetExtras services = GetTargetExtras();
  if (!services.GenerateCodeSamplesOverlay) {
    return std::unexpected(support::New("code-sample overlays are not available in this build"));
  }
  auto overlay = services.GenerateCodeSamplesOverlay(ctx, req);
  if (!overlay) return std::unexpected(overlay.error());
  if (FrozenWorkflowLock) return std::pair<std::string, std::string>();
  return snapshotCodeSamples(ctx, step, *overlay, codeSamples);
}

support::Result<std::pair<std::string, std::string>> Workflow::snapshotCodeSamples(
    const support::Context& ctx, const workflowTracking::WorkflowStepPtr& parentStep, const std::string&,
    const wf::CodeSamples& codeSamples) {
  if (!codeSamples.Registry) return std::pair<std::string, std::string>();
  // Registry work never fails a run: without a registry client in this build the push is
  // shown as skipped and the lock entry keeps no code-sample revision.
  log::From(ctx).Warn("code-sample snapshots are not available in this build; the overlay was not pushed");
  if (auto step = workflowTracking::NewSubstep(parentStep, "Snapshotting Code Samples")) {
    step->Skip("registry push not available in this build");
  }
  return std::pair<std::string, std::string>();
}

support::Result<std::shared_ptr<gen::Generator>> Workflow::prepareTestingGenerator(const support::Context& ctx) {
  const log::Logger logger = log::From(ctx).WithFormatter(log::PrefixedFormatter);
  const char* location = std::getenv("VANTOREL_RUN_LOCATION");
  std::vector<gen::GeneratorOptions> options = {
      gen::WithDontWrite(),
      gen::WithLogger(log::GeneratorLogger(logger)),
      gen::WithRunLocation(location && *location ? location : "cli"),
  };
  if (Verbose) options.push_back(gen::WithVerboseOutput(true));
  auto g = gen::New(std::move(options));
  if (!g) return std::unexpected(support::Errorf("unable to prepare testing instance: %w", g.error()));
  return *g;
}

support::Error Workflow::runTesting(const support::Context& ctxIn, const std::string& targetID,
                                    const workflowTracking::WorkflowStepPtr& step, const std::string& outDir,
                                    const wf::Target& target) {
  // The listener task ends with this call: the queue is closed and the task joined.
  support::task::Channel<log::Msg> queue(0);
  std::thread listener;
  if (step) listener = std::thread([step, queue] { step->ListenForSubsteps(queue); });
  struct Join {
    support::task::Channel<log::Msg>& q;
    std::thread& t;
    ~Join() {
      q.Close();
      if (t.joinable()) t.join();
    }
  } join{queue, listener};
  const support::Context ctx = log::WithLogger(ctxIn, log::From(ctxIn).WithListener(queue));
  auto g = prepareTestingGenerator(ctx);
  if (!g) return g.error();
  const TargetExtras services = GetTargetExtras();
  support::Result<std::string> url = services.ExecuteTargetTesting
                                         ? services.ExecuteTargetTesting(ctx, **g, targetID, outDir, target)
                                         : support::Result<std::string>(std::unexpected(
                                               support::New("target testing is not available in this build")));
  TestResults[targetID] = TargetTestResult{.Success = url.has_value(), .URL = url ? *url : std::string()};
  if (url) {
    if (step) step->SucceedWorkflow();
    return {};
  }
  return support::Errorf("error running workflow target %s (%s) testing: %w", targetID, target.Target, url.error());
}

}  // namespace cli::run
