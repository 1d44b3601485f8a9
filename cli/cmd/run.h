// The `run` command: executes the project's `.vantorel/workflow.yaml`.
//
// `preRun` decides what to run when the user did not say (the only target, the only source,
// or "all" off a terminal) and checks the per-target flags; `runNonInteractive` maps the flags
// to the runner's options, runs the workflow plainly and settles its step tree. On a terminal
// the same plain run is used (with `--output console` semantics).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cmd/registration.h"
#include "cli/internal/model/commands/records.h"
#include "support/context.h"
#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::cmd {

support::Error runInit(support::cli::Command& root, const RegistrationContext& rc);

support::Error preRun(support::cli::Command& command, model::commands::RunFlags& flags);
support::Error runNonInteractive(const support::Context& ctx, const model::commands::RunFlags& flags);

// The map a per-target flag gives the runner: a single value becomes {target: value}; with
// "all", every target on the required list (all targets when none) needs an entry.
support::Result<std::optional<std::map<std::string, std::string>>> resolvePerTargetFlag(
    std::string_view name, const std::string& single, const std::map<std::string, std::string>& perTarget,
    const std::optional<std::vector<std::string>>& requiredFor, const std::string& target,
    const std::vector<std::string>& targetNames);

}  // namespace cli::cmd
