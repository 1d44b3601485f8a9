// `configure sources`: add a source to the workflow or change one, guided or from flags.
#include <memory>
#include <vector>

#include "cli/cmd/configure.h"
#include "cli/internal/charm/charm.h"
#include "cli/internal/charm/theme.h"
#include "cli/internal/prompts/sources.h"
#include "config/workflow/load.h"
#include "config/workspace/workspace.h"

namespace cli::cmd {
namespace commands = model::commands;
namespace wf = ::config::workflow;
namespace term = support::term;

// Adds or edits one source in the project's own workflow and saves the result through one
// validating call. When the flags give both a location and a name, the source is built from them
// without a question; otherwise prompts pick an existing entry or collect a new one. Both paths
// change the workflow in memory first and save last, so an error or a cancelled prompt returns
// before anything is saved. The constant is the value of the extra menu entry that leads to a new
// source.
constexpr std::string_view kNewSource = "new source";

support::Error checkNonInteractiveSourcesFlags(const commands::ConfigureSourcesFlags& flags) {
  std::vector<std::string> missing;
  if (flags.Location.empty()) missing.emplace_back("--location");
  if (flags.SourceName.empty()) missing.emplace_back("--source-name");
  return missingFlagsError(missing);
}

support::Error configureSourcesNonInteractive(const support::Context& ctx, const std::string& workingDir, wf::Workflow& workflow,
                                              const commands::ConfigureSourcesFlags& flags) {
  const log::Logger logger = log::From(ctx);
  // The duplicate check comes before the check for spaces, so an existing name such as `my api` is
  // reported as taken and not as malformed.
  if (workflow.Sources.contains(flags.SourceName)) {
    return support::Errorf("a source with the name %q already exists", flags.SourceName);
  }
  if (flags.SourceName.find(' ') != std::string::npos) return support::New("source name must not contain spaces");

  wf::Document document;
  document.Location = wf::LocationString(flags.Location);
  // Only a reference to the variable is written; the runner reads the token when it fetches.
  if (!flags.AuthHeader.empty()) {
    document.Auth = wf::Auth{.Header = flags.AuthHeader, .Secret = std::string(prompts::kDocAuthSecret)};
  }
  wf::Source source;
  source.Inputs.push_back(std::move(document));
  // Without the flag the output stays unset, which is different from storing an empty path.
  if (!flags.OutputPath.empty()) source.Output = flags.OutputPath;
  if (auto err = source.Validate()) return support::Errorf("failed to validate source configuration: %w", err);

  workflow.Sources[flags.SourceName] = std::move(source);
  if (auto err = validateAndSaveWorkflow(workingDir, workflow)) return err;

  // printLine ends the line itself, so the newline in the format leaves a blank line before the
  // next detail.
  printLine(logger, "Successfully configured source %q with location %q\n", flags.SourceName, flags.Location);
  if (!flags.OutputPath.empty()) printLine(logger, "  Output path: %s\n", flags.OutputPath);
  if (!flags.AuthHeader.empty()) printLine(logger, "  Auth header: %s (value from $OPENAPI_DOC_AUTH_TOKEN)\n", flags.AuthHeader);
  return {};
}

support::Error configureSources(const support::Context& ctx, const commands::ConfigureSourcesFlags& flags) {
  const log::Logger logger = log::From(ctx);
  auto workingDir = workingDirectory();
  if (!workingDir) return workingDir.error();
  auto own = loadOwnWorkflow(*workingDir);
  if (!own) return own.error();
  wf::Workflow& workflow = own->Workflow;

  if (!flags.Location.empty() && !flags.SourceName.empty()) {
    return configureSourcesNonInteractive(ctx, *workingDir, workflow, flags);
  }
  // At least one of the two flags is empty here, so the error lists one or both of them.
  if (flags.NonInteractive) return checkNonInteractiveSourcesFlags(flags);

  std::string selected;
  // An unknown ID is no error: the selection stays empty and the menu opens, unless a new source
  // was asked for. A known ID wins over the request for a new source.
  if (!flags.ID.empty() && workflow.Sources.contains(flags.ID)) selected = flags.ID;

  if (!flags.New && selected.empty()) {
    std::vector<term::Option> options;
    for (const auto& [name, source] : workflow.Sources) options.push_back({charm::FormatEditOption(name), name});
    options.push_back({charm::FormatNewOption("New Source"), std::string(kNewSource)});
    auto choice = selectToConfigure("What source would you like to configure?",
                                    "You may choose an existing source or create a new source.",
                                    "Let's configure a source for your workflow.", options);
    if (!choice) return choice.error();
    if (*choice != kNewSource) selected = *choice;
  }

  std::string name;
  if (!selected.empty()) {
    // The prompt works from a copy, and the entry in the map is replaced after the prompt has
    // succeeded.
    wf::Source source = workflow.Sources[selected];
    auto changed = prompts::AddToSource(selected, source);
    if (!changed) return support::Errorf("failed to add to source %s: %w", selected, changed.error());
    workflow.Sources[selected] = std::move(*changed);
    name = selected;
  } else {
    auto added = prompts::PromptForNewSource(workflow);
    if (!added) return support::Errorf("failed to prompt for a new source: %w", added.error());
    name = added->Name;
    workflow.Sources[name] = std::move(added->Source);
  }

  if (auto err = validateAndSaveWorkflow(*workingDir, workflow)) return err;

  std::string message = support::Sprintf("Successfully Configured the Source %s 🎉", name);
  if (own->HasTargetMap) message += "\n\nExecute vantorel run to regenerate your SDK!";
  printSuccessBox(logger, message);
  return {};
}

}  // namespace cli::cmd
