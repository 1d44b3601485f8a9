/*
 * Creates a new SDK project: guided stages fill a workflow and the target's settings, an output
 * directory is chosen, the project's files are written there and a first generation is run.
 * quickstartInit registers two entry points that both end in quickstartCore, which calls the
 * helpers in a fixed order. The checks for an existing project come before the first write; a
 * later failed write or run names the files already in place. The process's working directory is
 * shared state: it moves to the output directory just before the runner is created, so relative
 * paths mean something different before and after that step.
 */
#include "cli/cmd/quickstart.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "cli/cmd/registration.h"
#include "cli/cmd/run.h"
#include "cli/internal/agent/skills.h"
#include "cli/internal/charm/charm.h"
#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/charm/theme.h"
#include "cli/internal/git/git.h"
#include "cli/internal/interactivity/input.h"
#include "cli/internal/log/log.h"
#include "cli/internal/model/command.h"
#include "cli/internal/model/commands/declarations.h"
#include "cli/internal/prompts/naming.h"
#include "cli/internal/prompts/quickstart.h"
#include "cli/internal/prompts/sources.h"
#include "cli/internal/prompts/targets.h"
#include "cli/internal/run/source.h"
#include "cli/internal/run/workflow.h"
#include "cli/internal/utils/utils.h"
#include "config/io.h"
#include "config/workflow/load.h"
#include "config/workflow/workflow.h"
#include "config/workspace/workspace.h"
#include "core/events/telemetry.h"
#include "generator/pkg/templates/catalogue.h"
#include "generator/pkg/templates/tree.h"
#include "support/fs/fs.h"
#include "support/term/form.h"
#include "support/text/expand.h"

namespace cli::cmd {

namespace stdfs = std::filesystem;
namespace wf = ::config::workflow;
namespace styles = charm::styles;
namespace term = support::term;
using QuickstartFlags = model::commands::QuickstartFlags;

namespace quickstart_internal {

// Returned for two directories: the one the command starts in, and the chosen output directory if
// it is a different one.
const char* const kExistingWorkflow =
    "You cannot run quickstart when a vantorel workflow already exists. \n"
    "To create a brand _new_ SDK directory: `cd ..` and then `vantorel quickstart`. \n"
    "To add an additional SDK to this workflow: `vantorel configure`. \n"
    "To regenerate the current workflow: `vantorel run --watch`.";

// Serves both as the file's name in the output directory and as the source location in the
// workflow, which keeps that location relative to the project.
constexpr std::string_view kSampleFileName = "openapi.yaml";

bool InGitHubActions() {
  const char* gha = std::getenv("GITHUB_ACTIONS");
  return gha && std::string_view(gha) == "true";
}

// Whether a workflow file is found from `dir` (walking up). One that exists but does not read
// counts as found: quickstart must not write a project over it.
bool WorkflowExists(const std::string& dir) {
  // Only ErrNotExist means that there is no workflow. A parse or permission error therefore also
  // returns true and stops quickstart.
  auto loaded = wf::Load(dir);
  return loaded || !support::Is(loaded.error(), support::fs::ErrNotExist);
}

bool ProjectExists(const std::string& dir) { return WorkflowExists(dir) || prompts::HasExistingGeneration(dir); }

std::string Recommendation(const std::string& kind) {
  if (kind == "cli") return "We recommend a git repo per CLI. To use the current directory, leave empty.";
  if (kind == "terraform") {
    return "Terraform providers must be placed in a directory named in the following format terraform-provider-*. "
           "according to Hashicorp conventions";
  }
  if (kind == "mcp-typescript") return "We recommend a git repo for each MCP Server. To use the current directory, leave empty.";
  return "We recommend a git repo per SDK. To use the current directory, leave empty.";
}

// The output-directory question; the answer as typed (trimmed).
support::Result<std::string> AskOutDir(const std::string& workingDir, const std::string& proposal, const std::string& kind) {
  // The input edits this string through the pointer, so it starts as the proposal and holds the
  // user's text once the form has run.
  std::string answer = proposal;
  auto input = charm::NewInput(&answer);
  input->Title("What directory should the " + kind + " files be written to?")
      .Description(Recommendation(kind) + "\n")
      .Suggestions(charm::DirsInCurrentDir(proposal))
      .SuggestionsFunc(charm::SuggestionCallback({.IsDirectories = true}));
  if (kind == "terraform") {
    input->Validate([workingDir](const std::string& value) -> support::Error {
      if (value.starts_with("terraform-provider-")) return {};
      // Lets a path through when its last part has the prefix: in /w/x, the answer
      // ../terraform-provider-acme normalizes to /w/terraform-provider-acme and is accepted
      // although the typed text starts with dots.
      const std::string last = (stdfs::path(workingDir) / value).lexically_normal().filename().string();
      if (last.starts_with("terraform-provider-")) return {};
      return support::New("a terraform provider directory must start with 'terraform-provider-'");
    });
  }
  auto form = charm::NewForm(std::make_shared<term::Form>(std::vector{term::NewGroup({input})}),
                             {charm::WithTitle("Pick an output directory for your newly created files.")});
  if (auto ran = form.ExecuteForm(); !ran) return std::unexpected(ran.error());
  return prompts::Trim(answer);
}

std::string ExpandedOrAsWritten(const std::string& location) {
  // A location that cannot be expanded is passed on unchanged, so a stray variable does not end
  // the set-up here.
  auto expanded = support::text::ExpandEnv(location);
  return expanded ? *expanded : location;
}

std::string Lexical(const stdfs::path& p) {
  // lexically_normal keeps a trailing slash, so /w/. first becomes /w/ and the loop then makes it
  // /w; a lone / stays. quickstartCore compares outDir with workingDir as plain strings and
  // depends on both having gone through this. Symbolic links are not resolved.
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

support::Result<std::string> Absolute(const std::string& path) {
  std::error_code ec;
  // Resolves against the process's current directory and does not need the path to exist, which
  // matters for an output directory that is still to be created.
  stdfs::path abs = stdfs::absolute(path, ec);
  if (ec) return std::unexpected(support::Errorf("failed to get absolute path of %s: %s", path, ec.message()));
  return Lexical(abs);
}

// What was written into the output directory, for the message of a later failure.
struct Written {
  std::string Dir;
  std::vector<std::string> Files;
  // With no files recorded the error passes through untouched. Otherwise the list is joined after
  // it, for example "stay in /w/acme: openapi.yaml, .vantorel/workflow.yaml". Files therefore has
  // to be extended right after each successful write, not before it.
  support::Error Note(support::Error err) const {
    if (Files.empty()) return err;
    std::string list;
    for (const std::string& f : Files) list += (list.empty() ? "" : ", ") + f;
    return support::Errorf("%w\nThe files written before the failure stay in %s: %s", err, Dir, list);
  }
};

support::Error WriteSample(const std::string& outDir, std::string* path) {
  *path = Lexical(stdfs::path(outDir) / kSampleFileName);
  return support::fs::OS().WriteFileAtomic(*path, prompts::SampleOpenAPISpec(), 0644);
}

// Runs `runner` the way the output mode asks; the run's result.
support::Error RunByMode(const support::Context& ctx, run::Workflow& runner, const std::string& output) {
  // These two modes run without the live view. The root step is finalized as successful only after
  // a good run, but the mermaid chart is printed after a failed run too, since it shows how far
  // the workflow came. Other values of `output` go to the visual run.
  if (output == "console" || output == "mermaid") {
    support::Error err = runner.Run(ctx);
    if (!err && runner.RootStep) runner.RootStep->Finalize(true);
    if (output == "mermaid" && runner.RootStep) {
      if (auto chart = runner.RootStep->ToMermaidDiagram()) {
        log::From(ctx).Print("\n" +
                             styles::MakeSection("Mermaid diagram of workflow", *chart, styles::Palette.Blue.Light,
                                                 styles::Palette.Blue.Dark) +
                             "\n");
      }
    }
    return err;
  }
  return runner.RunWithVisualization(ctx);
}

// Whether the target's templates render dev containers: the set-up's defaults turn them on for
// every SDK language, and a target without them would warn on every run.
bool TargetRendersDevContainers(const std::string& kind) {
  // An unknown target or an unreadable template tree counts as no support, so the setting is
  // dropped rather than kept on a guess.
  auto target = generator::templates::GetTargetFromTargetString(kind);
  if (!target) return false;
  auto tree = generator::templates::BuiltinTree();
  return tree && tree->IsDir("templates/" + target->Template + "/devcontainers");
}

// Leaves out of the new configurations (quickstart makes one target, of type `kind`) the
// features that target does not support.
void KeepSupportedFeatures(const std::string& kind, prompts::Quickstart& q) {
  const bool devContainers = TargetRendersDevContainers(kind);
  for (auto& [name, cfg] : q.LanguageConfigs) {
    // Resetting removes the setting altogether instead of storing an explicit "off". This has to
    // happen before the configurations are saved.
    if (cfg && cfg->Generation.DevContainers && !devContainers) cfg->Generation.DevContainers.reset();
  }
}

// An empty value stands for the default, summary. Other output modes turn prompts off in the
// runner even when quickstart itself is interactive.
bool AllowPrompts(const std::string& output) { return output.empty() || output == "summary"; }

void PrintMoveHint(const std::string& hint) {
  if (hint.empty()) return;
  std::cout << styles::RenderWarningMessage("! ATTENTION DO THIS !", hint) << "\n";
}

// The guided stages, with the checks that keep a run without prompts from asking.
std::map<prompts::QuickstartState, prompts::formFunction> Stages() {
  std::map<prompts::QuickstartState, prompts::formFunction> stages = prompts::QuickstartStages();
  // Copied out before the map entry is replaced, because the new function calls the old one. at()
  // throws if stage 1 is absent, so a renumbering of the stages shows up at once.
  const prompts::formFunction source = stages.at(1);
  stages[1] = [source](const support::Context& ctx, prompts::Quickstart& q) -> support::Result<prompts::QuickstartState> {
    auto next = source(ctx, q);
    // Checked after the source stage, not before it, because that stage may itself fill in the
    // name. An error from the stage is passed on as it is.
    if (next && q.SkipInteractive && q.SDKName.empty()) {
      return std::unexpected(support::New(
          "an SDK name is needed: pass --name (for example --name MyCompanySDK) when prompts are skipped"));
    }
    return next;
  };
  return stages;
}

}  // namespace quickstart_internal

namespace qi = quickstart_internal;

std::string setDefaultOutDir(const std::string& workingDir, const std::string& sdkClassName, const std::string& targetType) {
  // For a name whose kebab form is acme-pets, started in /w: target typescript gives
  // /w/acme-pets-typescript and terraform gives /w/terraform-provider-acme-pets. Inside a
  // directory already named terraform-provider-something the result is ".", which quickstartCore
  // later joins to the working directory.
  const std::string kebab = prompts::KebabCase(sdkClassName);
  std::string name = kebab + "-" + targetType;
  if (targetType == "terraform") {
    if (stdfs::path(workingDir).filename().string().starts_with("terraform-provider")) return ".";
    name = "terraform-provider-" + kebab;
  }
  return (stdfs::path(workingDir) / name).string();
}

bool currentDirectoryEmpty() {
  DIR* dir = ::opendir(".");
  if (!dir) {
    // errno is read first, before the output below can change it. Returning false on failure
    // treats the directory as occupied, so an interactive run asks for a directory instead of
    // silently using this one.
    std::error_code ec(errno, std::generic_category());
    std::cout << "Error opening directory: " << ec.message() << "\n";
    return false;
  }
  bool empty = true;
  while (dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    // Only these two entries are ignored. Hidden files count as content, so a directory holding
    // just .git is not empty.
    if (name == "." || name == "..") continue;
    empty = false;
    break;
  }
  ::closedir(dir);
  return empty;
}

bool shouldInitGit(const prompts::Quickstart& q) {
  // An explicit request is honoured before the prompt check, so it also works without prompts;
  // without that request a run that skips prompts creates no repository.
  if (q.Defaults.InitGit && *q.Defaults.InitGit) return true;
  if (q.SkipInteractive) return false;
  bool init = true;
  auto form = charm::NewForm(std::make_shared<term::Form>(std::vector{charm::NewBranchPrompt(
      "Do you want to initialize a new git repository?",
      "Selecting 'Yes' will initialize a new git repository in the output directory", &init)}));
  // A cancelled or failed form counts as "No": the set-up goes on without a repository.
  if (auto ran = form.ExecuteForm(); !ran) return false;
  return init;
}

void offerSkillInstall(const support::Context& ctx, const std::string& outDir) {
  auto repo = git::NewLocalRepository(outDir);
  // Skills are offered only inside a repository, so in quickstartCore this has to come after the
  // step that may initialize one.
  if (!repo || repo->IsNil()) return;
  const std::string root = repo->Root();
  if (root.empty()) return;  // a bare repository
  std::error_code ec;
  // Moves the whole process to the repository root, which can lie above outDir, for the skill
  // set-up. The last line goes back to outDir, since the generation run that follows works from
  // there. A failed installation is only a warning.
  stdfs::current_path(root, ec);
  if (ec) return;
  if (support::Error err = agent::runSetupSkillsInteractive(ctx, false)) {
    log::From(ctx).Warnf("Failed to install agent skills: %s", err.Message());
  }
  stdfs::current_path(outDir, ec);
}

void printSampleSpecMessage(const std::string& path) {
  std::cout << styles::RenderInfoMessage("A sample OpenAPI document will be used", "You can edit it anytime here:", path)
            << "\n"
            << std::endl;
}

// The flag tells whether the retry went ahead, the error what went wrong. {false, {}} means that
// the user declined; an error can come with either flag value, so the caller has to test the error
// first. Expects the process to be in outDir already, because the new runner is given no
// directory.
std::pair<bool, support::Error> retryWithSampleSpec(const support::Context& ctx, wf::Workflow& workflow,
                                                    const std::string& targetName, const std::string& outDir,
                                                    bool skipCompile, const std::string& output) {
  std::string answer = "true";
  auto form = charm::NewForm(std::make_shared<term::Form>(std::vector{charm::NewSelectPrompt(
      "\n\nYour OpenAPI spec seems to have some validation issues.\nWould you like to retry with a sample spec?\n", "",
      {{"Yes", "true"}, {"No", "false"}}, &answer)}));
  if (auto ran = form.ExecuteForm(); !ran) return {false, ran.error()};
  if (answer != "true") return {false, {}};

  std::string path;
  if (support::Error err = qi::WriteSample(outDir, &path)) {
    return {true, support::Errorf("failed to write sample OpenAPI spec: %w", err)};
  }
  // Follows the target to its source and changes only the first input. If either is not found, the
  // workflow keeps its locations and is still saved.
  auto target = workflow.Targets.find(targetName);
  if (target != workflow.Targets.end()) {
    auto source = workflow.Sources.find(target->second.Source);
    if (source != workflow.Sources.end() && !source->second.Inputs.empty()) {
      source->second.Inputs[0].Location = std::string(qi::kSampleFileName);
    }
  }
  if (support::Error err = wf::Save(outDir, workflow)) return {true, support::Errorf("failed to save workflow file: %w", err)};
  printSampleSpecMessage(path);

  // The runner gets a target name but not the edited workflow, so the save above has to come
  // first. Unlike the first runner, this one is not told to skip its cleanup.
  auto runner = run::NewWorkflow(ctx, {run::WithTarget(targetName), run::WithShouldCompile(!skipCompile),
                                       run::WithAllowPrompts(qi::AllowPrompts(output))});
  if (!runner) return {false, support::Errorf("failed to parse workflow: %w", runner.error())};
  return {true, qi::RunByMode(ctx, **runner, output)};
}

void handleMVSChanges(const support::Context& ctx, const wf::Workflow& workflow, const std::string& outDir) {
  // With several sources nothing is reported or saved; the messages below assume that the one
  // source belongs to the SDK just generated.
  if (workflow.Sources.size() != 1) return;
  const log::Logger logger = log::From(ctx);
  bool printed = false;
  for (const wf::Transformation& t : workflow.Sources.begin()->second.Transformations) {
    if (!t.FilterOperations) continue;
    // Every operation left out is named: the SDK lacks them, and the filter that removes them
    // stays in the workflow file until it is edited.
    const std::vector<std::string> ids = t.FilterOperations->ParseOperations();
    std::string shown;
    // The separator goes before every id but the first, so ids a and b become "a, b".
    for (std::size_t i = 0; i < ids.size(); ++i) shown += (i ? ", " : "") + ids[i];
    const std::string where = (stdfs::path(outDir) / ".vantorel" / "workflow.yaml").string();
    logger.Print(styles::RenderWarningMessage(
                     support::Sprintf("Your OpenAPI document has %d invalid operation(s), left out of the SDK", ids.size()),
                     "Removed OperationIDs: " + shown,
                     "The filter that removes them is written to " + where +
                         " (transformations of the source); fix the operations and remove it to generate them") +
                 "\n");
    logger.Warnf("%d operation(s) left out of the SDK by the filter in %s: %s", ids.size(), where, shown);
    printed = true;
  }
  if (!printed) return;
  // One save covers however many filters were found. By now the SDK has been generated, so a
  // failed save is logged and does not fail the command.
  if (support::Error err = wf::Save(outDir, workflow)) logger.Warnf("Failed to save workflow file: %s", err.Message());
}

bool shouldLaunchStudio(const support::Context& ctx, run::Workflow& runner, const prompts::Quickstart* q) {
  // A null q is allowed and does not block the launch.
  if (q && q->SkipInteractive) return false;
  const StudioLauncher launcher = GetStudioLauncher();
  // Both callbacks have to be set before CanLaunch is called; a launcher with either one empty
  // means that there is no studio to offer.
  if (!launcher.CanLaunch || !launcher.LaunchStudio || !launcher.CanLaunch(ctx, runner)) return false;
  std::size_t count = 0;
  for (const auto& [name, result] : runner.SourceResults) {
    // A source may have a null result, which adds nothing to the count. With a total of zero the
    // user is not asked at all.
    if (result) count += result->Diagnosis.Count();
  }
  if (count == 0) return false;
  log::From(ctx).PrintfStyled(styles::AccentBoldStyle,
                              "\nWe've detected %d potential improvements for your SDK. Vantorel Studio can help you fix them.\n",
                              count);
  return interactivity::SimpleConfirm("Would you like to launch Vantorel Studio?", true);
}

support::Error quickstartInteractive(const support::Context& ctx, const QuickstartFlags& flags) { return quickstartCore(ctx, flags); }

support::Error quickstartNonInteractive(const support::Context& ctx, const QuickstartFlags& flags) {
  // The caller's flags are const, so the change is made on a copy. The flag is forced on here
  // whatever was passed, which keeps the core from showing a form.
  QuickstartFlags f = flags;
  f.SkipInteractive = true;
  return quickstartCore(ctx, f);
}

// Steps 1 to 9 settle what is built and where, 10 to 14 write the project, 15 to 20 run it and 21
// to 22 deal with the outcome. The order matters: the later steps rely on absolute paths, on saved
// files and on the changed working directory.
support::Error quickstartCore(const support::Context& ctx, const QuickstartFlags& flags) {
  // 1. Never inside an existing project.
  std::error_code ec;
  const stdfs::path cwd = stdfs::current_path(ec);
  if (ec) return support::Errorf("failed to read the working directory: %s", ec.message());
  const std::string workingDir = qi::Lexical(cwd);
  if (qi::ProjectExists(workingDir)) return support::New(qi::kExistingWorkflow);

  // 2. The guided set-up's state.
  wf::Workflow workflow;
  workflow.Version = "1.0.0";
  prompts::Quickstart q;
  // The stages write through this pointer into the local workflow, which is declared before q and
  // therefore outlives it.
  q.WorkflowFile = &workflow;
  if (!flags.Schema.empty()) q.Defaults.SchemaPath = flags.Schema;
  if (!flags.TargetType.empty()) q.Defaults.TargetType = flags.TargetType;
  // Comes after --target on purpose of precedence: with both flags given, the MCP target replaces
  // the other one.
  if (flags.MCP) q.Defaults.TargetType = "mcp-typescript";
  if (!flags.From.empty()) {
    q.Defaults.Template = flags.From;
    q.IsUsingTemplate = true;
  }
  if (!flags.Name.empty()) q.Defaults.SDKName = flags.Name;
  if (!flags.PackageName.empty()) q.Defaults.PackageName = flags.PackageName;
  q.Defaults.InitGit = flags.InitGit;
  q.SkipInteractive = flags.SkipInteractive;
  // Caught before the stages start, because no one can be asked for the target later. The message
  // lists the supported names.
  if (q.SkipInteractive && !q.Defaults.TargetType) {
    std::string names;
    for (const std::string& n : prompts::GetSupportedTargetNames()) names += (names.empty() ? "" : ", ") + n;
    return support::Errorf("a generation target is needed: pass --target when prompts are skipped (available options: [%s])",
                           names);
  }

  // 3. The stages.
  if (support::Error err = prompts::RunQuickstartStages(ctx, q, qi::Stages())) return err;

  // 4.
  if (support::Error err = workflow.Validate(generator::templates::AllSupportedTemplateNames())) {
    return support::Errorf("failed to validate workflow file: %w", err);
  }
  // The code below dereferences begin() of both maps without a further check and depends on this
  // guard.
  if (workflow.Targets.empty() || workflow.Sources.empty()) return support::New("failed to validate workflow file: no target");

  // 5. The target takes the SDK's name.
  const std::string kind = workflow.Targets.begin()->second.Target;
  std::string className;
  if (!q.LanguageConfigs.empty() && q.LanguageConfigs.begin()->second) {
    className = q.LanguageConfigs.begin()->second->Generation.SDKClassName;
  }
  if (!className.empty()) {
    auto it = workflow.Targets.find(std::string(prompts::kDefaultFirstTargetName));
    if (it != workflow.Targets.end()) {
      const std::string key = prompts::KebabCase(className);
      // The target is copied before the erase, which invalidates the iterator. Only an entry still
      // under the default first name is renamed; its key then becomes the kebab form of the class
      // name.
      wf::Target moved = it->second;
      workflow.Targets.erase(it);
      workflow.Targets[key] = std::move(moved);
    }
  }

  // 6–8. The output directory.
  std::string outDir = setDefaultOutDir(workingDir, className, kind);
  if (!flags.OutDir.empty() && flags.OutDir != workingDir) outDir = flags.OutDir;
  // Without --out-dir there are two ways: an empty directory or a run without prompts uses the
  // working directory itself; otherwise the user is asked, with the computed default as the
  // proposal, and an empty answer again means the working directory.
  if (currentDirectoryEmpty() || q.SkipInteractive) {
    if (flags.OutDir.empty()) outDir = workingDir;
  } else if (flags.OutDir.empty()) {
    auto answer = qi::AskOutDir(workingDir, outDir, kind);
    if (!answer) return answer.error();
    outDir = answer->empty() ? workingDir : *answer;
  }

  // 9.
  if (stdfs::path(outDir).is_relative()) outDir = (stdfs::path(workingDir) / outDir).string();
  auto absOut = qi::Absolute(outDir);
  if (!absOut) return absOut.error();
  outDir = *absOut;
  // The saves below find their files by walking up from the output directory: a project there
  // or above it would be written over.
  if (outDir != workingDir && qi::ProjectExists(outDir)) return support::New(qi::kExistingWorkflow);
  if (support::Error err = ::config::workspace::EnsureVantorelDir(outDir)) return err;

  // 10.
  bool initGit = false;
  // The question is asked only when the lookup worked and found no repository. Just the decision
  // is taken here; the repository is created in step 18, once the project's files exist.
  if (auto repo = git::NewLocalRepository(outDir); repo && repo->IsNil()) initGit = shouldInitGit(q);

  // 11. A local document is named from the output directory.
  wf::Source& source = workflow.Sources.begin()->second;
  if (!source.Inputs.empty()) {
    const std::string location = qi::ExpandedOrAsWritten(source.Inputs[0].Location.str());
    const stdfs::path at = stdfs::path(location).is_absolute() ? stdfs::path(location) : stdfs::path(workingDir) / location;
    // With /w as working directory and /w/acme as output, pets.yaml becomes ../pets.yaml. A URL
    // does not exist as a path and is left alone, as is a location whose file is not found.
    if (!location.empty() && stdfs::exists(at, ec) && outDir != workingDir) {
      auto abs = qi::Absolute(at.string());
      if (!abs) return abs.error();
      source.Inputs[0].Location = stdfs::path(*abs).lexically_relative(outDir).string();
    }
  }

  qi::Written written{.Dir = outDir, .Files = {}};
  // 12. The sample document.
  if (q.IsUsingSampleOpenAPISpec) {
    std::string path;
    // Returned without the list of written files because nothing has been recorded yet.
    if (support::Error err = qi::WriteSample(outDir, &path)) return support::Errorf("failed to write sample OpenAPI spec: %w", err);
    written.Files.push_back(std::string(qi::kSampleFileName));
    printSampleSpecMessage(path);
    source.Inputs[0].Location = std::string(qi::kSampleFileName);
  }

  // 13. A template document becomes the project's own.
  if (q.IsUsingTemplate && !source.Inputs.empty()) {
    const std::string from = qi::ExpandedOrAsWritten(source.Inputs[0].Location.str());
    const std::size_t slash = from.find_last_of("/\\");
    const std::string last = slash == std::string::npos ? from : from.substr(slash + 1);
    // The dot is searched in the last path part only, so one in a directory name is not taken for
    // an extension. A file blueprint.v2.yaml yields .yaml and becomes openapi.yaml; a name without
    // a dot becomes plain openapi.
    const std::size_t dot = last.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : last.substr(dot);
    const std::string to = qi::Lexical(stdfs::path(outDir) / ("openapi" + ext));
    stdfs::rename(from, to, ec);
    // The template is kept in the temporary directory, which may be another file system.
    if (ec) {
      if (support::Error err = utils::MoveFile(from, to)) {
        return written.Note(support::Errorf("failed to rename blueprint to openapi.yaml: %w", err));
      }
    }
    written.Files.push_back("openapi" + ext);
    source.Inputs[0].Location = to;
  }

  // 14. The project's files.
  qi::KeepSupportedFeatures(kind, q);
  run::Migrate(ctx, workflow);
  if (support::Error err = wf::Save(outDir, workflow)) return written.Note(support::Errorf("failed to save workflow file: %w", err));
  written.Files.push_back(".vantorel/workflow.yaml");
  for (const auto& [name, cfg] : q.LanguageConfigs) {
    if (!cfg) continue;
    // The settings belong to this directory, not to a gen.yaml the search would find above it.
    const std::string own = qi::Lexical(stdfs::path(outDir) / ".vantorel" / "gen.yaml");
    // The empty file is created only if neither place has a gen.yaml; existing settings are not
    // blanked.
    if (!stdfs::exists(stdfs::path(outDir) / "gen.yaml", ec) && !stdfs::exists(own, ec)) {
      if (support::Error err = support::fs::OS().WriteFileAtomic(own, "", 0644)) {
        return written.Note(support::Errorf("failed to save config file for target %s: %w", name, err));
      }
    }
    if (support::Error err = ::config::SaveConfig(outDir, *cfg)) {
      return written.Note(support::Errorf("failed to save config file for target %s: %w", name, err));
    }
    written.Files.push_back(".vantorel/gen.yaml");
  }

  // 15.
  const std::string targetName = workflow.Targets.begin()->first;
  // The runner is built without a directory argument and works from the current one. The process
  // stays in outDir from here on.
  stdfs::current_path(outDir, ec);
  if (ec) return written.Note(support::Errorf("failed to run vantorel generate: %s", ec.message()));

  // 16. The runner, cleaned up on the way out after a good run (and always in GitHub Actions).
  support::Error lastErr;
  // Without prompts the run is the plain one: the live view needs a terminal and may ask.
  std::string output = flags.Output.empty() ? "summary" : flags.Output;
  if (q.SkipInteractive && output == "summary") output = "console";
  auto created = run::NewWorkflow(ctx, {run::WithTarget(targetName), run::WithShouldCompile(!flags.SkipCompile),
                                        run::WithSkipCleanup(), run::WithAllowPrompts(qi::AllowPrompts(output))});
  if (!created) return written.Note(created.error());
  std::unique_ptr<run::Workflow> runner = std::move(*created);
  // The runner is told to skip its own cleanup, so this guard decides. It holds references and
  // reads lastErr at scope exit; it has to stay declared after both objects so that it is
  // destroyed before them.
  struct CleanUpOnExit {
    const run::Workflow& w;
    const support::Error& err;
    ~CleanUpOnExit() {
      if (!err || qi::InGitHubActions()) w.Cleanup();
    }
  } cleanup{*runner, lastErr};
  runner->FromQuickstart = true;
  const log::Logger logger = log::From(ctx);

  // 17.
  std::string moveHint;
  if (outDir != workingDir) {
    // For /w and /w/acme this gives acme, and the hint reads `cd acme`. When both directories are
    // the same the hint stays empty and PrintMoveHint prints nothing.
    const std::string rel = stdfs::path(outDir).lexically_relative(workingDir).string();
    if (!rel.empty()) moveHint = support::Sprintf("`cd %s` before moving forward with your SDK", rel);
  }

  // 18.
  if (initGit) {
    auto repo = git::InitLocalRepository(outDir);
    if (repo) {
      logger.Infof("Initialized new git repository at %s", outDir);
    } else if (repo.error().Message() != "repository already exists") {
      lastErr = repo.error();
      logger.Warnf("Encountered issue initializing git repository: %s", repo.error().Message());
    }
  }

  // 19.
  if (!q.SkipInteractive) offerSkillInstall(ctx, outDir);

  // 20.
  lastErr = qi::RunByMode(ctx, *runner, output);

  // 21.
  if (lastErr) {
    // Kept so that the messages below report the original failure, even when the retry fails for
    // another reason.
    const support::Error first = lastErr;
    // The match is on message text, so rewording that error elsewhere would turn off the offer of
    // a sample document.
    if (first.Message().find("document invalid") != std::string::npos) {
      if (q.SkipInteractive) {
        return written.Note(support::Errorf(
            "failed to run generation workflow: %w\nThe document has validation issues; to start from the sample document "
            "instead, run quickstart again without --schema.",
            first));
      }
      auto [retried, err] = retryWithSampleSpec(ctx, workflow, targetName, outDir, flags.SkipCompile, output);
      // An error from the retry or its form is answered with the first failure. A declined retry
      // falls through to the same message below, and a successful one returns early, without the
      // filter report, the studio offer or the browser.
      if (err) return written.Note(support::Errorf("failed to run generation workflow: %w", first));
      if (retried) {
        if (!moveHint.empty()) qi::PrintMoveHint(moveHint);
        return {};
      }
    }
    return written.Note(support::Errorf("failed to run generation workflow: %w", first));
  }

  // 22.
  handleMVSChanges(ctx, runner->workflow, outDir);
  qi::PrintMoveHint(moveHint);
  (void)core::events::FlushActiveEvent(ctx, {});
  if (shouldLaunchStudio(ctx, *runner, &q)) {
    lastErr = GetStudioLauncher().LaunchStudio(ctx, *runner);
  } else if (runner->SDKOverviewURLs.size() == 1 && !q.SkipInteractive) {
    // A page is opened only when there is exactly one URL and it belongs to this target, and not
    // when the studio was launched or prompts are skipped.
    if (auto url = runner->SDKOverviewURLs.find(targetName); url != runner->SDKOverviewURLs.end()) {
      (void)utils::OpenInBrowser(url->second);
    }
  }
  return lastErr;
}

support::Error quickstartInit(support::cli::Command& root, const RegistrationContext& rc) {
  // auto makes a copy, so the handlers are set on this command and the shared declaration stays as
  // it is.
  auto quickstart = rc.Declarations.Quickstart;
  quickstart.Run = [](const model::Context& ctx, const QuickstartFlags& flags) { return quickstartNonInteractive(ctx, flags); };
  quickstart.RunInteractive = [](const model::Context& ctx, const QuickstartFlags& flags) { return quickstartInteractive(ctx, flags); };
  return AddCommand(root, quickstart);
}

}  // namespace cli::cmd
