// The root command of the `vantorel` executable and the start-up of the command package.
//
// The process runs in this order (main.cpp):
//   1. `Startup()`: the command package's values (the default logger at "info", the rendered
//      help texts, the command declarations), alphabetical command sorting off, and the user
//      configuration loaded; a failure is logged with the field "error" and ends with exit 1.
//   2. The entry settles the artifact architecture (`ArtifactArch`) and calls `Execute`.
//   3. `Execute` builds the root, registers the commands in their fixed order and runs the
//      command-line framework once. An error comes back here as a value and is printed once
//      through the default logger (an empty message with the error in the field "error");
//      the exit code is then 1, else 0.
//
// The root's persistent pre-run step puts the artifact architecture ("cli-artifact-arch"),
// the CLI version ("vantorel.version") and, once `logLevel` is checked, a copy of the default
// logger ("cli-logger-context") into the context of whichever command runs.
//
// Seams for other subsystems (see `Hooks`): the update check run by the pre-run step
// (`checkForUpdate` of update.h unless replaced), and the interactive root menu
// (`interactivity::InteractiveExec` unless replaced). Without a menu, or when standard output
// is no terminal, the bare command prints the root's help. The services of the declared
// commands (missing-flag prompts, group menus) are installed by the package start-up
// (services.h).
//
//   int code = cli::cmd::Startup();
//   if (code == 0) code = cli::cmd::Execute(version, cli::cmd::ArtifactArch(kBuildArch), args);
//
// Thread-safety: everything here runs on the main thread during start-up and the one command
// run; the default logger is changed only by the pre-run step, before any handler starts.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/internal/cache/cache.h"
#include "cli/internal/log/log.h"
#include "support/context.h"
#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::cmd {

// Where the release lookup finds the artifact architecture in a command's context.
using cache::ArtifactArchContextKey;

// The values accepted by `logLevel`, in the order the help text lists them.
const std::vector<std::string>& LogLevels();

// The command package's process-wide logger; the root prints start-up failures and the final
// error through it, and `logLevel` sets its level.
log::Logger& DefaultLogger();

// The CLI version recorded by `Execute` (read by the CI action steps).
const std::string& RecordedCLIVersion();

// Renders a built-in Markdown help text for the terminal (utils::RenderMarkdown); with
// CLI_RUNTIME "docs" the text stays unchanged. A failure is kept for `Startup`, which ends
// the process with it, and the text is then returned unrendered.
std::string RenderMarkdown(std::string_view markdown);

// The root's long help text, rendered (Markdown source, see `RenderMarkdown`).
const std::string& RootLongHelp();

// Package start-up: builds the package values, switches command sorting off and loads the
// user configuration. Returns the exit code: 0, or 1 after logging the failure.
int Startup();

// The artifact architecture for this run: `buildArch` unless VANTOREL_ENVIRONMENT is exactly
// "local", where a non-empty GOARCH replaces it, and an empty `buildArch` becomes
// "windows_amd64".
std::string ArtifactArch(std::string buildArch);

// Outside services of the root, set before `Execute`; empty members are left off.
struct Hooks {
  // The update check (context, CLI version, artifact architecture, command); its outcome is
  // ignored, as it may never fail a command.
  std::function<void(const support::Context&, std::string_view, std::string_view, support::cli::Command&)>
      CheckForUpdate{};
  // The interactive menu of the root on a terminal: the root, its arguments and the prompt.
  std::function<support::Error(support::cli::Command&, std::span<const std::string>, std::string_view)>
      InteractiveExec{};
};
void SetHooks(Hooks hooks);

// Runs the command line `args` (without the program name). Returns the process exit code.
int Execute(std::string_view version, std::string_view artifactArch, std::span<const std::string> args);

// The root, set up and with every command registered, not yet run (for tests and tools that
// inspect the tree). Fails when a command's `Init` fails.
support::Result<std::unique_ptr<support::cli::Command>> NewRoot(std::string_view version,
                                                                  std::string_view artifactArch);

}  // namespace cli::cmd
