// Entry point of the vantorel executable: package start-up, memory limit, architecture,
// then the one run of the root command (see cli/cmd/root.h for the order).
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "cli/cmd/run.h"
#include "cli/internal/studio/modifications/modifications.h"
#include "cli/internal/studio/studio.h"
#include "cli/internal/suggest/suggest.h"
#include "cli/cmd/root.h"
#include "cli/internal/changes/history.h"
#include "cli/internal/run/changes.h"
#include "cli/internal/patches/services.h"
#include "cli/internal/run/target.h"
#include "cli/internal/sdkchangelog/sdkchangelog.h"
#include "cli/internal/sdkgen/sdkgen.h"
#include "cli/internal/testcmd/testcmd.h"
#include "cli/pkg/codesamples/codesamples.h"
#include "core/events/enrichment.h"
#include "core/events/telemetry.h"
#include "openapi/openapi/linter/customrules/customrules.h"
#include "support/fs/interrupt.h"
#include "support/js/js.h"

#ifndef VANTOREL_VERSION
#define VANTOREL_VERSION "0.0.0"
#endif

namespace {

// The release asset flavour of this build: operating system and processor, as release
// assets name them.
#if defined(_WIN32)
#define VANTOREL_OS "windows"
#elif defined(__APPLE__)
#define VANTOREL_OS "darwin"
#else
#define VANTOREL_OS "linux"
#endif
#if defined(__x86_64__) || defined(_M_X64)
#define VANTOREL_CPU "amd64"
#elif defined(__aarch64__) || defined(_M_ARM64)
#define VANTOREL_CPU "arm64"
#elif defined(__i386__) || defined(_M_IX86)
#define VANTOREL_CPU "386"
#elif defined(__arm__)
#define VANTOREL_CPU "arm"
#else
#define VANTOREL_CPU ""
#endif
constexpr const char* kBuildArch = (VANTOREL_CPU[0] != '\0') ? VANTOREL_OS "_" VANTOREL_CPU : "";

// The container's memory limit is a hint for a garbage-collected runtime's heap target; this
// program has no collector to tune, and capping the address space instead would make large
// documents fail where they would fit. So nothing is applied, which is also what happens
// outside a container.
void ApplyContainerMemoryLimit() {}

// The command as the user typed it, up to its first flag: "vantorel overlay apply".
std::string CommandWords(const std::vector<std::string>& args) {
  std::string words = "vantorel";
  for (const std::string& a : args) {
    if (a.empty() || a.front() == '-') break;
    words += " " + a;
  }
  return words;
}

// The workflow runner's document comparison (its change reports) is the change analysis.
class AnalysedChanges : public cli::run::DocumentChanges {
 public:
  explicit AnalysedChanges(cli::changes::Changes c) : changes_(std::move(c)) {}
  std::string GetHTMLReport() const override { return changes_.GetHTMLReport(); }
  support::Result<cli::changes::Summary> GetSummary() const override { return changes_.GetSummary(); }

 private:
  cli::changes::Changes changes_;
};

void RegisterDocumentChanges() {
  cli::run::SetGetChanges([](const support::Context& ctx, const std::string& oldPath, const std::string& newPath)
                              -> support::Result<std::shared_ptr<const cli::run::DocumentChanges>> {
    auto [changes, err] = cli::changes::GetChanges(ctx, oldPath, newPath);
    if (err) return std::unexpected(err);
    return std::make_shared<AnalysedChanges>(std::move(changes));
  });
}

}  // namespace

int main(int argc, char** argv) {
  // Scripts still running on other threads end before the process's static objects do.
  support::js::ShutdownAtReturn endScripts;
  // Ctrl-C and kill end the process with 128 + the signal's number and take the temporary
  // file of an output being replaced with them.
  support::fs::InstallInterruptCleanup();
  // Before any thread starts: later reads of the environment never race with this change.
  (void)core::events::PrepareExecutionID();
  RegisterDocumentChanges();
  // Custom lint rules (`customRules` of lint.yaml) load through the linter's loader list.
  openapi::openapi::linter::customrules::Register();
  cli::sdkgen::SetCustomCode(cli::patches::CustomCodeServices());
  {
    // The target stage's tests, code samples and SDK changelog.
    cli::run::TargetExtras extras = cli::run::GetTargetExtras();
    extras.ExecuteTargetTesting = cli::testcmd::ExecuteTargetTesting;
    extras.GenerateCodeSamplesOverlay = cli::codesamples::ForTarget;
    extras.ComputeAndStoreSDKChangelog = cli::sdkchangelog::ForTarget;
    cli::run::SetTargetExtras(std::move(extras));
  }
  // The studio after `run --watch`, and its modifications overlay for the name suggestions.
  cli::cmd::SetStudioLauncher(cli::cmd::StudioLauncher{
      .CanLaunch = [](const support::Context& ctx, const cli::run::Workflow& w) { return cli::studio::CanLaunch(ctx, w); },
      .LaunchStudio = [](const support::Context& ctx, cli::run::Workflow& w) { return cli::studio::LaunchStudio(ctx, w); }});
  cli::suggest::SetModifiedTargetsSource(cli::studio::modifications::GetModifiedTargets);
  if (int code = cli::cmd::Startup(); code != 0) return code;
  ApplyContainerMemoryLimit();
  const std::string arch = cli::cmd::ArtifactArch(kBuildArch);
  const std::vector<std::string> args(argv + 1, argv + argc);
  core::events::SetProcessArguments(args);
  // Exhausted memory ends the command with one line and a failure code, never an abort.
  try {
    return cli::cmd::Execute(VANTOREL_VERSION, arch, args);
  } catch (const std::bad_alloc&) {
    static constexpr char kPrefix[] = "out of memory while running ";
    // What is printed needs no memory of its own beyond the command's words.
    (void)std::fwrite(kPrefix, 1, sizeof kPrefix - 1, stderr);
    const std::string words = CommandWords(args);
    (void)std::fwrite(words.data(), 1, words.size(), stderr);
    (void)std::fputc('\n', stderr);
    return 1;
  }
}
