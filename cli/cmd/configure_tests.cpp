// `configure tests`: SDK test generation switched on for chosen targets, their tests cleared
// for a fresh bootstrap, GitHub test workflows in pull-request mode, and one run of the
// workflow that generates the tests.
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "cli/cmd/configure_shared.h"
#include "cli/internal/charm/charm.h"
#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/charm/theme.h"
#include "cli/internal/prompts/github_prompts.h"
#include "cli/internal/prompts/github_workflows.h"
#include "cli/internal/run/github.h"
#include "cli/internal/run/workflow.h"
#include "cli/internal/testcmd/testcmd.h"
#include "config/io.h"
#include "support/fs/fs.h"

namespace cli::cmd {
namespace {

namespace commands = model::commands;
namespace styles = charm::styles;
namespace wf = ::config::workflow;
namespace sfs = support::fs;

// Chooses targets of the kinds listed here, switches on test generation in each one's gen.yaml and
// in workflow.yaml, adds GitHub test files where they apply, and then runs the workflow for "all"
// targets. configureTesting holds the whole flow, while the helpers before it answer two
// questions: whether the generation workflow opens pull requests, and whether the GitHub app
// reaches the repository. Settings are saved before the runner is created. A later failure returns
// its error without undoing files already saved.
const std::vector<std::string>& TestableKinds() {
  static const std::vector<std::string> kinds = {"cli", "go", "java", "python", "typescript"};
  return kinds;
}

// Keeps empty parts, so "a//b" gives "a", "" and "b", and an empty text gives one empty part. The
// result therefore has at least one element.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// True when the app can reach the repository of the GitHub remote around `dir`.
bool AppInstalledFor(const support::Context& ctx, const std::string& dir) {
  const std::string remote = githubRemoteAddress(dir);
  if (remote.empty()) return false;
  std::vector<std::string> parts = Split(remote, '/');
  // The last two parts are taken as owner and repository, and something must precede them:
  // "host/acme/pets" has three parts and passes, "acme/pets" has two and counts as not installed.
  if (parts.size() <= 2) return false;
  return checkGithubAppAccess(ctx, parts[parts.size() - 2], parts[parts.size() - 1]);
}

bool IsPullRequestMode(const ::config::GenerateWorkflow& generation) {
  auto it = generation.Jobs.Generate.With.find("mode");
  if (it == generation.Jobs.Generate.With.end()) return false;
  // A `mode` that is missing or not a string counts as some other mode, not as an error.
  const std::string* s = it->second.As<std::string>();
  return s && *s == "pr";
}

}  // namespace

// Edits the loaded workflow in memory, saves it, and generates the tests from the saved project.
// `interactive` decides whether questions may be asked, both here and during the run.
support::Error configureTesting(const support::Context& ctx, const commands::ConfigureTestsFlags& flags, bool interactive) {
  const log::Logger logger = log::From(ctx);
  auto project = openProject(flags.WorkflowDirectory, "testing", logger);
  if (!project) return project.error();
  const std::string& workingDir = project->WorkingDir;
  const std::string& workflowDir = project->WorkflowDir;
  const std::string& projectDir = project->ProjectDir;
  const wf::Loaded* loaded = &project->Loaded;
  // A reference into `project`, not a copy: the changes made to targets below are what wf::Save
  // writes later.
  wf::Workflow& workflow = project->Loaded.Workflow;

  auto picked = chooseTargets(logger, workflow, TestableKinds(), "No existing SDK targets support sdk testing.",
                              prompts::SelectTestingTargets, interactive);
  if (!picked) return picked.error();
  const std::vector<std::string>& chosen = *picked;
  // An empty choice ends the command successfully with nothing changed.
  if (chosen.empty()) return {};

  const std::string rebuild = flags.Rebuild.value_or("*");
  for (const std::string& name : chosen) {
    wf::Target& target = workflow.Targets.at(name);
    // Replaces the target's whole testing block, so an earlier mock server setting does not carry
    // over.
    target.Testing = wf::Testing{.Enabled = true, .MockServer = std::nullopt};
    // A target without an output has its gen.yaml looked up from the project directory itself.
    const std::string targetDir = sfs::Join(projectDir, target.Output.value_or(""));
    auto cfg = ::config::Load(targetDir, {::config::WithDontWrite()});
    if (!cfg) return support::Errorf("failed to load config file for target %s: %w", name, cfg.error());
    cfg->Config.Generation.Tests.GenerateTests = true;
    cfg->Config.Generation.Tests.GenerateNewTests = true;
    if (support::Error err = ::config::SaveConfig(targetDir, cfg->Config)) {
      return support::Errorf("failed to save config file for target %s: %w", name, err);
    }
    // Only a target generated before has tests to clear.
    if (cfg->LockFile && sfs::OS().Exists(sfs::Join(sfs::Dir(cfg->ConfigPath), "gen.lock"))) {
      // Clearing old tests is best effort: a failure goes to the debug log and the remaining
      // targets are still configured.
      if (support::Error err = testcmd::RebuildTests(ctx, name, rebuild, *cfg)) {
        logger.Debug(support::Sprintf("could not clear the tests of target %s: %s", name, err.Message()));
      }
    }
  }

  // Saved once, after the loop, so an error on one target returns with workflow.yaml untouched,
  // although the gen.yaml of targets before it may already be saved.
  if (support::Error err = wf::Save(projectDir, workflow)) return support::Errorf("failed to save workflow file: %w", err);

  std::optional<std::string> perTarget;
  // Counts the targets of the workflow, not the chosen ones. With go and java defined and only
  // java chosen, the path is still the one for java. When several are chosen, the first one's file
  // decides the mode for all of them.
  if (workflow.Targets.size() >= 2) perTarget = chosen.front();
  const std::string generationPath =
      prompts::GenerationWorkflowPath(workingDir, perTarget ? std::optional<std::string_view>(*perTarget) : std::nullopt);

  bool appInstalled = false;
  // Stays true when nobody can be asked, so a run without a terminal recommends the app and not a
  // PAT.
  bool chooseInstall = true;
  std::vector<std::string> testFiles;
  ::config::GenerateWorkflow generation;
  // The order matters: the file has to be read into `generation` before its mode is examined. A
  // file that cannot be read just means no pull-request mode, and the GitHub part is skipped.
  const bool prMode = !prompts::ReadGenerationFile(generation, generationPath) && IsPullRequestMode(generation);
  if (prMode) {
    appInstalled = AppInstalledFor(ctx, workingDir);
    if (!appInstalled && interactive) {
      // Preselects the app. The form writes the choice through this pointer, so the variable must
      // outlive ExecuteForm.
      std::string answer = "true";
      auto group = charm::NewSelectPrompt("To run automated PR checks install the Vantorel Github app or setup your own Github Actions PAT.",
                                          configureLinks().TestChecksDocs,
                                          {{"Install Vantorel App", "true"}, {"Setup Github PAT", "false"}}, &answer);
      auto form = charm::NewForm(std::make_shared<support::term::Form>(std::vector{group}), {});
      if (auto run = form.ExecuteForm(); !run) return run.error();
      chooseInstall = answer == "true";
    }
    // The flag is true only when the app is absent and the user picked the PAT; with the app
    // installed, or without a terminal, it is false.
    auto written = prompts::WriteTestingFiles(ctx, workflow, workingDir, workflowDir, !appInstalled && !chooseInstall, chosen);
    if (!written) return written.error();
    testFiles = std::move(*written);
  }

  // Collected now but printed only after the run has succeeded.
  std::vector<std::string> list = {"Test definitions written to:",
                                   "\t- " + styles::EscapeMarkdown(sfs::Join(sfs::Dir(loaded->Path), "tests.arazzo.yaml"))};
  if (!testFiles.empty()) {
    list.push_back("GitHub action (test) files written to:");
    for (const std::string& p : testFiles) list.push_back("\t- " + styles::EscapeMarkdown(p));
  }
  std::vector<std::string> steps = {"• Execute `vantorel test` to run your tests locally."};
  // Without GitHub files the only step left is running the tests locally.
  if (!testFiles.empty()) {
    if (!appInstalled && chooseInstall) steps.push_back("• Install - " + run::GetGitHubRunSettings().AppInstallURL + ".");
    if (!appInstalled && !chooseInstall) {
      steps.push_back(support::Sprintf(
          "• Follow documentation to create your Github PAT and store it under repository secrets as %s.",
          styles::MakeBold("PR_CREATION_PAT")));
    }
    steps.push_back("• Push your tests and file updates to github!");
    steps.push_back("• For more information see " + configureLinks().TestSetupDocs);
  }

  // Changes the directory of the whole process and does not change it back, so relative paths used
  // from here on resolve against projectDir.
  if (!workflowDir.empty()) {
    std::error_code ec;
    std::filesystem::current_path(projectDir, ec);
    if (ec) {
      return support::Errorf("failed to change directory for run %s: %w", projectDir, support::New(ec.message()));
    }
  }
  // Prompts of the run only where someone can answer them.
  auto runner = run::NewWorkflow(ctx, {run::WithTarget("all"), run::WithBoostrapTests(), run::WithAllowPrompts(interactive)});
  if (!runner) return support::Errorf("failed to parse workflow: %w", runner.error());
  if (support::Error err = (*runner)->RunWithVisualization(ctx)) return support::Errorf("failed to generate tests: %w", err);

  // Reached only when generation succeeded, since each earlier failure has already returned.
  const std::string heading = styles::MakeBold(support::Sprintf("✅ %s ✅", styles::InfoStyle.Render("Tests Successfully Generated")));
  logger.Print(styles::MakeBoxed(heading, styles::Palette.Green.Light, styles::Palette.Green.Dark, 0.5) + "\n");
  logger.Print("\n");
  for (const std::string& entry : list) printInfoLine(logger, entry);
  printInfoLine(logger, "\n");
  logger.Print(styles::RenderInstructionalMessage(styles::CurrentScreen(),
                                                  "For your testing setup to complete perform the following steps.", steps) +
               "\n");
  return {};
}

}  // namespace cli::cmd
