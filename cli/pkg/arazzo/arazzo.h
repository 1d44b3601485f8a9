// Validating one Arazzo workflow file for the command line: the findings of loading and
// validation are shown in a box on the logger's writer, and an invalid document is an error.
//
//   if (support::Error err = cli::arazzo::Validate(ctx, "workflows.arazzo.yaml")) return err;
//
// Thread-safety: the call owns what it reads; calls may run at once.
#pragma once

#include <string_view>

#include "support/context.h"
#include "support/errors.h"

namespace cli::arazzo {

// "Arazzo document invalid ✖" after the box of findings; "failed to open file: %w" and
// "failed to unmarshal file: %w" for a file that cannot be read or parsed.
support::Error Validate(const support::Context& ctx, std::string_view file);

}  // namespace cli::arazzo
