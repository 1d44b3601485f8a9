/*
 * Loads, checks and saves the workflow file for the configure commands, and assembles those
 * commands into one group. loadOwnWorkflow yields the existing workflow or a fresh one, and
 * validateAndSaveWorkflow writes the changed one back. Prompts go through selectToConfigure, and
 * missingFlagsError covers runs where nothing can be asked. configureInit first sets the handlers
 * on its own copy of the declarations and then builds the group from that copy.
 */
#include "cli/cmd/configure.h"

#include <filesystem>
#include <memory>

#include "cli/cmd/configure_github.h"
#include "cli/cmd/groups.h"
#include "cli/cmd/registration.h"
#include "cli/internal/charm/charm.h"
#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/charm/theme.h"
#include "cli/internal/model/commands/declarations.h"
#include "config/workflow/load.h"
#include "config/workspace/workspace.h"
#include "generator/pkg/templates/catalogue.h"
#include "support/fs/fs.h"
#include "support/term/term.h"
#include "support/yaml/yaml.h"
#include "support/text/strings.h"

namespace cli::cmd {
namespace commands = model::commands;
namespace wf = ::config::workflow;
namespace styles = charm::styles;

namespace {

// Whether the top mapping of a workflow file has the key `targets`.
bool HasTargetsKey(const std::string& path) {
  auto data = support::fs::OS().ReadFile(path);
  // A file that cannot be read or parsed counts as having no such key; no error is passed on from
  // here.
  if (!data) return false;
  auto doc = support::yaml::Parse(*data);
  if (!doc || (*doc)->Content.empty()) return false;
  const support::yaml::Node* top = support::yaml::ResolveAlias((*doc)->Content[0].get());
  if (!top || top->Kind != support::yaml::Kind::Mapping) return false;
  // A mapping keeps keys and values in turn in Content, so keys sit at the even places: 0, 2, 4.
  for (std::size_t i = 0; i + 1 < top->Content.size(); i += 2) {
    if (top->Content[i]->Value == "targets") return true;
  }
  return false;
}

}  // namespace

// Only a missing file leads to a fresh workflow, with version 1.0.0 and an empty Path. Any other
// failure is returned, so a file that exists but does not load is not mistaken for an absent one.
support::Result<OwnWorkflow> loadOwnWorkflow(const std::string& dir) {
  auto loaded = wf::LoadShared(dir);
  if (!loaded) {
    if (!support::Is(loaded.error(), support::fs::ErrNotExist)) return std::unexpected(loaded.error());
    OwnWorkflow fresh{.Workflow = {}, .Path = {}, .HasTargetMap = true};
    fresh.Workflow.Version = "1.0.0";
    return fresh;
  }
  OwnWorkflow own{.Workflow = std::move(loaded->Workflow), .Path = loaded->Path, .HasTargetMap = false};
  // `targets: {}` yields no targets although the key is there, so the file is read again in that
  // case. The check goes through `own` because the workflow has been moved out of `loaded`.
  own.HasTargetMap = !own.Workflow.Targets.empty() || HasTargetsKey(own.Path);
  return own;
}

support::Result<std::string> workingDirectory() {
  // The error_code form reports a deleted or unreadable working directory without throwing.
  std::error_code ec;
  std::filesystem::path wd = std::filesystem::current_path(ec);
  if (ec) return std::unexpected(support::Errorf("failed to get the working directory: %s", ec.message()));
  return wd.string();
}

void printSuccessBox(const log::Logger& logger, const std::string& text) {
  using support::term::Style;
  // The text is styled before the box is drawn around it, and escaping comes last, so whatever
  // escaping adds has no part in the box's width.
  const std::string bold = Style().Bold().Foreground(styles::Palette.Green).Render(text);
  Style box = Style().SetBorder(support::term::RoundedBorder()).BorderForeground(styles::Palette.Green).Padding(0, 1);
  // Names in the text are the user's: markers in them stay as typed.
  logger.Print(styles::EscapeMarkdown(box.Render(bold)) + "\n");
}

// Validation comes first, so an invalid workflow leaves the disk untouched. The folder is ensured
// next, because Save writes into it.
support::Error validateAndSaveWorkflow(const std::string& workingDir, const wf::Workflow& workflow) {
  if (auto err = workflow.Validate(supportedTemplateNames())) return support::Errorf("failed to validate workflow file: %w", err);
  if (auto err = ::config::workspace::EnsureVantorelDir(workingDir)) return err;
  if (auto err = wf::Save(workingDir, workflow)) return support::Errorf("failed to save workflow file: %w", err);
  return {};
}

// An empty list gives the empty error, which means success; {"a", "b"} ends the message with "a,
// b".
support::Error missingFlagsError(const std::vector<std::string>& missing) {
  if (missing.empty()) return {};
  return support::Errorf("non-interactive mode requires the following flags: %s", support::text::Join(missing, ", "));
}

support::Result<std::string> selectToConfigure(const std::string& title, const std::string& description,
                                               const std::string& formTitle, const std::vector<support::term::Option>& options) {
  // The prompt writes the answer through this pointer, so the variable has to outlive the form's
  // run. If the form fails, the error is returned and the choice is dropped.
  std::string choice;
  auto form = std::make_shared<support::term::Form>(std::vector{charm::NewSelectPrompt(title, description, options, &choice)});
  if (auto run = charm::NewForm(form, {charm::WithTitle(formTitle)}).ExecuteForm(); !run) return std::unexpected(run.error());
  return choice;
}

std::vector<std::string> supportedTemplateNames() { return generator::templates::AllSupportedTemplateNames(); }

void setConfigureHandlers(commands::Declarations& d) {
  // Without a terminal nothing can be asked: the plain handlers run as `--non-interactive`.
  d.ConfigureSources.RunInteractive = configureSources;
  // The flags are taken by value, so switching NonInteractive on changes only this handler's copy.
  d.ConfigureSources.Run = [](const support::Context& ctx, commands::ConfigureSourcesFlags flags) {
    flags.NonInteractive = true;
    return configureSources(ctx, flags);
  };
  d.ConfigureTargets.RunInteractive = configureTarget;
  d.ConfigureTargets.Run = [](const support::Context& ctx, commands::ConfigureTargetFlags flags) {
    flags.NonInteractive = true;
    return configureTarget(ctx, flags);
  };
  d.GenerationCheck.Run = checkUpgradeExec;
}

support::Error configureInit(support::cli::Command& root, const RegistrationContext& rc) {
  // The handlers go on a copy, which leaves the declarations in `rc` unchanged for others.
  commands::Declarations d = rc.Declarations;
  setConfigureHandlers(d);
  setConfigureGithubHandlers(d);
  model::CommandGroup group = rc.Groups.Configure;
  // The list copies the declarations, so all handlers must be set by now; one set later would not
  // reach the group.
  group.Commands = {d.ConfigureSources,    d.ConfigureTargets, d.ConfigureGithub,         d.ConfigurePublishing,
                    d.ConfigureTests,      d.ConfigureLocalWorkflow, BuildGenerationGroup(d)};
  return AddCommand(root, group);
}

}  // namespace cli::cmd
