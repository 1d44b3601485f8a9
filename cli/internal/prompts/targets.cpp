/*
 * Offers the target types to choose from and leads the user from that choice to a validated
 * workflow target. A new target goes through up to three forms in a row, kind, language and
 * details, as each depends on the one before. An existing target is asked for its details only,
 * and its configuration files are moved when the output directory changes. The prompt functions
 * for single targets return the result and leave the workflow as it is, while the quickstart stage
 * and the directory migration write to it. The names that validation accepts come from a
 * replaceable function, with the template catalogue as fallback.
 */
#include "cli/internal/prompts/targets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "cli/internal/charm/charm.h"
#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/charm/theme.h"
#include "cli/internal/prompts/naming.h"
#include "cli/internal/utils/utils.h"
#include "config/workspace/workspace.h"
#include "generator/pkg/templates/catalogue.h"

namespace cli::prompts {

namespace term = support::term;
namespace wf = config::workflow;
namespace types = generator::types;
namespace stdfs = std::filesystem;

// ---- target options and names ----

namespace {

const std::vector<std::pair<std::string_view, std::string_view>>& TargetDisplayNames() {
  static const std::vector<std::pair<std::string_view, std::string_view>> names{
      {"go", "Go"},         {"cli", "CLI"},       {"php", "PHP"},       {"java", "Java"},
      {"ruby", "Ruby"},     {"unity", "Unity"},   {"csharp", "C#"},     {"python", "Python"},
      {"postman", "Postman"}, {"typescript", "TypeScript"}};
  return names;
}

// A type without a display name is shown under its raw name, so new catalogue entries work without
// a change to the table.
std::string TargetDisplayName(std::string_view name) {
  for (const auto& [n, d] : TargetDisplayNames()) {
    if (n == name) return std::string(d);
  }
  return std::string(name);
}

// Decides the order at the top of the SDK list only. A type left out here is still offered, after
// these.
constexpr std::string_view kPreferredSDKOrder[] = {"typescript", "python", "go", "java", "csharp", "php", "ruby"};

}  // namespace

// A generally available target gets no label, and a level other than the three known ones is shown
// as plain text.
std::string getMaturityDisplay(std::string_view maturity) {
  if (maturity == types::MaturityGA) return "";
  if (maturity == types::MaturityBeta) return charm::styles::MutedItalicStyle.Render("beta");
  if (maturity == types::MaturityAlpha) return charm::styles::MutedItalicStyle.Render("alpha");
  return std::string(maturity);
}

term::Option targetOption(const types::Target& target) {
  return {TargetDisplayName(target.Target) + " " + getMaturityDisplay(target.Maturity), target.Target};
}

// Two passes: first the preferred types in their fixed order, then the rest in the order given.
// For ruby, unity, go the result is go, ruby, unity.
std::vector<term::Option> sdkTargetOptions(const std::vector<types::Target>& sdkTargets) {
  std::vector<term::Option> out;
  for (std::string_view preferred : kPreferredSDKOrder) {
    for (const types::Target& t : sdkTargets) {
      if (t.Target == preferred) {
        out.push_back(targetOption(t));
        // One option per preferred type, even if the list names the type twice.
        break;
      }
    }
  }
  for (const types::Target& t : sdkTargets) {
    if (std::find(std::begin(kPreferredSDKOrder), std::end(kPreferredSDKOrder), t.Target) == std::end(kPreferredSDKOrder)) {
      out.push_back(targetOption(t));
    }
  }
  return out;
}

// Filters by name, so other MCP types in the list are left out, and a list without this one gives
// no options.
std::vector<term::Option> mcpTargetOptions(const std::vector<types::Target>& mcpTargets) {
  std::vector<term::Option> out;
  for (const types::Target& t : mcpTargets) {
    if (t.Target == "mcp-typescript") out.push_back({"TypeScript Server " + getMaturityDisplay(t.Maturity), "mcp-typescript"});
  }
  return out;
}

// Returns exactly one option, even when the list has no cli entry; the maturity is then empty and
// adds no label.
std::vector<term::Option> cliTargetOptions(const std::vector<types::Target>& allTargets) {
  std::string maturity;
  for (const types::Target& t : allTargets) {
    if (t.Target == "cli") {
      maturity = t.Maturity;
      break;
    }
  }
  return {{"CLI " + getMaturityDisplay(maturity), "cli"}};
}

std::vector<term::Option> getSDKTargetOptions() { return sdkTargetOptions(generator::templates::GetSupportedSDKTargets()); }
std::vector<term::Option> getMCPTargetOptions() { return mcpTargetOptions(generator::templates::GetSupportedMCPTargets()); }
std::vector<term::Option> getCLITargetOptions() { return cliTargetOptions(generator::templates::AllSupportedTargets()); }

// Takes its own copy because it removes an entry and sorts in place.
std::vector<std::string> supportedTargetNames(std::vector<std::string> names) {
  std::erase(names, "unity");
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> GetSupportedTargetNames() { return supportedTargetNames(generator::templates::AllSupportedTemplateNames()); }

// Either location counts, and stat only has to succeed: the content of the file is not looked at.
bool HasExistingGeneration(const std::string& directory) {
  struct stat st {};
  return ::stat((directory + "/gen.yaml").c_str(), &st) == 0 || ::stat((directory + "/.vantorel/gen.yaml").c_str(), &st) == 0;
}

// ---- target prompts ----

namespace {

// Holds the replacement for the catalogue's names. It starts out empty, which means that the
// catalogue is used. Access is not locked.
SupportedNames& InstalledNames() {
  static SupportedNames names;
  return names;
}


struct Kind {
  std::string_view Label, Value, LanguageTitle;
};
// Values must match the cases in LanguageOptions, which treats an unknown value as "sdk". The
// first entry also supplies the fallback title for the language question.
constexpr Kind kKinds[] = {
    {"Software Development Kit (SDK)", "sdk", "Which SDK language would you like to generate?"},
    {"Terraform Provider", "terraform", "Which Terraform Provider would you like to generate?"},
    {"Model Context Protocol (MCP) Server", "mcp", "Which MCP Server would you like to generate?"},
    {"Command Line Interface (CLI)", "cli", "Which CLI would you like to generate?"},
};

std::vector<term::Option> LanguageOptions(std::string_view kind) {
  // The label names the implementation language, but the stored value is the target type: choosing
  // "Go" here yields "terraform".
  if (kind == "terraform") return {{"Go", "terraform"}};
  if (kind == "mcp") return getMCPTargetOptions();
  if (kind == "cli") return getCLITargetOptions();
  return getSDKTargetOptions();
}

// The input writes to `output`, which must outlive the form.
std::shared_ptr<term::Input> OutputDirPrompt(std::string* output, std::string title) {
  auto input = charm::WithInline(charm::NewInput(output));
  input->Title(std::move(title));
  // Looked up once, from the starting value. These directories are offered while nothing is typed
  // and the live search finds nothing; after the first key only live results count.
  const std::vector<std::string> initial = charm::DirsInCurrentDir(*output);
  auto dirs = charm::SuggestionCallback({.FileExtensions = {}, .IsDirectories = true});
  input->SuggestionsFunc([initial, dirs](const std::string& typed) {
    auto found = dirs(typed);
    return found.empty() && typed.empty() ? initial : found;
  });
  return input;
}

}  // namespace

// Returns the previous function so that a caller can put it back later. Passing an empty one
// brings the catalogue back.
SupportedNames SetSupportedTemplateNames(SupportedNames names) {
  SupportedNames old = std::move(InstalledNames());
  InstalledNames() = std::move(names);
  return old;
}

// Asked anew on each call, so a replacement takes effect for the next validation. The option lists
// above don't use it; they read the catalogue directly.
std::vector<std::string> supportedTemplateNames() {
  if (const SupportedNames& names = InstalledNames()) return names();
  return generator::templates::AllSupportedTemplateNames();
}

// A comparison of the text only, without touching the file system. An unset output passed as ""
// counts as the root.
bool isRootDir(std::string_view dir) { return dir.empty() || dir == "." || dir == "./"; }

std::vector<std::shared_ptr<term::Field>> rendersSelectSource(const wf::Workflow& workflow, std::string* source) {
  // With fewer than two sources there is nothing to choose, so `source` keeps the value the caller
  // put in. Callers therefore preset it.
  if (workflow.Sources.size() < 2) return {};
  std::vector<term::Option> options;
  for (const auto& [name, _] : workflow.Sources) options.push_back({name, name});
  auto select = term::NewSelect();
  select->Title("What source would you like to generate this target from?")
      .Description("Choose from this list of existing sources \n")
      .Options(std::move(options))
      .Value(source);
  return {select};
}

// Builds the questions shared by new and existing targets. Answers go through the three pointers,
// and the name check refers to `workflow`, so all four must stay alive until the form has run. The
// result can be empty: a new target that already has a name, in a workflow with at most one source
// and no targets, needs no question.
std::vector<std::shared_ptr<term::Group>> getBaseTargetPrompts(const wf::Workflow& workflow, std::string* source,
                                                               std::string* name, std::string* output, bool newTarget) {
  std::vector<std::shared_ptr<term::Group>> groups;
  std::vector<std::shared_ptr<term::Field>> first;
  // Copied before the form can overwrite the name. It lets an existing target keep its own name,
  // which would otherwise be reported as a duplicate.
  const std::string starting = *name;
  if (!(newTarget && !name->empty())) {
    auto input = charm::WithInline(charm::NewInput(name));
    input->Title("What is a good name for this target?");
    input->Validate([&workflow, starting](const std::string& raw) -> support::Error {
      const std::string v = Trim(raw);
      if (v.empty()) return support::New("a target name must be provided");
      if (v.find(' ') != std::string::npos) return support::New("a target name must not contain spaces");
      if (workflow.Targets.contains(v) && v != starting) return support::Errorf("a target with the name %s already exists", v);
      return {};
    });
    first.push_back(input);
  }
  for (auto& f : rendersSelectSource(workflow, source)) first.push_back(f);
  if (!first.empty()) groups.push_back(term::NewGroup(std::move(first)));
  // The very first target may live in the root, so it is not asked for a directory at all.
  if (!workflow.Targets.empty()) {
    auto input = OutputDirPrompt(output, "What is a good output directory for your generation target?");
    const std::size_t targets = workflow.Targets.size();
    input->Validate([newTarget, targets](const std::string& raw) -> support::Error {
      // The root is refused as soon as a second target is involved. A new target isn't counted
      // yet, so one present target is enough; an existing one is part of the count, so it takes
      // two. Editing the only target may thus keep the root.
      if (isRootDir(Trim(raw)) && (newTarget ? targets >= 1 : targets >= 2)) {
        return support::New("the output dir must not be the root directory");
      }
      return {};
    });
    groups.push_back(term::NewGroup({input}));
  }
  return groups;
}

support::Result<NewTarget> PromptForNewTarget(const wf::Workflow& workflow, std::string name, std::string language,
                                              std::string output) {
  if (workflow.Sources.empty()) return std::unexpected(support::New("the workflow has no source to generate a target from"));
  // Presets the first source by name, which stands if the user is not asked.
  std::string source = workflow.Sources.begin()->first;
  std::string kind;
  {
    std::vector<term::Option> kinds;
    for (const Kind& k : kKinds) kinds.push_back({std::string(k.Label), std::string(k.Value)});
    auto select = term::NewSelect();
    // The answer is written to `kind`, which the next form needs for both its title and its
    // options. That is why these are separate forms and not groups of one.
    select->Title("What would you like to generate?").Options(std::move(kinds)).Value(&kind);
    auto form = charm::NewForm(std::make_shared<term::Form>(std::vector{term::NewGroup({select})}),
                               {charm::WithTitle("Let's set up a new target for your workflow."),
                                charm::WithDescription("A target defines what language to generate and how.")});
    if (auto run = form.ExecuteForm(); !run) return std::unexpected(run.error());
  }
  {
    std::string_view title = kKinds[0].LanguageTitle;
    for (const Kind& k : kKinds) {
      if (k.Value == kind) title = k.LanguageTitle;
    }
    auto select = term::NewSelect();
    select->Title(std::string(title)).Options(LanguageOptions(kind)).Value(&language);
    auto form = charm::NewForm(std::make_shared<term::Form>(std::vector{term::NewGroup({select})}),
                               {charm::WithTitle("Select your target type"),
                                charm::WithDescription("Choose the specific implementation you'd like to generate.")});
    if (auto run = form.ExecuteForm(); !run) return std::unexpected(run.error());
  }
  auto groups = getBaseTargetPrompts(workflow, &source, &name, &output, true);
  // A form is only started when there is something to ask, since the group list may be empty.
  if (!groups.empty()) {
    auto form = charm::NewForm(std::make_shared<term::Form>(groups),
                               {charm::WithTitle("Complete your target configuration"),
                                charm::WithDescription("Provide additional details for your target.")});
    if (auto run = form.ExecuteForm(); !run) return std::unexpected(run.error());
  }
  NewTarget out{.Name = name, .Target = {}};
  out.Target.Target = language;
  out.Target.Source = source;
  // An empty answer leaves the output unset instead of storing an empty path.
  if (!output.empty()) out.Target.Output = output;
  if (support::Error err = out.Target.Validate(supportedTemplateNames(), workflow.Sources)) {
    return std::unexpected(support::Errorf("failed to validate target: %w", err));
  }
  return out;
}

support::Result<int> targetBaseForm(const support::Context&, Quickstart& quickstart) {
  // The quickstart must carry a workflow here; the pointer is used without a check.
  wf::Workflow& workflow = *quickstart.WorkflowFile;
  // Only the first target gets a ready-made name, and with it the name question disappears. Later
  // ones start empty and have to be named by the user.
  const std::string defaultName = workflow.Targets.empty() ? std::string(kDefaultFirstTargetName) : std::string();
  NewTarget added;
  // A target type given up front skips all the forms and takes the first source.
  if (quickstart.Defaults.TargetType && !quickstart.Defaults.TargetType->empty()) {
    if (workflow.Sources.empty()) return std::unexpected(support::New("the workflow has no source to generate a target from"));
    added.Name = defaultName;
    added.Target.Target = *quickstart.Defaults.TargetType;
    added.Target.Source = workflow.Sources.begin()->first;
  } else {
    auto got = PromptForNewTarget(workflow, defaultName, "", "");
    if (!got) return std::unexpected(support::Errorf("failed to create new target: %w", got.error()));
    added = std::move(*got);
  }
  // The path without forms has not been validated yet. Checking before the assignment below keeps
  // a rejected target out of the workflow.
  if (support::Error err = added.Target.Validate(supportedTemplateNames(), workflow.Sources)) {
    return std::unexpected(support::Errorf("failed to validate target: %w", err));
  }
  workflow.Targets[added.Name] = added.Target;
  return 3;
}

support::Result<NewTarget> PromptForExistingTarget(const wf::Workflow& workflow, const std::string& name) {
  wf::Target existing;
  if (auto it = workflow.Targets.find(name); it != workflow.Targets.end()) existing = it->second;
  std::string newName = name, source = existing.Source, output = existing.Output.value_or("");
  // Remembered because the form writes to `output`; the comparison after the form decides whether
  // files have to move.
  const std::string oldOutput = output;
  auto form = charm::NewForm(
      std::make_shared<term::Form>(getBaseTargetPrompts(workflow, &source, &newName, &output, false)),
      {charm::WithTitle("Let's set up a new target for your workflow."),
       charm::WithDescription("A target is a set of workflow instructions and a gen.yaml config that defines what you would like "
                              "to generate.")});
  if (auto run = form.ExecuteForm(); !run) return std::unexpected(run.error());
  NewTarget out{.Name = newName, .Target = {}};
  // The type is carried over and never asked for, so editing can't turn a target into another
  // language.
  out.Target.Target = existing.Target;
  out.Target.Source = source;
  if (!output.empty()) out.Target.Output = output;
  if (support::Error err = out.Target.Validate(supportedTemplateNames(), workflow.Sources)) {
    return std::unexpected(support::Errorf("failed to validate target: %w", err));
  }
  // Runs after validation, so a rejected target leaves the files where they are. An unset output
  // compares as "", so going from unset to "sdk" is a change.
  if (output != oldOutput) {
    if (support::Error err = moveOutDir(output, oldOutput)) return std::unexpected(support::Errorf("failed to move out dir: %w", err));
  }
  return out;
}

// Asks about the named targets that still sit in the root, one form each. Names the workflow lacks
// and targets with a directory of their own are passed over. When a later form or move fails, the
// changes already made for earlier targets stay.
support::Error PromptForOutDirMigration(wf::Workflow& workflow, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    auto it = workflow.Targets.find(name);
    if (it == workflow.Targets.end()) continue;
    if (it->second.Output && !isRootDir(*it->second.Output)) continue;
    const std::string start = it->second.Output.value_or("");
    std::string answer = start;
    auto input = OutputDirPrompt(&answer, "Optionally provide an output directory to move your existing " + it->second.Target +
                                              " target " + name + " to.");
    auto form = charm::NewForm(std::make_shared<term::Form>(std::vector{term::NewGroup({input})}),
                               {charm::WithTitle("When setting up multiple targets we recommend you select an output directory not "
                                                 "in the root folder.")});
    if (auto run = form.ExecuteForm(); !run) return run.error();
    // The question is optional: an empty answer leaves both the target and its files as they are.
    if (answer.empty()) continue;
    it->second.Output = answer;
    if (support::Error err = moveOutDir(answer, start)) return support::Errorf("failed to move out dir: %w", err);
  }
  return {};
}

// Moves the configuration files of a target, not its generated code. Both directories are taken
// relative to the working directory, where an empty text stands for the working directory itself.
support::Error moveOutDir(const std::string& newDir, const std::string& oldDir) {
  std::error_code ec;
  const stdfs::path wd = stdfs::current_path(ec);
  if (ec) return support::Errorf("%s", ec.message());
  // An absolute directory text is appended too, so it stays under the working directory.
  auto under = [&](const std::string& dir) { return (wd / stdfs::path(dir).relative_path()).lexically_normal(); };
  // Normalising can leave a slash at the end, which would make equal directories look different.
  // In /work, both "" and "." end up as /work, and "sdk/" as /work/sdk. The root "/" itself is
  // kept.
  auto clean = [](stdfs::path p) {
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return stdfs::path(s);
  };
  const stdfs::path newAbs = clean(under(newDir)), oldAbs = clean(under(oldDir));
  const stdfs::path newSettings = newAbs / ".vantorel", oldSettings = oldAbs / ".vantorel";
  // Two spellings of one directory, such as "sdk" and "./sdk/", need no move.
  if (newSettings == oldSettings) return {};
  // The destination has to exist before the first file is moved into it.
  if (support::Error err = config::workspace::EnsureVantorelDir(newAbs.string())) return err;
  const std::pair<stdfs::path, stdfs::path> moves[] = {
      {oldSettings / "gen.yaml", newSettings / "gen.yaml"},
      {oldAbs / "gen.yaml", newAbs / "gen.yaml"},
      {oldSettings / "gen.lock", newSettings / "gen.lock"},
  };
  for (const auto& [from, to] : moves) {
    struct stat st {};
    // Each file is optional. The settings file may sit in either of two places and keeps its place
    // relative to the output directory.
    if (::stat(from.c_str(), &st) != 0) continue;
    if (support::Error err = utils::MoveFile(from.string(), to.string())) return support::Errorf("failed to copy config file: %w", err);
  }
  return {};
}

}  // namespace cli::prompts
