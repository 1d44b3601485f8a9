/*
 * Writes the GitHub Actions files for a project, prints the setup steps that remain, and creates
 * the local override of the workflow file. `configureGithub` opens the project, may offer the
 * GitHub app, writes one generation file per target or a single shared one, saves the workflow and
 * only then builds its instructions from what was written and what the service confirmed. Two
 * directories run through the code: GitHub files go under the working directory, while `.vantorel`
 * may lie in a directory below it. `writePublishingFile` extends a generation file and therefore
 * needs `writeGenerationFile` to have run before. The last function connects the handlers to the
 * command declarations.
 */
#include "cli/cmd/configure_github.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cli/cmd/configure.h"
#include "cli/cmd/configure_shared.h"
#include "cli/internal/charm/charm.h"
#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/charm/theme.h"
#include "cli/internal/prompts/github_prompts.h"
#include "cli/internal/prompts/github_workflows.h"
#include "cli/internal/run/dependents.h"
#include "cli/internal/run/github.h"
#include "cli/internal/utils/utils.h"
#include "core/auth/session.h"
#include "core/events/enrichment.h"
#include "core/events/keys.h"
#include "support/fs/fs.h"

namespace cli::cmd {
namespace {

namespace commands = model::commands;
namespace styles = charm::styles;
namespace wf = ::config::workflow;
namespace sfs = support::fs;
namespace stdfs = std::filesystem;

// An empty `actionWorkingDir` means that the project is the working directory itself. With "/repo"
// and "sdk" the result is "/repo/sdk".
std::string ProjectDir(const std::string& workingDir, const std::string& actionWorkingDir) {
  return actionWorkingDir.empty() ? workingDir : sfs::Join(workingDir, actionWorkingDir);
}

// Determined at the first call and kept for the rest of the process, so a later change of the
// terminal is not noticed.
const styles::Screen& Screen() {
  static const styles::Screen s = styles::CurrentScreen();
  return s;
}

}  // namespace

// Returned once the explanatory box has been printed, so its own text can stay short.
const support::Error ErrWorkflowNotFound = support::New("workflow.yaml file not found");

const ConfigureLinks& configureLinks() {
  static const ConfigureLinks links;
  return links;
}

// Turns the directory flag into a path relative to `workingDir`, or "" when both are the same. The
// flag may name the project directory, its `.vantorel` directory or the workflow file: from
// "/repo", the flag "sdk/.vantorel/workflow.yaml" becomes "/repo/sdk/.vantorel/workflow.yaml",
// loses its last two parts and gives "sdk". `absolute` resolves against the process's directory,
// so `workingDir` has to be that directory for the result to fit.
std::string getActionWorkingDirectoryFromFlag(const std::string& workingDir, const std::string& flag) {
  if (flag.empty()) return "";
  std::error_code ec;
  stdfs::path p = stdfs::absolute(flag, ec);
  if (ec) return "";
  p = sfs::Clean(p.string());
  // The file name has to go before the directory name, since `.vantorel` becomes the last part
  // only after that.
  if (p.filename() == "workflow.yaml") p = p.parent_path();
  if (p.filename() == ".vantorel") p = p.parent_path();
  // Purely textual: the disk is not read and symbolic links are not resolved. Both sides go
  // through `Clean` so that they are compared in the same form. A directory beside the working
  // directory gives a path that starts with "..".
  stdfs::path rel = p.lexically_relative(sfs::Clean(workingDir));
  const std::string out = rel.string();
  // `rel` is empty when no relative path exists, and "." when the flag names the working
  // directory.
  if (rel.empty() || out == "." || out == "./") return "";
  return out;
}

// Prints the help box and hands back the error to return, so a caller needs just one statement.
// `command` completes the suggested command line; it is escaped because asterisks in this text
// mark bold parts.
support::Error renderAndPrintWorkflowNotFound(const std::string& command, const log::Logger& logger) {
  const std::string box = styles::RenderErrorMessage(
      "we couldn't find your Vantorel workflow file (*.vantorel/workflow.yaml*)", 0.0,
      std::string("Please do one of the following:"), std::string("• Navigate to the root of your SDK repo"),
      std::string("• If *.vantorel/workflow.yaml* is not in the root of your SDK repo:"),
      "\t◦ run *vantorel configure " + styles::EscapeMarkdown(command) + " -d /path/to/workflow*");
  logger.Print(box + "\n");
  return ErrWorkflowNotFound;
}

support::Result<wf::Loaded> loadProjectWorkflow(const std::string& dir, const std::string& command, const log::Logger& logger) {
  auto loaded = wf::LoadShared(dir);
  if (loaded) return loaded;
  // Only a file that is not there gets the help box. A file that exists but fails to load keeps
  // its own error, since advice about changing directory would mislead.
  if (support::Is(loaded.error(), sfs::ErrNotExist)) return std::unexpected(renderAndPrintWorkflowNotFound(command, logger));
  return std::unexpected(loaded.error());
}

// A missing session, a failed request and any status other than 200 all count as no access. The
// answer only decides which offers and steps are shown, so a network problem does not stop the
// command.
bool checkGithubAppAccess(const support::Context& ctx, const std::string& owner, const std::string& repo) {
  auto sdk = core::auth::GetSDKFromContext(ctx);
  if (!sdk || !*sdk) return false;
  auto res = (*sdk)->Github->CheckAccess(ctx, {.Org = owner, .Repo = repo});
  return res && res->StatusCode == 200;
}

// Has the same rule as `checkGithubAppAccess`: false for every kind of failure. The caller then
// keeps the manual API key steps in its instructions.
bool configureGithubRepo(const support::Context& ctx, const std::string& owner, const std::string& repo) {
  auto sdk = core::auth::GetSDKFromContext(ctx);
  if (!sdk || !*sdk) return false;
  auto res = (*sdk)->Github->ConfigureTarget(ctx, {.Org = owner, .RepoName = repo});
  return res && res->StatusCode == 200;
}

namespace {

// The view refers to the caller's string, which outlives this call. Without a target the path is
// that of the single shared file.
std::string GenerationPath(const std::string& workingDir, const std::optional<std::string>& target) {
  return prompts::GenerationWorkflowPath(workingDir, target ? std::optional<std::string_view>(*target) : std::nullopt);
}

support::Error EnsureWorkflowsDir(const std::string& workingDir) {
  const std::string dir = sfs::Join(workingDir, ".github/workflows");
  if (sfs::OS().Exists(dir)) return {};
  return sfs::OS().MkdirAll(dir, 0755);
}

}  // namespace

// Creates or updates one generation file and returns its path and content, from which the caller
// collects the secrets and the mode. Without `targetName` it is the one file for the whole
// workflow.
support::Result<GenerationFile> writeGenerationFile(const wf::Workflow& workflow, const std::string& workingDir,
                                                    const std::string& actionWorkingDir,
                                                    const std::optional<std::string>& targetName) {
  GenerationFile out;
  out.Path = GenerationPath(workingDir, targetName);
  if (support::Error err = EnsureWorkflowsDir(workingDir)) return std::unexpected(err);
  ::config::GenerateWorkflow existing;
  std::optional<::config::GenerateWorkflow> read;
  // A `support::Error` tests true when it holds a failure, so `!` means that the file was read.
  // Its content is then handed to `ConfigureGithub` as the starting point; otherwise `read` stays
  // empty.
  if (!prompts::ReadGenerationFile(existing, out.Path)) read = std::move(existing);
  out.Workflow = prompts::ConfigureGithub(read, workflow, actionWorkingDir, targetName.value_or(""));
  if (support::Error err = prompts::WriteGenerationFile(out.Workflow, out.Path)) {
    return std::unexpected(support::Errorf("failed to write github workflow file: %w", err));
  }
  return out;
}

// Adds publishing for one target to a generation file that is already there, and returns the paths
// of the publishing files with it.
support::Result<PublishingFile> writePublishingFile(const wf::Workflow& workflow, const std::string& targetName,
                                                    const std::string& workingDir, const std::string& actionWorkingDir,
                                                    const wf::Target& target) {
  PublishingFile out;
  std::optional<std::string> perTarget;
  // Has to follow the naming in `configureGithub`: with one target the shared file is used, with
  // two or more each has its own. If the two rules differed, this function would look for a file
  // that was never written.
  if (workflow.Targets.size() > 1) perTarget = targetName;
  out.Path = GenerationPath(workingDir, perTarget);
  if (support::Error err = EnsureWorkflowsDir(workingDir)) return std::unexpected(support::Errorf("%s: %w", out.Path, err));
  if (prompts::ReadGenerationFile(out.Workflow, out.Path)) {
    return std::unexpected(support::Errorf(
        "you cannot run configure publishing when a github workflow file %s does not exist, try vantorel configure github", out.Path));
  }
  auto paths = prompts::WritePublishing(workflow, out.Workflow, targetName, workingDir, actionWorkingDir, target.Target,
                                        target.Output, target.Publishing);
  if (!paths) return std::unexpected(support::Errorf("failed to write publishing configs: %w", paths.error()));
  out.PublishPaths = std::move(*paths);
  // Comes after `WritePublishing`, which works on `out.Workflow`; a failure there returns before
  // this write.
  if (support::Error err = prompts::WriteGenerationFile(out.Workflow, out.Path)) {
    return std::unexpected(support::Errorf("failed to write github workflow file: %w", err));
  }
  return out;
}

// Empty when no repository is found; `configureGithub` then names GitHub's menus instead of giving
// page addresses.
std::string githubRemoteAddress(const std::string& dir) {
  auto repo = prompts::FindGithubRepository(dir);
  return repo ? prompts::ParseGithubRemoteURL(*repo) : "";
}

void printInfoLine(const log::Logger& logger, const std::string& text) {
  logger.Print(styles::InfoStyle.Render(text) + "\n");
}

void printFileLines(const log::Logger& logger, const std::vector<std::string>& files) {
  for (const std::string& f : files) printInfoLine(logger, "• " + f);
}

// Changes only the bytes a to z, whatever the locale, so multi-byte UTF-8 characters pass through
// intact. "typescript" becomes "TYPESCRIPT".
std::string upperText(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string boldSecretName(const std::string& name) { return styles::MakeBold(upperText(name)); }

// The order matters: the flag is resolved against the working directory, and the workflow is
// loaded from the directory that results. `WorkflowDir` stays relative, for use inside the GitHub
// files, while `ProjectDir` is the place on disk. When the workflow file is not found the box is
// already printed, so a caller just returns the error.
support::Result<ConfigureProject> openProject(const std::string& flag, const std::string& command, const log::Logger& logger) {
  ConfigureProject p;
  auto workingDir = workingDirectory();
  if (!workingDir) return std::unexpected(workingDir.error());
  p.WorkingDir = std::move(*workingDir);
  p.WorkflowDir = getActionWorkingDirectoryFromFlag(p.WorkingDir, flag);
  p.ProjectDir = ProjectDir(p.WorkingDir, p.WorkflowDir);
  auto loaded = loadProjectWorkflow(p.ProjectDir, command, logger);
  if (!loaded) return std::unexpected(loaded.error());
  p.Loaded = std::move(*loaded);
  return p;
}

// Offers the targets whose language is in `kinds` and returns the chosen names. An empty list is
// not an error: either none was eligible or none was picked, and the user has been told in both
// cases, so the caller can simply stop.
support::Result<std::vector<std::string>> chooseTargets(const log::Logger& logger, const wf::Workflow& workflow,
                                                        const std::vector<std::string>& kinds, const std::string& noneMessage,
                                                        TargetSelector select, bool interactive) {
  std::vector<support::term::Option> options;
  for (const auto& [name, target] : workflow.Targets) {
    if (std::find(kinds.begin(), kinds.end(), target.Target) == kinds.end()) continue;
    // The label is for reading and the second value is what gets returned: a typescript target
    // "sdk" is shown as "sdk [TYPESCRIPT]" and chosen as "sdk".
    options.push_back({support::Sprintf("%s [%s]", name, upperText(target.Target)), name});
  }
  if (options.empty()) {
    printInfoLine(logger, noneMessage);
    return std::vector<std::string>{};
  }
  std::vector<std::string> chosen;
  // A single candidate leaves nothing to ask, and without interaction nobody could answer, so
  // every eligible target is taken.
  if (options.size() == 1 || !interactive) {
    for (const auto& o : options) chosen.push_back(o.Value);
  } else {
    auto picked = select(options, true);
    if (!picked) return std::unexpected(picked.error());
    chosen = std::move(*picked);
    if (chosen.empty()) printInfoLine(logger, "No targets selected. Exiting.");
  }
  return chosen;
}

// The app question comes before any file is written, because a user who accepts it leaves here and
// runs the command again later. `interactive` controls only that question; the files and the
// instructions are made the same way in both modes.
support::Error configureGithub(const support::Context& ctx, const commands::ConfigureGithubFlags& flags, bool interactive) {
  const log::Logger logger = log::From(ctx);
  const std::string orgSlug = core::auth::GetOrgSlugFromContext(ctx);
  const std::string workspaceSlug = core::auth::GetWorkspaceSlugFromContext(ctx);
  auto project = openProject(flags.WorkflowDirectory, "github", logger);
  if (!project) return project.error();
  const std::string& workingDir = project->WorkingDir;
  const std::string& actionWorkingDir = project->WorkflowDir;
  const std::string& projectDir = project->ProjectDir;
  const wf::Loaded* loaded = &project->Loaded;
  const wf::Workflow& workflow = loaded->Workflow;

  const support::Context eventCtx = support::WithValue(ctx, core::events::TargetFolderContextKey, workingDir);
  core::events::CliEvent event;
  // The event serves only to read the git details of the working directory. Owner and repository
  // stay empty when no remote is known, which skips the app check and adds the remote step below.
  core::events::EnrichEventWithGitMetadata(eventCtx, event);
  const std::string owner = event.GitRemoteDefaultOwner.value_or("");
  const std::string repoName = event.GitRemoteDefaultRepo.value_or("");

  bool appInstalled = false;
  if (!owner.empty() && !repoName.empty()) {
    appInstalled = checkGithubAppAccess(ctx, owner, repoName);
    if (!appInstalled && interactive) {
      // The prompt stores its choice as text, hence "true" and "false" as strings; "false" stands
      // until the user picks something else.
      std::string install = "false";
      auto group = charm::NewSelectPrompt(
          "\n\nVantorel has a Github app that can help you set up your SDK repo from vantorel configure.\nWould you like to install it?\n",
          "", {{"Yes", "true"}, {"No", "false"}}, &install);
      auto form = charm::NewForm(std::make_shared<support::term::Form>(std::vector{group}), {});
      if (auto run = form.ExecuteForm(); !run) return run.error();
      if (install == "true") {
        // A browser that does not open is only worth a warning, as the files have not been touched
        // and the command ends normally either way.
        if (support::Error err = utils::OpenInBrowser(run::GetGitHubRunSettings().AppInstallURL)) {
          logger.Warnf("could not open the browser: %s", err.Message());
        }
        printInfoLine(logger, "Install the Github App then continue with `vantorel configure github`!\n");
        return {};
      }
    }
  }

  // Shared by all generation files: a secret that several targets need is listed once, and the map
  // keeps the names sorted.
  std::map<std::string, std::string> secrets;
  bool prMode = false;
  std::vector<std::string> written;
  auto collect = [&](const GenerationFile& file) {
    for (const auto& [k, v] : file.Workflow.Jobs.Generate.Secrets) secrets[k] = v;
    if (auto it = file.Workflow.Jobs.Generate.With.find("mode"); it != file.Workflow.Jobs.Generate.With.end()) {
      // `As` gives a null pointer when the value is not a string, so such a mode counts as not
      // "pr". One file in this mode is enough to ask for the pull request permission.
      if (const std::string* s = it->second.As<std::string>(); s && *s == "pr") prMode = true;
    }
    written.push_back(file.Path);
  };
  if (workflow.Targets.size() > 1) {
    for (const auto& [name, target] : workflow.Targets) {
      // The file goes under `workingDir`, not `projectDir`, because GitHub reads workflows only
      // from `.github/workflows` at the root of a repository. The first failure returns before the
      // workflow itself is saved.
      auto file = writeGenerationFile(workflow, workingDir, actionWorkingDir, name);
      if (!file) return file.error();
      collect(*file);
    }
  } else {
    // Also taken when the workflow has no targets: one file is written, without a target name.
    auto file = writeGenerationFile(workflow, workingDir, actionWorkingDir, std::nullopt);
    if (!file) return file.error();
    collect(*file);
  }

  if (support::Error err = wf::Save(projectDir, workflow)) return support::Errorf("failed to save workflow file: %w", err);

  // Without access through the app the request is not made at all, and the manual secret steps
  // stay in the list.
  const bool repoConfigured = appInstalled && configureGithubRepo(ctx, owner, repoName);

  const std::string remote = githubRemoteAddress(workingDir);
  const std::string secretsPage = remote.empty() ? "Settings > Secrets & Variables > Actions" : remote + "/settings/secrets/actions";
  const std::string actionsPage = remote.empty() ? "Actions > Generate" : remote + "/actions";
  const std::string actionsSettings = remote.empty() ? "Settings > Actions > General" : remote + "/settings/actions";

  // Paths may contain characters that the renderer takes for markers, so they are escaped before
  // they join the styled text.
  std::vector<std::string> files = {"Vantorel workflow written to - " + styles::EscapeMarkdown(loaded->Path),
                                    "GitHub action (generate+publish) written to:"};
  for (const std::string& p : written) files.push_back("\t- " + styles::EscapeMarkdown(p));

  const ConfigureLinks& links = configureLinks();
  std::vector<std::string> steps;
  if (!event.GitRelativeCwd) steps.push_back("• Initialize your Git Repository - " + links.GitInitGuide);
  if (owner.empty()) steps.push_back("• Configure your GitHub remote - " + links.GitRemoteGuide);
  if (!repoConfigured) {
    steps.push_back(support::Sprintf("• Setup a Vantorel API Key as a GitHub Secret - %s/org/%s/%s/settings/api-keys",
                                     core::auth::GetServerURL(), orgSlug, workspaceSlug));
  }
  // The introduction is needed only if names follow it. With the repository configured and just
  // `github_access_token` and `vantorel_api_key` present, the size is 2 and both are skipped
  // below, so no line appears; a third secret such as `npm_token` makes it 3 and brings the line
  // back.
  if (secrets.size() > 2 || !repoConfigured) {
    steps.push_back(support::Sprintf("• On GitHub navigate to %s and set up the following repository secrets:", secretsPage));
  }
  for (const auto& [name, value] : secrets) {
    // `github_access_token` is never asked for. The API key is left out once the service has
    // configured the repository, in step with the API key instruction above.
    if (name == "github_access_token" || (repoConfigured && name == "vantorel_api_key")) continue;
    steps.push_back(support::Sprintf("\t◦ Provide a secret with name %s", boldSecretName(name)));
  }
  // GitHub lets Actions open pull requests only if the repository settings allow it, so this mode
  // needs one more step from the user.
  if (prMode) {
    steps.push_back(support::Sprintf(
        "• Navigate to %s ensure `Workflow permissions: can create pull requests` is enabled.", actionsSettings));
  }
  steps.push_back(support::Sprintf("• Push your repository to github! Navigate to %s to view your generations.", actionsPage));

  printInfoLine(logger, "Files successfully generated!\n");
  printFileLines(logger, files);
  printInfoLine(logger, "\n");
  logger.Print(styles::RenderInstructionalMessage(Screen(), "For your github workflow setup to be complete perform the following steps.",
                                                  steps) +
               "\n");
  printInfoLine(logger, "\n\nFor more information see - " + links.GithubSetupDocs);
  return {};
}

// Creates the override file next to an existing `workflow.yaml` and never replaces one that is
// there, since it may hold the user's own edits. Finding it already present is reported and counts
// as success.
support::Error configureLocalWorkflow(const support::Context& ctx, const commands::ConfigureLocalWorkflowFlags& flags) {
  const log::Logger logger = log::From(ctx);
  auto workingDir = workingDirectory();
  if (!workingDir) return workingDir.error();
  const std::string projectDir = ProjectDir(*workingDir, getActionWorkingDirectoryFromFlag(*workingDir, flags.WorkflowDirectory));
  const std::string local = sfs::Join(projectDir, ".vantorel/workflow.local.yaml");
  if (!sfs::OS().Exists(sfs::Join(projectDir, ".vantorel/workflow.yaml"))) {
    return renderAndPrintWorkflowNotFound("local-workflow", logger);
  }
  // `Lstat` looks at the entry itself and does not follow links, so even a symbolic link with no
  // destination counts as existing and is not written through.
  if (!sfs::OS().Lstat(local)) {
    if (support::Error err = run::CreateWorkflowLocalFile(projectDir)) {
      return support::Errorf("failed to create workflow.local.yaml: %w", err);
    }
    printSuccessBox(logger, support::Sprintf("Successfully created workflow.local.yaml 🎉\n\nLocation: %s\n\nYou can now uncomment and "
                                             "modify any field in this file to override values from workflow.yaml for local development.",
                                             local));
    return {};
  }
  printInfoLine(logger, "workflow.local.yaml already exists at " + styles::EscapeMarkdown(local));
  printInfoLine(logger, "Remove the existing file if you want to regenerate it.");
  return {};
}

// Both variants of a command lead to the same function; the last argument tells it whether it may
// ask questions. A change in behaviour therefore belongs in that function, not in these lambdas.
void setConfigureGithubHandlers(commands::Declarations& d) {
  d.ConfigureGithub.Run = [](const support::Context& ctx, const commands::ConfigureGithubFlags& f) {
    return configureGithub(ctx, f, false);
  };
  d.ConfigureGithub.RunInteractive = [](const support::Context& ctx, const commands::ConfigureGithubFlags& f) {
    return configureGithub(ctx, f, true);
  };
  d.ConfigurePublishing.Run = [](const support::Context& ctx, const commands::ConfigurePublishingFlags& f) {
    return configurePublishing(ctx, f, false);
  };
  d.ConfigurePublishing.RunInteractive = [](const support::Context& ctx, const commands::ConfigurePublishingFlags& f) {
    return configurePublishing(ctx, f, true);
  };
  d.ConfigureTests.Run = [](const support::Context& ctx, const commands::ConfigureTestsFlags& f) {
    return configureTesting(ctx, f, false);
  };
  d.ConfigureTests.RunInteractive = [](const support::Context& ctx, const commands::ConfigureTestsFlags& f) {
    return configureTesting(ctx, f, true);
  };
  // Has no interactive variant, because `configureLocalWorkflow` asks nothing.
  d.ConfigureLocalWorkflow.Run = [](const support::Context& ctx, const commands::ConfigureLocalWorkflowFlags& f) {
    return configureLocalWorkflow(ctx, f);
  };
}

}  // namespace cli::cmd
