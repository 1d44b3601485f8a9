// `configure publishing`: secret references in the targets' `publish` sections, publishing in
// their GitHub workflows, and the steps left to the user (trusted publishing included).
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cli/cmd/configure_shared.h"
#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/prompts/github_prompts.h"
#include "cli/internal/run/github.h"
#include "config/io.h"
#include "support/fs/fs.h"

namespace cli::cmd {
namespace {

namespace commands = model::commands;
namespace styles = charm::styles;
namespace wf = ::config::workflow;
namespace sfs = support::fs;

// Sets up package publishing for the chosen SDK targets and tells the user what is left to do by
// hand. `configurePublishing` drives it: it opens the project, lets targets be chosen from the
// kinds listed here, adds secret references to them, writes their GitHub workflow files and saves
// the workflow last. From the results it builds one record per target that needs registry set-up.
// The npm and PyPI functions turn those records into text through one shared builder, each
// supplying its own wording.
const std::vector<std::string>& PublishableKinds() {
  static const std::vector<std::string> kinds = {"cli",    "csharp", "go",   "java",      "mcp-typescript",
                                                 "php",    "python", "ruby", "terraform", "typescript"};
  return kinds;
}

// The defaults are placeholders shown to the user when the remote gives no usable owner and
// repository.
struct OwnerRepo {
  std::string Owner = "<user>";
  std::string Repo = "<repository>";
};

// Exactly "<web>/<owner>/<repo>" with an optional trailing "/".
OwnerRepo ParseRemote(const std::string& remote) {
  OwnerRepo out;
  const std::string prefix = run::GetGitHubRunSettings().WebURL + "/";
  // The prefix includes the slash, so a remote on another host leaves the placeholders in place.
  if (!remote.starts_with(prefix)) return out;
  std::string rest = remote.substr(prefix.size());
  if (rest.ends_with("/")) rest.pop_back();
  const std::size_t slash = rest.find('/');
  // Rejects a missing slash, an empty owner and an empty repository. For "acme/sdk" the slash is
  // at 4 and the size is 8, so 5 < 8 passes; "acme/" has size 5 and is refused.
  if (slash == std::string::npos || slash == 0 || slash + 1 >= rest.size()) return out;
  // A second slash means a deeper page, such as "acme/sdk/tree", not a repository.
  if (rest.find('/', slash + 1) != std::string::npos) return out;
  out.Owner = rest.substr(0, slash);
  out.Repo = rest.substr(slash + 1);
  return out;
}

// Reads `packageName` from the section of the generation config that carries the target's kind. A
// config that does not load, a missing section or key, and a value that is not a string all give
// the placeholder, so the instructions can still be printed.
std::string PackageName(const std::string& dir, const std::string& kind) {
  // The load is told not to write, because only a name is wanted here.
  auto cfg = ::config::Load(dir, {::config::WithDontWrite()});
  if (!cfg) return "<packageName>";
  auto lang = cfg->Config.Languages.find(kind);
  if (lang == cfg->Config.Languages.end()) return "<packageName>";
  auto value = lang->second.Cfg.find("packageName");
  if (value == lang->second.Cfg.end()) return "<packageName>";
  const std::string* s = value->second.As<std::string>();
  return s ? *s : "<packageName>";
}

// The wording in which the two registries differ. Several members are format strings, and the
// number of their %s must match the arguments in `TrustedInstructions`. The order of the members
// matters too, since designated initializers have to follow it.
struct Texts {
  std::string oneAccess, manyAccess;                  // first line of a record
  std::string settingsPrefix, settingsPath, settingsSuffix;  // address of the settings page
  bool settingsOwnLine = false;                       // PyPI: the address on a line of its own
  std::string configHead, ownerLine, repoLine, workflowLine;
  std::string oneVerify, oneVerifyPath, oneVerifySuffix, manyVerify;
};

// Produces the lines in two passes: first the registry settings for each record, in order of
// target name, then the publish and verify steps for each actions page. The returned lines are
// already escaped for Markdown where they hold names, so callers add them unchanged.
std::vector<std::string> TrustedInstructions(const std::map<std::string, TrustedPublishingConfig>& records, const Texts& t,
                                             const std::string& host) {
  std::vector<std::string> lines;
  if (records.empty()) return lines;
  // Groups packages by actions page, so that targets sharing one page get a single "navigate" line
  // in the plural.
  std::map<std::string, std::vector<std::string>> byAction;
  for (const auto& [name, r] : records) byAction[r.actionPath].push_back(styles::EscapeMarkdown(r.packageName));
  for (const auto& [name, r] : records) {
    const OwnerRepo who = ParseRemote(r.remoteURL);
    const std::string package = styles::EscapeMarkdown(r.packageName);
    const std::string address = host + t.settingsPath + package + t.settingsSuffix;
    std::string first;
    // With several records the line is tagged with the kind and the target's name, for example
    // "[TYPESCRIPT] Access the 'ts1' package's settings at ". The quoted name is the map key, not
    // the package name, which appears only in the address.
    if (records.size() != 1) {
      first = support::Sprintf(t.manyAccess, upperText(r.target.Target), styles::EscapeMarkdown(name));
    } else if (t.oneAccess.find('%') != std::string::npos) {
      first = support::Sprintf(t.oneAccess, package);
    } else {
      first = t.oneAccess;
    }
    if (t.settingsOwnLine) {
      lines.push_back(first);
      lines.push_back(t.settingsPrefix + address);
    } else {
      lines.push_back(first + address);
    }
    // The whole configuration is one entry with embedded line breaks, so it stays together as a
    // single step.
    lines.push_back(t.configHead + support::Sprintf(t.ownerLine, styles::EscapeMarkdown(who.Owner)) + "\n" +
                    support::Sprintf(t.repoLine, styles::EscapeMarkdown(who.Repo)) + "\n" +
                    support::Sprintf(t.workflowLine, styles::EscapeMarkdown(r.publishFileName)) + "\n" + "\t\t- Environment name: <Leave Blank>");
  }
  for (const auto& [action, packages] : byAction) {
    // This depends on the size of the group, not on the number of records: two targets with
    // different actions pages would each get the singular text. The package name was escaped when
    // the group was built.
    if (packages.size() == 1) {
      lines.push_back(
          support::Sprintf("• Navigate to %s to regenerate and publish a new version of the %s package.", action, packages[0]));
      lines.push_back(t.oneVerify + host + t.oneVerifyPath + packages[0] + t.oneVerifySuffix);
    } else {
      lines.push_back(support::Sprintf("• Navigate to %s to regenerate and publish new versions of your packages.", action));
      lines.push_back(t.manyVerify);
    }
  }
  return lines;
}

}  // namespace

std::vector<std::string> getNPMTrustedPublishingInstructions(const support::Context&,
                                                             const std::map<std::string, NPMTrustedPublishingConfig>& records) {
  // The access line has no %s, so a single record skips formatting, and the address follows on the
  // same line.
  const Texts t{
      .oneAccess = "• Access your newly published package's settings at ",
      .manyAccess = "• [%s] Access the '%s' package's settings at ",
      .settingsPrefix = "",
      .settingsPath = "/package/",
      .settingsSuffix = "/access",
      .settingsOwnLine = false,
      .configHead = "\t◦ Add 'GitHub Actions' as a 'Trusted Publisher' with the following configuration:\n",
      .ownerLine = "\t\t- Organization or user: %s",
      .repoLine = "\t\t- Repository: %s",
      .workflowLine = "\t\t- Workflow filename: %s",
      .oneVerify = "• Your package's latest version should now include a 'Provenance' at ",
      .oneVerifyPath = "/package/",
      .oneVerifySuffix = "#provenance",
      .manyVerify = "• Your packages' latest versions should now be labelled with a green check mark and include a 'Provenance'.",
  };
  return TrustedInstructions(records, t, configureLinks().NPMWeb);
}

// Accepts the same records as the npm function: both config names stand for
// `TrustedPublishingConfig`, which is why one shared builder can serve them.
std::vector<std::string> getPyPITrustedPublishingInstructions(const support::Context&,
                                                              const std::map<std::string, PyPITrustedPublishingConfig>& records) {
  // The access line holds the package name and the address gets a line of its own, so one record
  // gives five lines where npm gives four.
  const Texts t{
      .oneAccess = "• Configure trusted publishing for your PyPI package '%s':",
      .manyAccess = "• [%s] Configure trusted publishing for PyPI package '%s':",
      .settingsPrefix = "\t◦ Navigate to ",
      .settingsPath = "/manage/project/",
      .settingsSuffix = "/settings/publishing/",
      .settingsOwnLine = true,
      .configHead = "\t◦ Add a new 'trusted publisher' with the following configuration:\n",
      .ownerLine = "\t\t- Owner: %s",
      .repoLine = "\t\t- Repository name: %s",
      .workflowLine = "\t\t- Workflow name: %s",
      .oneVerify = "• Your package will be published with attestations. Verify at ",
      .oneVerifyPath = "/project/",
      .oneVerifySuffix = "/#files",
      .manyVerify = "• Your packages will be published with attestations.",
  };
  return TrustedInstructions(records, t, configureLinks().PyPIWeb);
}

// Targets are changed in memory first, then the GitHub files are written, then workflow.yaml is
// saved, and the summary comes last. An error in one of these stages returns before the next
// begins.
support::Error configurePublishing(const support::Context& ctx, const commands::ConfigurePublishingFlags& flags, bool interactive) {
  const log::Logger logger = log::From(ctx);
  auto project = openProject(flags.WorkflowDirectory, "publishing", logger);
  if (!project) return project.error();
  const std::string& workingDir = project->WorkingDir;
  const std::string& workflowDir = project->WorkflowDir;
  const std::string& projectDir = project->ProjectDir;
  const wf::Loaded* loaded = &project->Loaded;
  // A reference into `project`, so the edits below are what `Save` writes.
  wf::Workflow& workflow = project->Loaded.Workflow;

  auto picked = chooseTargets(logger, workflow, PublishableKinds(),
                              "No existing SDK targets require package manager publishing configuration.",
                              prompts::SelectPublishingTargets, interactive);
  if (!picked) return picked.error();
  const std::vector<std::string>& chosen = *picked;
  // Nothing to configure counts as success, and no file has been touched.
  if (chosen.empty()) return {};

  // All targets are configured before the first file is written, so an error here leaves the
  // GitHub files alone.
  for (const std::string& name : chosen) {
    auto configured = prompts::ConfigurePublishing(workflow.Targets.at(name), name, flags.PyPITrustedPublishing);
    if (!configured) return configured.error();
    workflow.Targets[name] = std::move(*configured);
  }

  // Keyed by secret name, so a secret that several targets share is listed once, in sorted order.
  std::map<std::string, std::string> secrets;
  std::map<std::string, PublishingFile> files;
  for (const std::string& name : chosen) {
    // Fails when the target has no generation file yet. Because `Save` runs after this loop,
    // workflow.yaml then keeps its old content.
    auto file = writePublishingFile(workflow, name, workingDir, workflowDir, workflow.Targets.at(name));
    if (!file) return file.error();
    for (const auto& [k, v] : file->Workflow.Jobs.Generate.Secrets) secrets[k] = v;
    files[name] = std::move(*file);
  }

  if (support::Error err = wf::Save(projectDir, workflow)) return support::Errorf("failed to save workflow file: %w", err);

  const std::string remote = githubRemoteAddress(workingDir);
  const std::string secretsPage = remote.empty() ? "Settings > Secrets & Variables > Actions" : remote + "/settings/secrets/actions";
  const std::string actionsPage = remote.empty() ? "Actions > Generate" : remote + "/actions";

  // One target with its own publishing workflow is enough to switch the summary to two headings.
  bool separate = false;
  for (const auto& [name, f] : files) separate = separate || !f.PublishPaths.empty();
  std::vector<std::string> list = {"Vantorel workflow written to - " + styles::EscapeMarkdown(loaded->Path)};
  list.push_back(separate ? "GitHub action (generate) written to:" : "GitHub action (generate+publish) written to:");
  for (const auto& [name, f] : files) list.push_back("\t- " + styles::EscapeMarkdown(f.Path));
  if (separate) {
    list.push_back("GitHub action (publish) written to:");
    for (const auto& [name, f] : files) {
      for (const std::string& p : f.PublishPaths) list.push_back("\t- " + styles::EscapeMarkdown(p));
    }
  }

  std::map<std::string, NPMTrustedPublishingConfig> npm;
  std::map<std::string, PyPITrustedPublishingConfig> pypi;
  for (const auto& [name, f] : files) {
    const wf::Target& target = workflow.Targets.at(name);
    const bool isNPM = target.Publishing && target.Publishing->NPM;
    // npm instructions follow from having npm publishing at all, while PyPI ones need trusted
    // publishing switched on; with a token there is nothing to register.
    const bool isPyPI = target.Publishing && target.Publishing->PyPi && target.Publishing->PyPi->UseTrustedPublishing.value_or(false);
    if (!isNPM && !isPyPI) continue;
    // A trusted publisher is tied to one workflow file name, so a target with several publishing
    // files has no single answer to print.
    if (f.PublishPaths.size() > 1) return support::Errorf("multiple publish workflow paths found for target %s", name);
    // Without a separate publishing file, the generation workflow publishes too, and is therefore
    // the one to register.
    const std::string publishFile = f.PublishPaths.empty() ? f.Path : f.PublishPaths[0];
    // The config is looked up in the target's output directory, or in the project directory if the
    // target sets none.
    TrustedPublishingConfig record{
        .target = target,
        .workflowDir = projectDir,
        .actionPath = actionsPage,
        .publishFileName = sfs::Base(publishFile),
        .packageName = PackageName(sfs::Join(projectDir, target.Output.value_or("")), target.Target),
        .remoteURL = remote,
    };
    if (isNPM) npm[name] = record;
    if (isPyPI) pypi[name] = record;
  }

  std::vector<std::string> steps = {
      support::Sprintf("• On GitHub navigate to %s and set up the following repository secrets:", secretsPage)};
  for (const auto& [name, value] : secrets) {
    // GitHub provides this token to each run, so the user has nothing to create.
    if (name == "github_access_token") continue;
    steps.push_back(support::Sprintf("\t◦ Provide a secret with name %s", boldSecretName(name)));
  }
  steps.push_back(support::Sprintf("• Push your repository to GitHub and navigate to %s to kick off your first publish!", actionsPage));
  // These steps follow the push step because the npm text speaks of a newly published package.
  if (!npm.empty()) {
    for (std::string& l : getNPMTrustedPublishingInstructions(ctx, npm)) steps.push_back(std::move(l));
  }
  for (std::string& l : getPyPITrustedPublishingInstructions(ctx, pypi)) steps.push_back(std::move(l));

  // Printed after the last step that can return an error, so the success line never precedes a
  // failure.
  printInfoLine(logger, "Files successfully generated!\n");
  printFileLines(logger, list);
  printInfoLine(logger, "\n");
  logger.Print(styles::RenderInstructionalMessage(styles::CurrentScreen(),
                                                  "For your publishing setup to be complete perform the following steps.", steps) +
               "\n");
  return {};
}

}  // namespace cli::cmd
