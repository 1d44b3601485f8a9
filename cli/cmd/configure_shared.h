// What the `configure github`, `local-workflow`, `publishing` and `tests` handlers share: the
// project directory named by `--workflow-directory`, the project's workflow file (its own
// content, never merged with `workflow.local.yaml`), the box printed when there is none, the
// platform's view of the GitHub app, the generation workflow files and the printed lines.
//
//   auto loaded = loadProjectWorkflow(dir, "github", logger);   // box + ErrWorkflowNotFound
//   auto gen = writeGenerationFile(loaded->Workflow, wd, awd, std::nullopt);
//
// The handlers take `interactive`: without a terminal no question is asked and each question
// takes the answer it starts on.
//
// Thread-safety: on the command's thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/internal/log/log.h"
#include "cli/internal/model/commands/records.h"
#include "config/github_workflows.h"
#include "config/workflow/load.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/term/form.h"

namespace cli::cmd {

// Web pages named in the printed steps.
struct ConfigureLinks {
  std::string GitInitGuide = "https://docs.github.com/en/migrations/importing-source-code/using-the-command-line-to-import-source-code/adding-locally-hosted-code-to-github#initializing-a-git-repository";
  std::string GitRemoteGuide = "https://docs.github.com/en/get-started/getting-started-with-git/managing-remote-repositories";
  std::string GithubSetupDocs = "https://www.vantorel.dev/docs/manage/github-setup";
  std::string TestChecksDocs = "https://www.vantorel.dev/docs/testing/github-actions";
  std::string TestSetupDocs = "https://www.vantorel.dev/docs/testing/bootstrapping-test-generation";
  std::string NPMWeb = "https://www.npmjs.com";
  std::string PyPIWeb = "https://pypi.org";
};
const ConfigureLinks& configureLinks();

// "workflow.yaml file not found".
extern const support::Error ErrWorkflowNotFound;

std::string getActionWorkingDirectoryFromFlag(const std::string& workingDir, const std::string& flag);
support::Error renderAndPrintWorkflowNotFound(const std::string& command, const log::Logger& logger);

// The workflow file found from `dir`, its own content. None: the not-found box and
// `ErrWorkflowNotFound`; a file that does not read: its error (the file stays as it is).
support::Result<::config::workflow::Loaded> loadProjectWorkflow(const std::string& dir, const std::string& command,
                                                                const log::Logger& logger);

// The platform's answers; any failure is false.
bool checkGithubAppAccess(const support::Context& ctx, const std::string& owner, const std::string& repo);
bool configureGithubRepo(const support::Context& ctx, const std::string& owner, const std::string& repo);

struct GenerationFile {
  ::config::GenerateWorkflow Workflow;
  std::string Path;
};
support::Result<GenerationFile> writeGenerationFile(const ::config::workflow::Workflow& workflow, const std::string& workingDir,
                                                    const std::string& actionWorkingDir,
                                                    const std::optional<std::string>& targetName);

struct PublishingFile {
  ::config::GenerateWorkflow Workflow;
  std::string Path;
  std::vector<std::string> PublishPaths;
};
support::Result<PublishingFile> writePublishingFile(const ::config::workflow::Workflow& workflow, const std::string& targetName,
                                                    const std::string& workingDir, const std::string& actionWorkingDir,
                                                    const ::config::workflow::Target& target);

// The GitHub web address of the repository around `dir`, or "".
std::string githubRemoteAddress(const std::string& dir);
// `text` in the info style, then a newline.
void printInfoLine(const log::Logger& logger, const std::string& text);
// "• " and the text in the info style, one line per entry.
void printFileLines(const log::Logger& logger, const std::vector<std::string>& files);
// ASCII letters upper-cased.
std::string upperText(std::string text);
// The bold upper-case secret name.
std::string boldSecretName(const std::string& name);
// The directories of a run and the project's workflow (`loadProjectWorkflow`).
struct ConfigureProject {
  std::string WorkingDir;   // the current directory, taken as the repository root
  std::string WorkflowDir;  // from `--workflow-directory`, relative to it ("" for itself)
  std::string ProjectDir;   // the two joined
  ::config::workflow::Loaded Loaded;
};
support::Result<ConfigureProject> openProject(const std::string& workflowDirectoryFlag, const std::string& command,
                                              const log::Logger& logger);

// The targets to set up among those whose kind is in `kinds`: none (after `noneMessage`), the
// only one, every one without a terminal, else those picked by `select` (all preselected); an
// empty pick prints "No targets selected. Exiting.". Options read "<name> [<KIND>]".
using TargetSelector = support::Result<std::vector<std::string>> (*)(const std::vector<support::term::Option>&, bool);
support::Result<std::vector<std::string>> chooseTargets(const log::Logger& logger, const ::config::workflow::Workflow& workflow,
                                                        const std::vector<std::string>& kinds, const std::string& noneMessage,
                                                        TargetSelector select, bool interactive);

support::Error configureGithub(const support::Context& ctx, const model::commands::ConfigureGithubFlags& flags, bool interactive);
support::Error configureLocalWorkflow(const support::Context& ctx, const model::commands::ConfigureLocalWorkflowFlags& flags);
support::Error configurePublishing(const support::Context& ctx, const model::commands::ConfigurePublishingFlags& flags,
                                   bool interactive);
support::Error configureTesting(const support::Context& ctx, const model::commands::ConfigureTestsFlags& flags, bool interactive);

// One target's trusted-publishing details.
struct TrustedPublishingConfig {
  ::config::workflow::Target target;
  std::string workflowDir;
  std::string actionPath;
  std::string publishFileName;
  std::string packageName;
  std::string remoteURL;
};
using NPMTrustedPublishingConfig = TrustedPublishingConfig;
using PyPITrustedPublishingConfig = TrustedPublishingConfig;
std::vector<std::string> getNPMTrustedPublishingInstructions(const support::Context& ctx,
                                                             const std::map<std::string, NPMTrustedPublishingConfig>& records);
std::vector<std::string> getPyPITrustedPublishingInstructions(const support::Context& ctx,
                                                              const std::map<std::string, PyPITrustedPublishingConfig>& records);

}  // namespace cli::cmd
