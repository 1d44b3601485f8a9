// The hidden `mcp` group and its `deploy` command: publishes the MCP server that a project's
// "mcp-typescript" target produced to the tool platform and makes it a public MCP endpoint.
//
// `deploy` finds the project from the working directory upwards and works from the project
// directory (where it expects `package.json` and, after the build, `dist/mirl.zip`). It picks
// the MCP target (the one there is, or the one `--target` names), which must carry a
// `deployment` block; logs in to the tool platform when the stored login is missing or
// refused; builds the server with the package's own npm scripts; pushes the deployment; and
// sets up the server's toolset (found by the server's slug, else created), with the archive's
// tools and resources, MCP enabled under "<organisation>-<server>" and made public. Once the
// push has succeeded, a failed toolset set-up is only a warning.
//
//   vantorel mcp deploy                 # the only mcp-typescript target, its project or the default
//   vantorel mcp deploy -t mcp -p docs  # a named target into the project "docs"
//
// Messages go through the context's logger (standard error); keys are never shown.
// Thread-safety: the command's thread only; it changes the process's working directory.
#pragma once

#include <string>
#include <utility>

#include "config/workflow/workflow.h"
#include "support/context.h"
#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::cmd {

struct RegistrationContext;

// The target kind `deploy` publishes.
inline constexpr std::string_view kMCPTargetKind = "mcp-typescript";

support::Error mcpInit(support::cli::Command& root, const RegistrationContext& rc);

// The handler, given the `target` and `project` flag values (either may be empty).
support::Error deployExec(const support::Context& ctx, const std::string& targetName, const std::string& project);

// The target to deploy: the one named (which must be of the MCP kind), else the only MCP
// target of the workflow.
support::Result<std::pair<std::string, ::config::workflow::Target>> findMCPTarget(const ::config::workflow::Workflow& wf,
                                                                                const std::string& targetName);

// Sets up the public toolset of a pushed server and returns its MCP address.
support::Result<std::string> setupToolset(const support::Context& ctx, const std::string& serverSlug,
                                          const std::string& project, const std::string& serverDir);

}  // namespace cli::cmd
