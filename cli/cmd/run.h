// The `run` command: executes the project's `.vantorel/workflow.yaml`.
//
// `preRun` decides what to run when the user did not say (the only target, source or
// dependent, or the user's pick on a terminal, "all" elsewhere) and checks the per-target
// flags. `runNonInteractive` maps the flags to the runner's options, runs the workflow plainly
// and settles its step tree; `runInteractive` (a terminal outside GitHub Actions) also has the
// dependent mode and the "summary" (live tree), "mermaid" and "console" outputs. Both hand over
// to the GitHub modes and the parallel mode first, and both end with `maybeLaunchStudio`: the
// studio for `--watch` when it can be launched, else a hint when the sources' diagnosis found
// improvements. The runner's temporary directory is removed after a good run, and after a
// failed one only in GitHub Actions.
//
// The studio itself comes from its own package through `SetStudioLauncher` at start-up; until
// one is installed `--watch` says that the studio is not available and the run's own outcome
// stands.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/cmd/registration.h"
#include "cli/internal/model/commands/records.h"
#include "support/context.h"
#include "support/errors.h"

namespace support::cli {
class Command;
}
namespace cli::run {
class Workflow;
}

namespace cli::cmd {

support::Error runInit(support::cli::Command& root, const RegistrationContext& rc);

support::Error preRun(support::cli::Command& command, model::commands::RunFlags& flags);
support::Error runNonInteractive(const support::Context& ctx, const model::commands::RunFlags& flags);
support::Error runInteractive(const support::Context& ctx, const model::commands::RunFlags& flags);

struct StudioLauncher {
  // True when the studio can serve this run (one source result with a lint, a terminal, not
  // GitHub Actions).
  std::function<bool(const support::Context&, const run::Workflow&)> CanLaunch{};
  // Serves until the studio is stopped.
  std::function<support::Error(const support::Context&, run::Workflow&)> LaunchStudio{};
};
StudioLauncher GetStudioLauncher();
void SetStudioLauncher(StudioLauncher launcher);

// The studio step after a run: (the studio's error, launched).
std::pair<support::Error, bool> maybeLaunchStudio(const support::Context& ctx, run::Workflow& w,
                                                  const support::Error& runErr,
                                                  const model::commands::RunFlags& flags);

// The map a per-target flag gives the runner: a single value becomes {target: value}; with
// "all", every target on the required list (all targets when none) needs an entry.
support::Result<std::optional<std::map<std::string, std::string>>> resolvePerTargetFlag(
    std::string_view name, const std::string& single, const std::map<std::string, std::string>& perTarget,
    const std::optional<std::vector<std::string>>& requiredFor, const std::string& target,
    const std::vector<std::string>& targetNames);

}  // namespace cli::cmd
