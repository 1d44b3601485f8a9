/*
 * Assembles the hooks that declared commands and groups run through, and hands them to the command
 * model as one set.
 */
#include "cli/cmd/services.h"

#include <string>

#include "cli/internal/interactivity/menu.h"
#include "cli/internal/model/run_wrapper.h"

namespace cli::cmd {

model::Services BuildServices() {
  return model::Services{
      .MissingFlagsPreRun = interactivity::GetMissingFlagsPreRun,
      .Run = model::RunCommand,
      .Group = [](support::cli::Command& cmd, std::span<const std::string> args, const std::string& prompt) {
        // `InteractiveRunFn` makes a run function for this prompt, which is called at once with
        // the group's own command and arguments.
        return interactivity::InteractiveRunFn(prompt)(cmd, args);
      },
  };
}

void InstallServices() { model::SetServices(BuildServices()); }

}  // namespace cli::cmd
