// The tests of one workflow target, or of all of them, for the CI test step.
#pragma once

#include <string>

#include "support/context.h"
#include "support/errors.h"

namespace cli::ci::testbridge {

// Runs the tests of `target` ("all" or empty: every target of the workflow); the runner's error.
support::Error RunTest(const support::Context& ctx, std::string target);

}  // namespace cli::ci::testbridge
