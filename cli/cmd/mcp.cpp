/*
 * Registers the hidden `mcp` group and carries out `mcp deploy`. mcpInit binds the command's
 * handler to deployExec, which hands the loaded workflow to findMCPTarget, settles the project,
 * makes sure there is a login, then builds and pushes before calling setupToolset. The first
 * failure up to and including the push is returned as the command's error. After the push, results
 * are only logged and the command reports success.
 */
#include "cli/cmd/mcp.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "cli/cmd/registration.h"
#include "cli/cmd/root.h"
#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/log/log.h"
#include "cli/internal/mirl/mirl.h"
#include "cli/internal/model/commands/declarations.h"
#include "cli/internal/utils/workflow.h"
#include "support/format.h"
#include "support/text/strings.h"

namespace cli::cmd {

namespace commands = model::commands;
namespace styles = charm::styles;
using ::config::workflow::Target;
using ::config::workflow::Workflow;

namespace {

constexpr std::string_view kMcpLong = R"(# MCP

The `mcp` command provides utilities for managing MCP (Model Context Protocol) servers.
)";

// A list of names as "[a b c]".
std::string Bracketed(const std::vector<std::string>& names) { return "[" + support::text::Join(names, " ") + "]"; }

}  // namespace

// With a name, the look-up is exact and the kind is checked; without one, the workflow must hold
// exactly one target of the MCP kind. The pair is built by value, so the result does not depend on
// `wf` staying alive.
support::Result<std::pair<std::string, Target>> findMCPTarget(const Workflow& wf, const std::string& targetName) {
  if (wf.Targets.empty()) return std::unexpected(support::New("no targets found in workflow.yaml"));
  if (!targetName.empty()) {
    auto it = wf.Targets.find(targetName);
    if (it == wf.Targets.end()) {
      std::vector<std::string> all;
      for (const auto& [name, _] : wf.Targets) all.push_back(name);
      return std::unexpected(support::Errorf("target '%s' not found. Available: %s", targetName, Bracketed(all)));
    }
    if (it->second.Target != kMCPTargetKind)
      return std::unexpected(
          support::Errorf("target '%s' is type '%s', not mcp-typescript", targetName, it->second.Target));
    return std::pair{it->first, it->second};
  }
  std::vector<std::string> mcp;
  for (const auto& [name, target] : wf.Targets)
    if (target.Target == kMCPTargetKind) mcp.push_back(name);
  if (mcp.empty()) return std::unexpected(support::New("no mcp-typescript target found in workflow.yaml"));
  // Several candidates are refused rather than picked by order: MCP targets a and b end in an
  // error that lists "[a b]".
  if (mcp.size() > 1)
    return std::unexpected(support::Errorf("multiple MCP targets found. Specify one with --target: %s", Bracketed(mcp)));
  return std::pair{mcp.front(), wf.Targets.at(mcp.front())};
}

support::Result<std::string> setupToolset(const support::Context& ctx, const std::string& serverSlug,
                                          const std::string& project, const std::string& serverDir) {
  auto exposed = mirl::ExposeToolset(ctx, serverDir, serverSlug, project);
  if (!exposed) return std::unexpected(exposed.error());
  return exposed->URL;
}

support::Error deployExec(const support::Context& ctx, const std::string& targetName, const std::string& projectFlag) {
  const log::Logger logger = log::From(ctx);
  auto found = utils::GetWorkflowAndDir();
  if (!found) return support::New("no workflow.yaml found. Run from a Vantorel project directory");
  auto chosen = findMCPTarget(found->Workflow, targetName);
  if (!chosen) return chosen.error();
  const auto& [name, target] = *chosen;
  if (!target.Deployment)
    return support::Errorf(
        "deployment not configured for target '%s'. Add the following to workflow.yaml:\n\ntargets:\n  %s:\n    deployment: {}",
        name, name);

  // The working directory is read only after the workflow look-up and is taken as the project
  // directory: package.json, the build and the push all use it. Read earlier, it could still be
  // the folder the user started in, such as project/src.
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (!ec) cwd = std::filesystem::absolute(cwd, ec);
  if (ec) return support::Errorf("failed to get current directory: %w", support::New(ec.message()));
  const std::string dir = cwd.string();

  // The flag wins over the deployment block. If both are empty, the empty text goes on to the push
  // and the toolset set-up, where it selects the login's default project.
  const std::string project = !projectFlag.empty() ? projectFlag : target.Deployment->Project;
  if (!project.empty()) {
    logger.Infof("Deploying target '%s' to Mirl project '%s'", name, project);
  } else {
    logger.Infof("Deploying target '%s' to Mirl (using default project)", name);
  }

  // CheckAuth returns an error when the login cannot be used, so a true result is what starts the
  // authentication.
  if (mirl::CheckAuth(ctx)) {
    logger.Info("Not authenticated with Mirl. Starting authentication...");
    if (support::Error err = mirl::Auth(ctx)) return support::Errorf("failed to authenticate with Mirl: %w", err);
  }

  auto pkg = mirl::ReadPackageJSON(dir);
  if (!pkg) return support::Errorf("failed to read package.json: %w", pkg.error());
  // The slug comes from the package name: "@acme/weather-server" gives "weather-server". The
  // toolset is set up under the same slug.
  const std::string slug = mirl::DeriveSlug(pkg->Name);
  logger.Infof("Version: %s@%s", slug, pkg->Version);

  if (support::Error err = mirl::Build(ctx, dir)) return support::Errorf("build failed: %w", err);
  auto pushed = mirl::Push(ctx, dir, project);
  if (!pushed) return support::Errorf("deployment failed: %w", pushed.error());

  logger.Println("");
  // A version that was already there counts as success too, so the toolset set-up still runs on a
  // repeated deploy.
  if (pushed->AlreadyExists) {
    logger.PrintStyled(styles::InfoStyle, support::Sprintf("Version %s already deployed", pushed->Version));
  } else {
    logger.PrintStyled(styles::SuccessStyle, "Deployment successful!");
  }

  // The deployment exists from here on: a toolset that cannot be set up does not undo it.
  auto url = setupToolset(ctx, slug, project, dir);
  if (!url) {
    logger.Warnf("Failed to setup public MCP server: %v", url.error());
    if (!pushed->URL.empty()) logger.Infof("Deployment URL: %s", pushed->URL);
    return {};
  }
  logger.PrintStyled(styles::SuccessStyle, "MCP server is live!");
  logger.Infof("MCP URL: %s", *url);
  return {};
}

support::Error mcpInit(support::cli::Command& root, const RegistrationContext& rc) {
  // The handler is bound on a local copy because `rc` is const, and before the declaration is put
  // into the group below.
  commands::Declarations d = rc.Declarations;
  d.McpDeploy.Run = [](const support::Context& ctx, const commands::DeployFlags& f) {
    return deployExec(ctx, f.Target, f.Project);
  };
  model::CommandGroup group{
      .Usage = "mcp",
      .Short = "Commands for MCP server management",
      .Long = RenderMarkdown(kMcpLong),
      .InteractiveMsg = "What do you want to do?",
      .Commands = {d.McpDeploy},
      .Hidden = true,
  };
  return AddCommand(root, group);
}

}  // namespace cli::cmd
