#include "cli/internal/run/workflow.h"

#include <re2/re2.h>

#include <cstdlib>
#include <random>
#include <utility>

#include "cli/internal/log/log.h"
#include "cli/internal/run/source.h"
#include "cli/internal/sdkgen/cancellable.h"
#include "cli/internal/utils/workflow.h"
#include "core/events/keys.h"
#include "core/events/telemetry.h"
#include "support/fs/fs.h"
#include "support/reflect/codec.h"
#include "support/text/strings.h"
#include "support/yaml/yaml.h"

namespace cli::run {

namespace wf = ::config::workflow;
namespace sr = support::reflect;

namespace {

support::Result<std::string> ToYAML(const auto& value) {
  auto node = sr::EncodeNode(value);
  if (!node) return std::unexpected(node.error());
  return support::yaml::Emit(**node, {.Indent = 4});
}

}  // namespace

bool PrivateAddressesAllowed() {
  const char* v = std::getenv(kAllowPrivateAddressesEnv);
  if (!v) return false;
  const std::string_view value = support::text::TrimSpace(v);
  return value == "1" || support::text::EqualFold(value, "true");
}

std::string Workflow::TempDir() const { return support::fs::Join(support::fs::Join(ProjectDir, ".vantorel"), "temp"); }

void Workflow::Cleanup() const {
  if (ProjectDir.empty()) return;
  (void)support::fs::OS().RemoveAll(TempDir());
}

support::Result<std::unique_ptr<Workflow>> NewWorkflow(const support::Context& ctx, std::span<const Opt> options) {
  auto project = utils::GetWorkflowAndDir();
  if (!project) return std::unexpected(support::Errorf("failed to load workflow.yaml: %w", project.error()));
  auto raw = ToYAML(project->Workflow);
  if (!raw) return std::unexpected(support::Errorf("failed to marshal workflow: %w", raw.error()));

  auto w = std::make_unique<Workflow>();
  w->workflow = std::move(project->Workflow);
  w->workflowRaw = std::move(*raw);
  w->ProjectDir = std::move(project->ProjectDir);

  // A missing or unreadable lock file gives an empty one; that is not an error of the run.
  if (auto old = wf::LoadLockfile(w->ProjectDir)) {
    w->lockfile = std::make_shared<wf::LockFile>(std::move(*old));
    w->lockfileOld = deepCopyLockfile(w->lockfile.get());
  } else {
    w->lockfile = std::make_shared<wf::LockFile>();
  }
  if (const std::string* version = ctx.Value(core::events::VersionContextKey)) w->lockfile->VantorelVersion = *version;
  w->lockfile->Workflow = w->workflow;
  w->OnSourceResult = [](const SourceResult&, const SourceStepID&) { return support::Error(); };
  // The workflow file may come from anyone who can change the repository: its URLs reach
  // loopback, link-local and private addresses (a cloud's metadata service among them) only
  // when the user running it says so.
  w->DownloadSettings.PrivateAddresses = PrivateAddressesAllowed();

  for (const Opt& o : options) {
    if (o) o(*w);
  }
  w->RootStep = workflowTracking::WorkflowStep::NewWorkflowStep(w->workflowName, log::From(ctx), std::nullopt);
  return w;
}

support::Result<std::unique_ptr<Workflow>> Workflow::Clone(const support::Context& ctx,
                                                           std::span<const Opt> options) const {
  std::vector<Opt> all{
      WithWorkflowName(workflowName), WithSource(Source),
      WithTarget(Target),             WithSetVersion(SetVersion),
      WithDebug(Debug),               WithShouldCompile(ShouldCompile),
      WithSkipLinting(),              WithSkipChangeReport(SkipChangeReport),
      WithSkipSnapshot(SkipSnapshot), WithSkipTesting(SkipTesting),
      WithFromQuickstart(FromQuickstart), WithRepo(Repo),
      WithRepoSubDirs(RepoSubDirs),   WithInstallationURLs(InstallationURLs),
      WithRegistryTags(RegistryTags),
  };
  all.insert(all.end(), options.begin(), options.end());
  return NewWorkflow(ctx, all);
}

Opt WithWorkflowName(std::string name) {
  return [name = std::move(name)](Workflow& w) { w.workflowName = name; };
}
Opt WithSource(std::string name) {
  return [name = std::move(name)](Workflow& w) { w.Source = name; };
}
Opt WithSourceLocation(std::string location) {
  return [location = std::move(location)](Workflow& w) {
    w.SourceLocation = location;
    if (!location.empty()) {
      w.SkipChangeReport = true;
      w.SkipSnapshot = true;
    }
  };
}
Opt WithFrozenWorkflowLock(bool frozen) {
  return [frozen](Workflow& w) {
    w.FrozenWorkflowLock = frozen;
    if (frozen) {
      w.ForceGeneration = true;
      w.SkipVersioning = true;
      w.SkipChangeReport = true;
      w.SkipSnapshot = true;
    }
  };
}
Opt WithSkipVersioning(bool v) {
  return [v](Workflow& w) { w.SkipVersioning = v; };
}
Opt WithTarget(std::string name) {
  return [name = std::move(name)](Workflow& w) { w.Target = name; };
}
Opt WithBoostrapTests() {
  return [](Workflow& w) {
    w.BoostrapTests = true;
    w.ShouldCompile = true;
    w.SkipTesting = true;
    w.SkipVersioning = true;
  };
}
Opt WithSetVersion(std::string version) {
  return [version = std::move(version)](Workflow& w) { w.SetVersion = version; };
}
Opt WithDebug(bool v) {
  return [v](Workflow& w) { w.Debug = v; };
}
Opt WithSkipChangeReport(bool v) {
  return [v](Workflow& w) { w.SkipChangeReport = v; };
}
Opt WithSkipSnapshot(bool v) {
  return [v](Workflow& w) { w.SkipSnapshot = v; };
}
Opt WithRepo(std::string url) {
  return [url = std::move(url)](Workflow& w) { w.Repo = url; };
}
Opt WithShouldCompile(bool v) {
  return [v](Workflow& w) { w.ShouldCompile = v; };
}
Opt WithVerbose(bool v) {
  return [v](Workflow& w) { w.Verbose = v; };
}
Opt WithSkipLinting() {
  return [](Workflow& w) { w.SkipLinting = true; };
}
Opt WithLinting() {
  return [](Workflow& w) { w.SkipLinting = false; };
}
Opt WithSkipGenerateLintReport() {
  return [](Workflow& w) { w.SkipGenerateLintReport = true; };
}
Opt WithSkipCleanup() {
  return [](Workflow& w) { w.SkipCleanup = true; };
}
Opt WithSkipTesting(bool v) {
  return [v](Workflow& w) { w.SkipTesting = v; };
}
Opt WithAutoYes(bool v) {
  return [v](Workflow& w) { w.AutoYes = v; };
}
Opt WithAllowPrompts(bool v) {
  return [v](Workflow& w) { w.AllowPrompts = v; };
}
Opt WithFromQuickstart(bool v) {
  return [v](Workflow& w) { w.FromQuickstart = v; };
}
Opt WithRepoSubDirs(std::map<std::string, std::string> dirs) {
  return [dirs = std::move(dirs)](Workflow& w) { w.RepoSubDirs = dirs; };
}
Opt WithInstallationURLs(std::map<std::string, std::string> urls) {
  return [urls = std::move(urls)](Workflow& w) { w.InstallationURLs = urls; };
}
Opt WithRegistryTags(std::vector<std::string> tags) {
  return [tags = std::move(tags)](Workflow& w) { w.RegistryTags = tags; };
}
Opt WithSourceUpdates(SourceResultCallback callback) {
  return [callback = std::move(callback)](Workflow& w) {
    if (callback) {
      w.OnSourceResult = callback;
    } else {
      w.OnSourceResult = [](const SourceResult&, const SourceStepID&) { return support::Error(); };
    }
  };
}

Opt WithCancellableGeneration(bool enabled) {
  return [enabled](Workflow& w) {
    w.CancellableGeneration = enabled ? std::make_shared<sdkgen::CancellableGeneration>() : nullptr;
  };
}

std::string LintingError::Message() const {
  std::string cause = Err.Message();
  if (cause.find("spec type is not supported") != std::string::npos) {
    cause = "cannot parse spec: vantorel supports valid yaml or JSON openapi documents of version 3.0+";
  }
  return "linting failed: " + Document + " - " + cause;
}

support::Error NewLintingError(support::Error err, std::string document) {
  support::Error cause = err;
  return support::Typed(LintingError{std::move(err), std::move(document)}, std::move(cause));
}

std::vector<std::string> getCriticalWarnings(std::span<const std::string> warnings) {
  static const RE2 patterns[] = {RE2("skipping.*unsupported"), RE2("registry tracking failed"),
                                 RE2("Compilation was skipped")};
  std::vector<std::string> out;
  for (const std::string& w : warnings) {
    for (const RE2& p : patterns) {
      if (RE2::PartialMatch(w, p)) out.push_back(w);
    }
  }
  return out;
}

std::string randomLetters(int count) {
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static std::mutex mu;
  static std::mt19937_64 gen{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  std::string out;
  out.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
  std::lock_guard lock(mu);
  for (int i = 0; i < count; ++i) out += kLetters[pick(gen)];
  return out;
}

void enrichTelemetryWithCompletedWorkflow(const support::Context& ctx, const Workflow& w) {
  core::events::EventPtr event = core::events::GetTelemetryEventFromContext(ctx);
  if (!event) return;
  if (w.RootStep) {
    // Drawing has no failure; a failed text would be left out like any other.
    if (auto diagram = w.RootStep->ToMermaidDiagram()) event->MermaidDiagram = *diagram;
    event->LastStep = w.RootStep->LastStepToString();
  }
  // The texts are whatever was produced; encoding errors do not matter here.
  // Document URLs may carry credentials (user information, tokens in the query); the event
  // gets the texts with those masked.
  if (w.lockfile) {
    if (auto text = ToYAML(*w.lockfile)) event->WorkflowLockPostRaw = maskURLSecrets(*text);
  }
  if (w.lockfileOld) {
    if (auto text = ToYAML(*w.lockfileOld)) event->WorkflowLockPreRaw = maskURLSecrets(*text);
  }
  if (auto text = ToYAML(w.workflow)) event->WorkflowPostRaw = maskURLSecrets(*text);
  if (!w.workflowRaw.empty()) event->WorkflowPreRaw = maskURLSecrets(w.workflowRaw);
}

void Migrate(const support::Context&, wf::Workflow& workflow) { workflow = workflow.Migrate(); }

std::shared_ptr<wf::LockFile> deepCopyLockfile(const wf::LockFile* lockfile) {
  // The record is a value: a copy shares nothing with the original.
  if (!lockfile) return nullptr;
  return std::make_shared<wf::LockFile>(*lockfile);
}

}  // namespace cli::run
