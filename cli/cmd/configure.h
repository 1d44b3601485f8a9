// The `configure` command group: editing the project files that `quickstart` created.
//
//   vantorel configure sources                                   # guided: pick or add a source
//   vantorel configure sources --location api.yaml --source-name api
//   vantorel configure targets --target-type typescript --source api --output sdk
//   vantorel configure generation check --format json
//
// `sources` and `targets` edit `.vantorel/workflow.yaml` as the file itself has it:
// `workflow.local.yaml` is never read by them, so none of its values reach the shared file,
// and a workflow file that exists but does not load is reported and left as it is. With the
// flags that name every value, or without a terminal, they ask nothing: a missing value is
// one error naming its flag. `generation check` only reads; with `--format json` it writes
// one JSON document to standard output and nothing else there.
//
// Thread-safety: the handlers run on the command's thread; `checkUpgradeExec` changes the
// process's working directory to the project directory.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/log/log.h"
#include "cli/internal/model/commands/records.h"
#include "config/workflow/workflow.h"
#include "generator/pkg/checkupgrade/checkupgrade.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"
#include "support/term/form.h"

namespace support::cli {
class Command;
}
namespace cli::model::commands {
struct Declarations;
}

namespace cli::cmd {

struct RegistrationContext;

// Registers the `configure` group with its handlers.
support::Error configureInit(support::cli::Command& root, const RegistrationContext& rc);
// Sets the handlers of `sources`, `targets` and `generation check` on `d`.
void setConfigureHandlers(model::commands::Declarations& d);

// ---- shared by the subcommands ----

struct OwnWorkflow {
  ::config::workflow::Workflow Workflow;
  std::string Path;           // of the file found; empty for a new workflow
  bool HasTargetMap = false;  // a new workflow, or a file with a `targets` key (even empty)
};
// The workflow file's own content found from `dir`, or a new workflow ("1.0.0", empty
// sources and targets) when there is none. A file that exists but does not read or parse is
// an error.
support::Result<OwnWorkflow> loadOwnWorkflow(const std::string& dir);
// The process's working directory.
support::Result<std::string> workingDirectory();
// A line through the logger (which adds the line feed), its inline markers shown as written.
template <class... A>
void printLine(const log::Logger& logger, std::string_view format, const A&... args) {
  logger.Println(charm::styles::EscapeMarkdown(support::Sprintf(format, args...)));
}
// Validates the whole workflow, creates `.vantorel` under `workingDir` (only now) and saves.
support::Error validateAndSaveWorkflow(const std::string& workingDir, const ::config::workflow::Workflow& workflow);
// The bold success text in a rounded box of the success colour.
void printSuccessBox(const log::Logger& logger, const std::string& text);
// "non-interactive mode requires the following flags: --a, --b" for the flags missing.
support::Error missingFlagsError(const std::vector<std::string>& missing);
// One select prompt in a titled form; the value chosen. Leaving the form ends the process.
support::Result<std::string> selectToConfigure(const std::string& title, const std::string& description,
                                               const std::string& formTitle, const std::vector<support::term::Option>& options);
// The supported target names (`AllSupportedTemplateNames` of the catalogue).
std::vector<std::string> supportedTemplateNames();

// ---- configure sources ----

support::Error configureSources(const support::Context& ctx, const model::commands::ConfigureSourcesFlags& flags);
support::Error configureSourcesNonInteractive(const support::Context& ctx, const std::string& workingDir,
                                              ::config::workflow::Workflow& workflow,
                                              const model::commands::ConfigureSourcesFlags& flags);
support::Error checkNonInteractiveSourcesFlags(const model::commands::ConfigureSourcesFlags& flags);

// ---- configure targets ----

support::Error configureTarget(const support::Context& ctx, const model::commands::ConfigureTargetFlags& flags);
support::Error configureTargetNonInteractive(const support::Context& ctx, const std::string& workingDir,
                                             ::config::workflow::Workflow& workflow,
                                             const model::commands::ConfigureTargetFlags& flags);
support::Error checkNonInteractiveTargetFlags(const model::commands::ConfigureTargetFlags& flags);

struct LegacyTargets {
  std::vector<std::string> Names;
  std::vector<support::term::Option> Options;
};
// For a workflow without targets in a directory with an earlier `gen.yaml`: adds a target for
// the language of that file (`docs` first, else the last supported section) and offers only it.
LegacyTargets handleLegacySDKTarget(const std::string& workingDir, ::config::workflow::Workflow& workflow);

// ---- configure generation check ----

struct checkUpgradeDiffOutput {
  std::string Key;
  std::string Description;
  support::reflect::AnyValue CurrentValue;  // empty: not set in gen.yaml (null)
  support::reflect::AnyValue NewSDKValue;
};
struct checkUpgradeSectionOutput {
  std::string Name;
  std::vector<checkUpgradeDiffOutput> Differences;
  std::vector<checkUpgradeDiffOutput> Matches;
};
struct checkUpgradeTargetOutput {
  std::string TargetID;
  std::string Directory;
  std::string GenYamlPath;
  std::optional<checkUpgradeSectionOutput> Generation;
  std::vector<checkUpgradeSectionOutput> Languages;
};
struct checkUpgradeOutput {
  // Absent (null) when targets were chosen but none gave a result.
  std::optional<std::vector<checkUpgradeTargetOutput>> Targets;
};

support::Error checkUpgradeExec(const support::Context& ctx, const model::commands::CheckUpgradeFlags& flags);
// The JSON document as written to standard output (indented, with a final line feed).
support::Result<std::string> encodeCheckUpgradeJSON(const std::vector<checkUpgradeTargetOutput>& targets);
support::Error outputJSON(const std::vector<checkUpgradeTargetOutput>& targets);
support::Error outputTable(const std::vector<checkUpgradeTargetOutput>& targets, bool all, const log::Logger& logger);
support::Error outputMarkdown(const std::vector<checkUpgradeTargetOutput>& targets, bool all, const log::Logger& logger);
void printCheckUpgradeSection(const checkUpgradeSectionOutput& section, const log::Logger& logger, bool all);

}  // namespace cli::cmd
