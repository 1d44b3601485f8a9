// The registry tags a CI step applies, from the action's input INPUT_REGISTRY_TAGS.
//
// `ProcessRegistryTags` splits the input at line breaks when it holds one, else at commas, and
// removes every space from each piece; empty pieces are dropped.
//
//   auto tags = registry::ProcessRegistryTags(env);   // "stable, latest" → {"stable", "latest"}
//
// Thread-safety: reads the environment only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/internal/ci/environment/environment.h"

namespace cli::ci::registry {

// The tags of `text` as described above.
std::vector<std::string> ParseRegistryTags(std::string_view text);

std::vector<std::string> ProcessRegistryTags(const environment::EnvLookup& env = environment::ProcessEnv);

}  // namespace cli::ci::registry
