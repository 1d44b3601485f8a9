// Facts about the environment the CLI runs in.
//
// `IsCI` is true when the process runs in a CI system: `CI` or `GITHUB_ACTIONS` is exactly
// "true", or the environment matches one of the known CI vendors (core/utils/ci.h). Commands
// use it to skip prompts and questions nobody could answer.
//
// Thread-safety: may be called from any thread while nobody changes the environment.
#pragma once

#include "core/utils/ci.h"

namespace cli::env {

bool IsCI(const core::utils::EnvLookup& env = core::utils::ProcessEnv);

}  // namespace cli::env
