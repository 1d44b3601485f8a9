// The pickers of `run`: the target picker (shared with `bump` and `test`), the source picker and
// the dependent picker. Each is one select prompt in a form, asked only on a terminal outside
// CI; elsewhere the target and source pickers answer "all" and the dependent picker answers
// nothing, without asking.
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

// The source names in their order, then "✱ All" → "all" when `includeAll`.
support::Result<std::string> askForSource(const std::vector<std::string>& sources, bool includeAll);

// The dependent names in their order, then "✱ All" → "all" and "→ None (rebuild source only)"
// → "rebuild-source-only".
support::Result<std::string> askForDependent(const std::vector<std::string>& dependents);

}  // namespace cli::cmd
