// The target picker shared by `run`, `bump` and `test`: one select prompt in a form, asked
// only on a terminal outside CI; elsewhere it answers "all" without asking.
//
//   auto target = askForTarget("Select the target you want to bump", "We will bump ...",
//                              "Lets bump your target's version", names, false);
#pragma once

#include <string>
#include <vector>

#include "support/errors.h"

namespace cli::cmd {

// The names in their order, then "✱ All" → "all" when `includeAll`. A form error is returned
// as it is.
support::Result<std::string> askForTarget(const std::string& title, const std::string& description,
                                          const std::string& formTitle, const std::vector<std::string>& targets,
                                          bool includeAll);

}  // namespace cli::cmd
