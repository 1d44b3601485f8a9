// The `update` command and the update check run before other commands.
//
// `updateInit` adds `update` to the root directly on the command-line framework (it is no
// declared command, so the shared run wrapper does not run for it): it replaces the running
// executable with the latest release (cli/internal/updates) and prints "Updated to version
// <tag>" or "Already up to date" on standard output.
//
// `checkForUpdate` runs from the root's pre-run step. On an interactive terminal, outside the
// "local" environment, for a command not started with `--pinned=true`, and unless the command
// is `run` in a folder whose workflow pins no version or "latest", it asks for a newer release
// (one second per lookup, cached for a minute) and prints a notice through the context's
// logger. It never fails and prints nothing else.
//
// The workflow of the current folder is read with `utils::GetWorkflow` unless
// `SetWorkflowLookup` replaces the lookup (tests).
//
// Thread-safety: the command's thread only; the setters are for start-up and tests.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/context.h"
#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::cmd {

support::Error updateInit(support::cli::Command& root, std::string_view version, std::string_view artifactArch);

void checkForUpdate(const support::Context& ctx, std::string_view version, std::string_view artifactArch,
                    support::cli::Command& cmd);
// The check with the terminal test given (tests).
void checkForUpdateWith(const support::Context& ctx, std::string_view version, std::string_view artifactArch,
                        support::cli::Command& cmd, bool interactive);

// What the update check needs of the current folder's workflow.
struct WorkflowPin {
  std::string VantorelVersion;  // the workflow's `vantorelVersion`
};
// Loads the workflow of the current folder; none when there is none or it cannot be loaded.
using WorkflowLookup = std::function<std::optional<WorkflowPin>()>;
void SetWorkflowLookup(WorkflowLookup lookup);

// The notice for a newer version, rendered in its block style.
std::string UpdateNotice(std::string_view newerVersion);

}  // namespace cli::cmd
