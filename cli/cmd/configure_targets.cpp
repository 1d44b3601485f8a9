// `configure targets`: add a generation target to the workflow or change one, and write its
// gen.yaml, guided or from flags.
#include <algorithm>
#include <memory>
#include <vector>

#include "cli/cmd/configure.h"
#include "cli/internal/charm/charm.h"
#include "cli/internal/charm/theme.h"
#include "cli/internal/prompts/target_config.h"
#include "cli/internal/prompts/targets.h"
#include "config/io.h"
#include "config/workspace/workspace.h"
#include "generator/pkg/generate/generator.h"
#include "support/fs/fs.h"
#include "support/text/strings.h"

namespace cli::cmd {
namespace commands = model::commands;
namespace wf = ::config::workflow;
namespace term = support::term;
namespace fs = support::fs;

namespace {

// Adds or edits one generation target, then writes that target's gen.yaml followed by the workflow
// that names it. Given a type and a source as flags, it builds the target and its default
// configuration directly; otherwise prompts supply both. Each path updates the workflow in memory
// and ends in the same save helper, which validates before it writes. A project that has generated
// code but no targets first gets one derived from its existing configuration. The constant is the
// menu value that stands for a new target.
constexpr std::string_view kNewTarget = "new target";

term::Option TargetsNewOption() { return {charm::FormatNewOption("New Target"), std::string(kNewTarget)}; }

// Passed as a callback to the code that builds a default configuration, which asks it for the
// settings of a language. Each call creates its own generator, and a failure to create one is
// returned as the error.
support::Result<::config::LanguageConfig> TargetsLanguageDefaults(const std::string& lang, bool isNew) {
  auto gen = generator::generate::New({});
  if (!gen) return std::unexpected(gen.error());
  return (*gen)->GetLanguageConfigDefaults(lang, isNew);
}

// An unset output and an empty one both mean the working directory. Another value is returned as
// it stands, without being joined to the working directory.
std::string TargetsOutputDir(const std::string& workingDir, const wf::Target& target) {
  return target.Output && !target.Output->empty() ? *target.Output : workingDir;
}

// Makes `gen.yaml` of a new target land in its own directory rather than in one that the
// search for gen.yaml would find above it.
support::Error TargetsEnsureOwnGenYaml(const std::string& outDir) {
  const std::string path = fs::Join(fs::Join(outDir, ".vantorel"), "gen.yaml");
  // A gen.yaml that is already in the directory is kept, so its settings are not wiped by the
  // empty placeholder.
  if (fs::OS().Exists(path)) return {};
  return fs::OS().WriteFile(path, "", 0644);
}

// Writes the target's gen.yaml, then the workflow. The workflow is checked first, so that a
// workflow that would not be saved leaves no gen.yaml behind for a target it never names.
support::Error TargetsSave(const std::string& workingDir, const wf::Workflow& workflow, const std::string& name,
                          const std::string& outDir, const ::config::Configuration& cfg, bool isNew,
                          std::string_view saveConfigMessage) {
  if (auto err = workflow.Validate(supportedTemplateNames())) return support::Errorf("failed to validate workflow file: %w", err);
  if (auto err = ::config::workspace::EnsureVantorelDir(outDir)) return err;
  // The placeholder needs the directory made above and must exist before the configuration is
  // saved, since that save searches for a gen.yaml. An edited target skips this step.
  if (isNew) {
    if (auto err = TargetsEnsureOwnGenYaml(outDir)) return err;
  }
  // The message passed in must contain one `%s`: the target name fills it, and the error fills the
  // `%w` added here.
  if (auto err = ::config::SaveConfig(outDir, cfg)) return support::Errorf(std::string(saveConfigMessage) + ": %w", name, err);
  return validateAndSaveWorkflow(workingDir, workflow);
}

bool TargetsListHas(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

// Collects the missing flags in a fixed order, so with neither given the type is named before the
// source.
support::Error checkNonInteractiveTargetFlags(const commands::ConfigureTargetFlags& flags) {
  std::vector<std::string> missing;
  if (flags.TargetType.empty()) missing.emplace_back("--target-type");
  if (flags.SourceID.empty()) missing.emplace_back("--source");
  return missingFlagsError(missing);
}

// Turns the languages of an existing gen.yaml into one workflow target, named after the language
// and bound to the first source in the map. The target is added to the caller's workflow in memory
// and reaches the file only if the command later saves. Without a readable configuration or a
// supported language the workflow is unchanged and the menu offers just a new target.
LegacyTargets handleLegacySDKTarget(const std::string& workingDir, wf::Workflow& workflow) {
  const LegacyTargets onlyNew{.Names = {}, .Options = {TargetsNewOption()}};
  auto existing = ::config::Load(workingDir);
  if (!existing || existing->Config.Languages.empty()) return onlyNew;
  const std::vector<std::string> supported = supportedTemplateNames();
  std::string language;
  for (const auto& [key, section] : existing->Config.Languages) {
    // Sections whose key is not a supported template are passed over. The last supported key
    // visited wins, except that `docs` ends the search at once: visiting `go` then `python` gives
    // `python`, while visiting `docs` first gives `docs`.
    if (!TargetsListHas(supported, key)) continue;
    language = key;
    if (key == "docs") break;
  }
  if (language.empty()) return onlyNew;
  wf::Target target;
  target.Target = language;
  if (!workflow.Sources.empty()) target.Source = workflow.Sources.begin()->first;
  workflow.Targets[language] = std::move(target);
  return LegacyTargets{.Names = {language}, .Options = {{charm::FormatEditOption(language), language}}};
}

support::Error configureTargetNonInteractive(const support::Context& ctx, const std::string& workingDir, wf::Workflow& workflow,
                                             const commands::ConfigureTargetFlags& flags) {
  const log::Logger logger = log::From(ctx);
  const std::vector<std::string> supported = supportedTemplateNames();
  if (!TargetsListHas(supported, flags.TargetType)) {
    return support::Errorf("unsupported target type %q; supported types: %s", flags.TargetType, support::text::Join(supported, ", "));
  }
  if (!workflow.Sources.contains(flags.SourceID)) {
    std::vector<std::string> names;
    for (const auto& [name, source] : workflow.Sources) names.push_back(name);
    return support::Errorf("source %q not found; available sources: %s", flags.SourceID, support::text::Join(names, ", "));
  }
  // The type doubles as the name when none is given, so a second unnamed `go` target is refused as
  // a duplicate.
  const std::string name = flags.TargetName.empty() ? flags.TargetType : flags.TargetName;
  if (workflow.Targets.contains(name)) return support::Errorf("a target with the name %q already exists", name);
  if (name.find(' ') != std::string::npos) return support::New("target name must not contain spaces");

  wf::Target target;
  target.Target = flags.TargetType;
  target.Source = flags.SourceID;
  if (!flags.OutputDir.empty()) target.Output = flags.OutputDir;
  // The target is checked on its own against the supported types and known sources before it
  // enters the workflow.
  if (auto err = target.Validate(supported, workflow.Sources)) return support::Errorf("failed to validate target configuration: %w", err);
  workflow.Targets[name] = target;

  auto cfg = ::config::GetDefaultConfig(true, TargetsLanguageDefaults, {{flags.TargetType, true}});
  if (!cfg) return support::Errorf("failed to generate config for target %s: %w", name, cfg.error());
  if (!flags.SDKClassName.empty()) cfg->Generation.SDKClassName = flags.SDKClassName;
  if (!flags.BaseServerURL.empty()) cfg->Generation.BaseServerURL = flags.BaseServerURL;
  // The package name goes to a different setting for each language: `modulePath` for Go, a group
  // and an artifact for Java, `packageName` for the rest.
  if (auto section = cfg->Languages.find(flags.TargetType); !flags.PackageName.empty() && section != cfg->Languages.end()) {
    auto& settings = section->second.Cfg;
    using support::reflect::AnyValue;
    if (flags.TargetType == "go") {
      settings["modulePath"] = AnyValue(flags.PackageName);
    } else if (flags.TargetType == "java") {
      // The first colon splits the value: `com.example:sdk` gives group `com.example` and artifact
      // `sdk`. Without a colon only the group is set and the artifact keeps its default.
      if (auto colon = flags.PackageName.find(':'); colon != std::string::npos) {
        settings["groupID"] = AnyValue(flags.PackageName.substr(0, colon));
        settings["artifactID"] = AnyValue(flags.PackageName.substr(colon + 1));
      } else {
        settings["groupID"] = AnyValue(flags.PackageName);
      }
    } else {
      settings["packageName"] = AnyValue(flags.PackageName);
    }
  }

  const std::string outDir = flags.OutputDir.empty() ? workingDir : flags.OutputDir;
  // Passing true marks the target as new, so its directory gets a gen.yaml of its own.
  if (auto err = TargetsSave(workingDir, workflow, name, outDir, *cfg, true, "failed to save config for target %s")) return err;

  printLine(logger, "Successfully configured target %q\n", name);
  printLine(logger, "  Type: %s\n", flags.TargetType);
  printLine(logger, "  Source: %s\n", flags.SourceID);
  if (!flags.OutputDir.empty()) printLine(logger, "  Output: %s\n", flags.OutputDir);
  if (!flags.SDKClassName.empty()) printLine(logger, "  SDK Class Name: %s\n", flags.SDKClassName);
  if (!flags.PackageName.empty()) printLine(logger, "  Package Name: %s\n", flags.PackageName);
  if (!flags.BaseServerURL.empty()) printLine(logger, "  Base Server URL: %s\n", flags.BaseServerURL);
  return {};
}

support::Error configureTarget(const support::Context& ctx, const commands::ConfigureTargetFlags& flags) {
  const log::Logger logger = log::From(ctx);
  auto workingDir = workingDirectory();
  if (!workingDir) return workingDir.error();
  const bool existingGeneration = prompts::HasExistingGeneration(*workingDir);

  // A workflow file that is there but does not load is reported as it is: going on would
  // mean saving over it.
  auto own = loadOwnWorkflow(*workingDir);
  if (!own) return own.error();
  wf::Workflow& workflow = own->Workflow;
  // An empty path means that no workflow file was found. A target must refer to a source, so both
  // cases stop here, and the advice depends on whether the project already has generated code.
  if (own->Path.empty() || workflow.Sources.empty()) {
    return support::Errorf("you must have a source to configure a target try, %s",
                           existingGeneration ? "vantorel configure sources" : "vantorel quickstart");
  }

  if (!flags.TargetType.empty() && !flags.SourceID.empty()) {
    return configureTargetNonInteractive(ctx, *workingDir, workflow, flags);
  }
  if (flags.NonInteractive) return checkNonInteractiveTargetFlags(flags);

  std::string selected;
  // An ID that matches no target is ignored and the menu opens instead, unless a new target was
  // asked for.
  if (!flags.ID.empty() && workflow.Targets.contains(flags.ID)) selected = flags.ID;

  std::vector<std::string> names;
  std::vector<term::Option> options;
  bool skipPrompt = false;
  if (workflow.Targets.empty()) {
    if (existingGeneration) {
      LegacyTargets legacy = handleLegacySDKTarget(*workingDir, workflow);
      names = std::move(legacy.Names);
      options = std::move(legacy.Options);
    } else {
      // With no targets and no earlier generation there is nothing to choose from, so the command
      // goes straight to the questions for a new target.
      skipPrompt = true;
    }
  } else {
    for (const auto& [name, target] : workflow.Targets) {
      // The names list holds real targets only; the entry for a new one goes just into the
      // options.
      names.push_back(name);
      options.push_back({charm::FormatEditOption(name), name});
    }
    options.push_back(TargetsNewOption());
  }

  if (!skipPrompt && !flags.New && selected.empty()) {
    auto choice = selectToConfigure("What target would you like to configure?",
                                    "You may choose an existing target or create a new target.",
                                    "Let's configure a target for your workflow.", options);
    if (!choice) return choice.error();
    if (*choice != kNewTarget) selected = *choice;
  }

  std::string name;
  ::config::Configuration cfg;
  // An empty selection means a new target. A target derived from an older configuration counts as
  // existing once it is picked.
  const bool isNew = selected.empty();
  if (!isNew) {
    auto edited = prompts::PromptForExistingTarget(workflow, selected);
    if (!edited) return edited.error();
    name = edited->Name;
    // After a rename the old key has to go, or the workflow would list the target under both
    // names.
    if (name != selected) workflow.Targets.erase(selected);
    workflow.Targets[name] = edited->Target;
    // The configuration is read from the output directory as edited. If it does not load, the
    // prompt gets a null pointer and no earlier settings.
    auto existing = ::config::Load(TargetsOutputDir(*workingDir, edited->Target));
    auto made = prompts::PromptForTargetConfig(name, workflow, edited->Target, existing ? &existing->Config : nullptr, nullptr);
    if (!made) return made.error();
    cfg = std::move(*made);
  } else {
    // This runs before the new target is added, so the question about moving output directories
    // concerns the targets already there.
    if (!workflow.Targets.empty()) {
      if (auto err = prompts::PromptForOutDirMigration(workflow, names)) return err;
    }
    auto added = prompts::PromptForNewTarget(workflow, "", "", "");
    if (!added) return added.error();
    name = added->Name;
    workflow.Targets[name] = added->Target;
    auto made = prompts::PromptForTargetConfig(name, workflow, added->Target, nullptr, nullptr);
    if (!made) return made.error();
    cfg = std::move(*made);
  }

  // The directory is taken from the entry in the workflow, so gen.yaml lands where the saved
  // target points.
  const std::string outDir = TargetsOutputDir(*workingDir, workflow.Targets[name]);
  if (auto err = TargetsSave(*workingDir, workflow, name, outDir, cfg, isNew, "failed to save config file for target %s")) return err;

  printSuccessBox(logger,
                  support::Sprintf("Successfully Configured the Target %s 🎉", name) + "\n\nExecute vantorel run to regenerate your SDK!");
  return {};
}

}  // namespace cli::cmd
