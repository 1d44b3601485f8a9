#include "cli/internal/env/env.h"

namespace cli::env {

bool IsCI(const core::utils::EnvLookup& env) {
  if (env("CI") == "true" || env("GITHUB_ACTIONS") == "true") return true;
  // Every vendor of the table has a constant, so a match means CI.
  return core::utils::IsRunningInCI(env);
}

}  // namespace cli::env
