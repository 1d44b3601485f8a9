// Helpers of the registry work of a run (snapshots, code samples, change reports) that tests
// reach directly.
#pragma once

#include <string>
#include <string_view>

#include "support/context.h"
#include "support/errors.h"

namespace cli::run {

// Lower case, words joined by "-"; words break between lower case and upper case letters,
// between letters and digits, before the last capital of a run followed by a lower-case letter,
// and at " ", "_", "-" and ".": "petStore" -> "pet-store", "PetStore V2" -> "pet-store-v-2".
std::string kebabCase(std::string_view s);

// The key for a registry location named in the workflow, or the instruction to skip the push.
struct APIKeyChoice {
  bool Skip = false;
  std::string Key;
};
support::Result<APIKeyChoice> getAndValidateAPIKey(const support::Context& ctx, const std::string& org,
                                                   const std::string& workspace, const std::string& location);

}  // namespace cli::run
