// `configure generation check`: which gen.yaml settings of the workflow's targets differ from
// what a new SDK gets today, as text sections, Markdown tables or JSON.
#include <algorithm>
#include <iostream>

#include "cli/cmd/configure.h"
#include "cli/internal/utils/workflow.h"
#include "support/fs/fs.h"
#include "support/json/json.h"
#include "support/reflect/codec.h"

namespace cli::cmd {

// The tags set the key names of the JSON output, so renaming one changes what readers of that
// output see. The description is dropped when empty, while both values carry no omitempty and keep
// their keys even for a setting that is missing from gen.yaml.
VANTOREL_RECORD(checkUpgradeDiffOutput, "cmd.checkUpgradeDiffOutput", VANTOREL_FIELD(Key, R"(json:"key")"),
                VANTOREL_FIELD(Description, R"(json:"description,omitempty")"),
                VANTOREL_FIELD(CurrentValue, R"(json:"currentValue")"), VANTOREL_FIELD(NewSDKValue, R"(json:"newSDKValue")"));
// Differences keeps its key even when nothing differs; Matches disappears when empty.
VANTOREL_RECORD(checkUpgradeSectionOutput, "cmd.checkUpgradeSectionOutput", VANTOREL_FIELD(Name, R"(json:"name")"),
                VANTOREL_FIELD(Differences, R"(json:"differences")"), VANTOREL_FIELD(Matches, R"(json:"matches,omitempty")"));
// A target whose gen.yaml gave no generation section or no language sections loses that key
// instead of showing an empty one.
VANTOREL_RECORD(checkUpgradeTargetOutput, "cmd.checkUpgradeTargetOutput", VANTOREL_FIELD(TargetID, R"(json:"targetId")"),
                VANTOREL_FIELD(Directory, R"(json:"directory")"), VANTOREL_FIELD(GenYamlPath, R"(json:"genYamlPath")"),
                VANTOREL_FIELD(Generation, R"(json:"generation,omitempty")"),
                VANTOREL_FIELD(Languages, R"(json:"languages,omitempty")"));
VANTOREL_RECORD(checkUpgradeOutput, "cmd.checkUpgradeOutput", VANTOREL_FIELD(Targets, R"(json:"targets")"));

namespace {

namespace checkupgrade = generator::checkupgrade;
namespace fs = support::fs;

// Terminal escape sequences for the text sections only; the Markdown tables and the JSON are
// written without them. Each coloured or bold piece has to end with kReset, or the style runs on
// into the text after it.
constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kGreen = "\x1b[32m";

// Copies field by field into the serialisable record, keeping the order and any duplicates of the
// input.
std::vector<checkUpgradeDiffOutput> CheckDiffs(const std::vector<checkupgrade::ConfigDifference>& list) {
  std::vector<checkUpgradeDiffOutput> out;
  out.reserve(list.size());
  for (const checkupgrade::ConfigDifference& d : list) {
    out.push_back({.Key = d.Key, .Description = d.Description, .CurrentValue = d.CurrentValue, .NewSDKValue = d.NewSDKValue});
  }
  return out;
}

checkUpgradeSectionOutput CheckSection(const checkupgrade::SectionResult& section) {
  return {.Name = section.Name, .Differences = CheckDiffs(section.Differences), .Matches = CheckDiffs(section.Matches)};
}

// Text from outside (paths, keys, values, descriptions) goes out as written.
void CheckPrint(const log::Logger& logger, std::string_view text) { logger.Print(charm::styles::EscapeMarkdown(text)); }

// Goes past the logger, so JSON and tables reach standard output exactly as built, with none of
// the logger's Markdown handling.
void CheckWriteStdout(std::string_view text) { std::cout << text << std::flush; }

// Appends one table to `out`. An empty list adds nothing, not even the heading, so a target
// without differences shows only its own title. Differences need two value columns; matches need
// one, since both sides agree.
void CheckTableBlock(std::string& out, const std::string& heading, const std::vector<checkUpgradeDiffOutput>& list,
                     bool matches) {
  if (list.empty()) return;
  out += heading + "\n\n";
  if (!matches) {
    out += "| Key | Current | New SDK | Description |\n|-----|---------|---------|-------------|\n";
    for (const auto& d : list) {
      out += support::Sprintf("| `%s` | `%v` | `%v` | %s |\n", d.Key, checkupgrade::FormatValue(d.CurrentValue),
                              checkupgrade::FormatValue(d.NewSDKValue), d.Description);
    }
  } else {
    out += "| Key | Value | Description |\n|-----|-------|-------------|\n";
    for (const auto& d : list) {
      // A match may come from a key that gen.yaml doesn't set, where the default applies. With an
      // empty current value and a default of true, the row shows true.
      const auto& shown = !d.CurrentValue.Empty() ? d.CurrentValue : d.NewSDKValue;
      out += support::Sprintf("| `%s` | `%v` | %s |\n", d.Key, checkupgrade::FormatValue(shown), d.Description);
    }
  }
  out += "\n";
}

}  // namespace

// Prints one section as text, for the generation settings and for each language alike. The line
// saying that all values match depends on Differences alone; the matching values themselves are
// listed only when `all` is set.
void printCheckUpgradeSection(const checkUpgradeSectionOutput& section, const log::Logger& logger, bool all) {
  if (!section.Differences.empty()) {
    CheckPrint(logger, "Differences from newSDK defaults:\n");
    for (std::size_t i = 0; i < section.Differences.size(); ++i) {
      const checkUpgradeDiffOutput& d = section.Differences[i];
      // The separator goes before every entry but the first, so none trails the last one.
      if (i > 0) CheckPrint(logger, "\n");
      if (!d.Description.empty()) {
        printLine(logger, "  %s%s%s: %s", kBold, d.Key, kReset, d.Description);
      } else {
        printLine(logger, "  %s%s%s:\n", kBold, d.Key, kReset);
      }
      printLine(logger, "    %scurrent:  %v%s\n    %snewSDK:   %v%s\n", kRed, checkupgrade::FormatValue(d.CurrentValue), kReset,
                kGreen, checkupgrade::FormatValue(d.NewSDKValue), kReset);
    }
  } else {
    printLine(logger, "%sAll values match newSDK defaults%s\n", kGreen, kReset);
  }
  if (all && !section.Matches.empty()) {
    CheckPrint(logger, "\nMatching values:\n");
    for (const checkUpgradeDiffOutput& m : section.Matches) {
      // Tells a value written in gen.yaml that equals the default from a key that is absent and
      // merely falls back to it.
      if (!m.CurrentValue.Empty()) {
        printLine(logger, "  %s: %v (matches default)\n", m.Key, checkupgrade::FormatValue(m.CurrentValue));
      } else {
        printLine(logger, "  %s: (not set, using default: %v)\n", m.Key, checkupgrade::FormatValue(m.NewSDKValue));
      }
    }
  }
}

support::Result<std::string> encodeCheckUpgradeJSON(const std::vector<checkUpgradeTargetOutput>& targets) {
  // With no targets, the document keeps the field's default instead of being assigned an empty
  // list. This is reached when every target was skipped; a workflow that has no targets at all is
  // answered earlier, in checkUpgradeExec.
  checkUpgradeOutput document;
  if (!targets.empty()) document.Targets = targets;
  return support::reflect::EncodeJSON(document, {.Indent = "  ", .EscapeHTML = true, .TrailingNewline = true});
}

support::Error outputJSON(const std::vector<checkUpgradeTargetOutput>& targets) {
  // The whole document is encoded before anything is written, so a failed encoding leaves standard
  // output empty and returns the error.
  auto text = encodeCheckUpgradeJSON(targets);
  if (!text) return text.error();
  CheckWriteStdout(*text);
  return {};
}

support::Error outputTable(const std::vector<checkUpgradeTargetOutput>& targets, bool all, const log::Logger&) {
  // All targets are gathered in one string and written once at the end.
  std::string out;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const checkUpgradeTargetOutput& t = targets[i];
    if (i > 0) out += "\n";
    out += support::Sprintf("## Target: %s\n\n", t.TargetID);
    if (t.Generation) {
      CheckTableBlock(out, "### Generation", t.Generation->Differences, false);
      if (all) CheckTableBlock(out, "#### Generation (Matching)", t.Generation->Matches, true);
    }
    for (const checkUpgradeSectionOutput& s : t.Languages) {
      CheckTableBlock(out, "### " + s.Name, s.Differences, false);
      if (all) CheckTableBlock(out, "#### " + s.Name + " (Matching)", s.Matches, true);
    }
  }
  CheckWriteStdout(out);
  return {};
}

support::Error outputMarkdown(const std::vector<checkUpgradeTargetOutput>& targets, bool all, const log::Logger& logger) {
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const checkUpgradeTargetOutput& t = targets[i];
    if (i > 0) CheckPrint(logger, "\n");
    printLine(logger, "=== Target: %s ===\n", t.TargetID);
    printLine(logger, "Checking directory: %s\n\n", t.Directory);
    printLine(logger, "Found gen.yaml at: %s\n\n", t.GenYamlPath);
    if (t.Generation) {
      CheckPrint(logger, "--- Generation Section ---\n");
      printCheckUpgradeSection(*t.Generation, logger, all);
      CheckPrint(logger, "\n");
    }
    for (const checkUpgradeSectionOutput& s : t.Languages) {
      printLine(logger, "--- %s Section ---\n", s.Name);
      printCheckUpgradeSection(s, logger, all);
      CheckPrint(logger, "\n");
    }
  }
  return {};
}

// Loads and validates the workflow, picks the targets, checks each one's output directory and
// hands the collected results to one of the three printers. Only a bad workflow, an unknown target
// name or a failed JSON encoding ends in an error; a target that can't be checked is skipped and
// the rest still run.
support::Error checkUpgradeExec(const support::Context& ctx, const model::commands::CheckUpgradeFlags& flags) {
  const log::Logger logger = log::From(ctx);
  const bool json = flags.Format == "json";
  auto project = utils::GetWorkflowAndDir();
  if (!project) return support::Errorf("failed to load workflow file: %w", project.error());
  const ::config::workflow::Workflow& workflow = project->Workflow;
  if (auto err = workflow.Validate(supportedTemplateNames())) return support::Errorf("invalid workflow file: %w", err);

  std::vector<std::string> names;
  if (!flags.Target.empty()) {
    // Checked here so that the lookup with at() in the loop below can't throw.
    if (!workflow.Targets.contains(flags.Target)) return support::Errorf("target %q not found in workflow.yaml", flags.Target);
    names.push_back(flags.Target);
  } else {
    for (const auto& [name, target] : workflow.Targets) names.push_back(name);
    // Sorting makes the order of the report depend on the target names alone.
    std::sort(names.begin(), names.end());
  }
  if (names.empty()) {
    if (json) {
      // Written directly, so a JSON reader gets a valid document with an empty list instead of a
      // sentence.
      CheckWriteStdout("{\"targets\":[]}\n");
    } else {
      CheckPrint(logger, "No targets found in workflow.yaml\n");
    }
    return {};
  }

  std::vector<checkUpgradeTargetOutput> results;
  for (const std::string& name : names) {
    const ::config::workflow::Target& target = workflow.Targets.at(name);
    std::string dir = project->ProjectDir;
    // A missing, empty or "." output means the SDK sits in the project directory itself. An output
    // of "sdks/ts" is joined to it, giving <project>/sdks/ts.
    if (target.Output && !target.Output->empty() && *target.Output != ".") dir = fs::Join(project->ProjectDir, *target.Output);
    if (auto info = fs::OS().Stat(dir); !info || !info->IsDir()) {
      // Under JSON the skip is silent, here and for a failed check below; the target is then
      // simply absent from the list.
      if (!json) printLine(logger, "Skipping target %q: output directory %s does not exist\n", name, dir);
      continue;
    }
    auto checked = checkupgrade::Check(dir, flags.All);
    if (!checked) {
      if (!json) printLine(logger, "Error checking target %q: %s\n", name, checked.error().Message());
      continue;
    }
    checkUpgradeTargetOutput out{
        .TargetID = name, .Directory = dir, .GenYamlPath = checked->GenYamlPath, .Generation = {}, .Languages = {}};
    if (checked->Generation) out.Generation = CheckSection(*checked->Generation);
    for (const auto& [key, section] : checked->Languages) {  // ascending keys
      // A language key can be present without a section behind it, so the pointer-like value is
      // tested before it is dereferenced.
      if (section) out.Languages.push_back(CheckSection(*section));
    }
    results.push_back(std::move(out));
  }

  // Any format other than "table" or "json" falls through to the text sections.
  if (flags.Format == "table") return outputTable(results, flags.All, logger);
  if (json) return outputJSON(results);
  return outputMarkdown(results, flags.All, logger);
}

}  // namespace cli::cmd
