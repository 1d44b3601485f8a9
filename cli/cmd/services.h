// The services that the declared commands and groups call around their handlers, assembled
// in this one place at start-up (`InstallServices`, called by the package start-up before the
// root is built): the missing-flag prompt as every executable command's pre-run step, the
// shared run wrapper (model::RunCommand: login, version pinning, telemetry) as their run step
// and the interactive menu as the run step of command groups. `model::SetServices` replaces
// the whole set, so every service joins here and none is registered anywhere else.
//
// Thread-safety: called once on the main thread, before any command runs.
#pragma once

#include "cli/internal/model/command.h"

namespace cli::cmd {

// The services of the CLI.
model::Services BuildServices();
// Registers `BuildServices()` with the command model.
void InstallServices();

}  // namespace cli::cmd
