// Code samples and tests of a target run.
#include <cstdlib>
#include <optional>
#include <sstream>

#include "cli/internal/config/config.h"
#include "cli/internal/download/registry.h"
#include "cli/internal/git/git.h"
#include "core/auth/session.h"
#include "core/bundler/adapters.h"
#include "core/bundler/oci.h"
#include "core/bundler/pipeline.h"
#include "core/fsextras/memfs.h"
#include "core/log/log.h"
#include "core/ocicommon/access.h"
#include "core/openapi/openapi.h"

#include "cli/internal/log/generator_adapter.h"
#include "cli/internal/log/log.h"
#include "cli/internal/run/target.h"
#include "cli/internal/run/workflow.h"
#include "cli/internal/testcmd/testcmd.h"
#include "generator/pkg/generate/generator.h"
#include "support/fs/fs.h"

namespace cli::run {

namespace wf = ::config::workflow;
namespace gen = generator::generate;

// Builds a target's code-sample overlay, publishes it as an OCI artifact when a registry is
// configured, and runs the target's tests. `runCodeSamples` fills a request, gives it to the
// installed overlay service and passes the returned text to `snapshotCodeSamples`, whose result is
// the image name and manifest digest, or an empty pair when nothing was published. `runTesting`
// takes a generator from `prepareTestingGenerator`, calls the installed testing service and
// records the outcome in `TestResults` before it reports a failure. Both read the installed
// services at call time and turn an empty one into an error.
support::Result<std::pair<std::string, std::string>> Workflow::runCodeSamples(
    const support::Context& ctx, const workflowTracking::WorkflowStepPtr& step, const std::string& language,
    const std::string& documentPath, const std::optional<std::string>& targetOutput,
    const wf::CodeSamples& codeSamples, const std::optional<gen::RenderedUsageSnippets>& snippets) {
  CodeSampleOverlayRequest req{.DocumentPath = documentPath, .Language = language, .WorkingDir = ".",
                               .OutputPath = codeSamples.Output, .Settings = codeSamples};
  if (targetOutput) {
    req.WorkingDir = *targetOutput;
    // An empty `Output` has to stay empty because it means "write nowhere"; joining it would yield
    // a path. With target output `out` and `Output` `samples.yaml`, the overlay goes to
    // `out/samples.yaml`.
    if (!codeSamples.Output.empty()) req.OutputPath = support::fs::Join(*targetOutput, codeSamples.Output);
  }
  // Reuses what the generation already rendered. Absent or empty snippets leave `RawSnippets`
  // empty, which asks the service to render them itself.
  if (snippets && !snippets->RawOutput.empty()) req.RawSnippets = snippets->RawOutput;
  const TargetExtras services = GetTargetExtras();
  if (!services.GenerateCodeSamplesOverlay) {
    return std::unexpected(support::New("code-sample overlays are not available in this build"));
  }
  auto overlay = services.GenerateCodeSamplesOverlay(ctx, req);
  if (!overlay) return std::unexpected(overlay.error());
  // By now the overlay has been built, and a service error has already been returned, so a frozen
  // lock skips just the registry upload.
  if (FrozenWorkflowLock) return std::pair<std::string, std::string>();
  return snapshotCodeSamples(ctx, step, *overlay, codeSamples);
}

// Bundles the overlay text in memory and pushes it under the run's tags. The organisation and
// workspace of the location are compared with the session before anything is built, so a mismatch
// ends the call without an upload.
support::Result<std::pair<std::string, std::string>> Workflow::snapshotCodeSamples(
    const support::Context& ctx, const workflowTracking::WorkflowStepPtr& parentStep, const std::string& overlay,
    const wf::CodeSamples& codeSamples) {
  using Pair = std::pair<std::string, std::string>;
  // Having no registry is a normal outcome, not an error: the caller gets the same empty pair as
  // with a frozen lock.
  if (!codeSamples.Registry) return Pair();
  const log::Logger logger = log::From(ctx);
  auto tags = getRegistryTags(ctx, "", {});
  if (!tags) return std::unexpected(tags.error());

  workflowTracking::WorkflowStepPtr step = workflowTracking::NewSubstep(parentStep, "Snapshotting Code Samples");
  const std::string location = codeSamples.Registry->Location.str();
  auto parts = codeSamples.Registry->ParseRegistryLocation();
  if (!parts) return std::unexpected(support::Errorf("error parsing registry location %s: %w", location, parts.error()));
  const std::string org = core::auth::GetOrgSlugFromContext(ctx);
  if (parts->Org != org) {
    return std::unexpected(support::Errorf("current authenticated org %s does not match provided location %s", org, location));
  }
  const std::string workspace = core::auth::GetWorkspaceSlugFromContext(ctx);
  if (parts->Workspace != workspace) {
    return std::unexpected(
        support::Errorf("current authenticated workspace %s does not match provided location %s", workspace, location));
  }

  // The bundler reads from a file system, so the text is placed in one held in memory; nothing of
  // the bundle touches the project directory.
  auto mem = core::fsextras::NewMemFS();
  if (support::Error err = mem->WriteBytes("overlay.yaml", overlay, 0644)) {
    return std::unexpected(support::Errorf("error writing overlay to memfs: %w", err));
  }
  workflowTracking::NewSubstep(step, "Snapshotting Code Samples");

  // Git details are optional. A repository that cannot be opened, or a nil one, leaves `repo`
  // empty and the upload continues without the head commit as its revision.
  std::optional<git::Repository> repo;
  if (auto opened = git::NewLocalRepository(ProjectDir); !opened) {
    logger.Debug("error sniffing git repository", log::Err(opened.error()));
  } else if (!opened->IsNil()) {
    repo = std::move(*opened);
  }
  // The annotations come from the overlay itself. Unlike the git lookup, a failure here stops the
  // upload.
  auto root = mem->ReadFile("overlay.yaml");
  if (!root) return std::unexpected(support::Errorf("error opening root document: %w", root.error()));
  std::istringstream rootStream(*root);
  auto annotations = core::openapi::NewAnnotationsFromOpenAPI(rootStream);
  if (!annotations) {
    return std::unexpected(support::Errorf("error extracting annotations from openapi document: %w", annotations.error()));
  }
  if (repo) {
    if (auto head = repo->HeadHash()) {
      annotations->Revision = *head;
    } else {
      logger.Debug("error sniffing head commit hash", log::Err(head.error()));
    }
  }
  // Must match the name under which the overlay was written to `mem`.
  annotations->BundleRoot = "overlay.yaml";

  core::bundler::Pipeline pipeline(core::log::DiscardLogger());
  // The same memory file system serves for reading and writing, so the image built here is what
  // `PushOCIImage` later takes from `mem`.
  core::bundler::ReadWriteFS rw(mem, mem);
  core::bundler::OCIBuildOptions build{.Tags = *tags,
                                       .Annotations = *annotations,
                                       .Reproducible = false,
                                       .MediaType = std::string(core::bundler::kOverlayBundleMediaType)};
  if (support::Error err = pipeline.BuildOCIImage(ctx, rw, build)) {
    return std::unexpected(support::Errorf("error bundling code samples artifact: %w", err));
  }
  const download::RegistryAddress address = download::GetRegistryAddress();
  workflowTracking::NewSubstep(step, "Uploading Code Samples");
  auto access = std::make_shared<core::ocicommon::RepositoryAccess>(core::ocicommon::NewRepositoryAccess(
      config::GetVantorelAPIKey(), parts->Image, std::nullopt, address.Insecure));
  auto pushed = pipeline.PushOCIImage(ctx, *mem, {.Registry = address.Host, .Tags = *tags, .Access = access});
  if (!pushed) return std::unexpected(support::Errorf("error publishing code samples bundle to registry: %w", pushed.error()));
  if (step) step->SucceedWorkflow();
  // The digest is that of the first pushed reference; the check avoids calling `front()` on an
  // empty list and gives an empty digest instead.
  return Pair(parts->Image, pushed->References.empty() ? std::string() : pushed->References.front().ManifestDescriptor.Digest);
}

// Makes a new generator for testing, with `WithDontWrite` set and its log sent through the
// context's logger. `runTesting` has by then attached its step listener to that logger, so the
// generator's messages reach the listener too.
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

// Runs the target's tests and stores one `TestResults` entry per target, replacing an earlier one.
// If the generator cannot be prepared, the method returns before an entry is written.
support::Error Workflow::runTesting(const support::Context& ctxIn, const std::string& targetID,
                                    const workflowTracking::WorkflowStepPtr& step, const std::string& outDir,
                                    const wf::Target& target) {
  // Declared before the context and the generator, so it is destroyed after them; the logger they
  // use writes to this listener's queue.
  workflowTracking::SubstepListener listener(step);
  const support::Context ctx = log::WithLogger(ctxIn, log::From(ctxIn).WithListener(listener.Queue()));
  auto g = prepareTestingGenerator(ctx);
  if (!g) return g.error();
  const TargetExtras services = GetTargetExtras();
  // A missing service becomes an ordinary failed result, so it is recorded in `TestResults` and
  // wrapped below like a real test failure.
  support::Result<std::string> url = services.ExecuteTargetTesting
                                         ? services.ExecuteTargetTesting(ctx, **g, targetID, outDir, target)
                                         : support::Result<std::string>(std::unexpected(
                                               support::New("target testing is not available in this build")));
  // A failed test run whose report was found still has its link.
  TestResults[targetID] =
      TargetTestResult{.Success = url.has_value(), .URL = url ? *url : testcmd::ReportURLOf(url.error())};
  if (url) {
    if (step) step->SucceedWorkflow();
    return {};
  }
  return support::Errorf("error running workflow target %s (%s) testing: %w", targetID, target.Target, url.error());
}

}  // namespace cli::run
