// `vantorel test`: runs the generated tests of one target of the workflow, or of every target in
// turn, against the target's mock API server (cli/internal/testcmd). Without `--target` the only
// target is tested, or on a terminal the user picks one (or all); elsewhere every target is.
// `--verbose` and terminals without the live view get plain output; otherwise the live step
// view runs and ends with the test report box.
#pragma once

#include <vector>

#include "cli/cmd/registration.h"
#include "cli/internal/model/commands/records.h"
#include "cli/internal/testcmd/testcmd.h"
#include "support/context.h"
#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::cmd {

support::Error testInit(support::cli::Command& root, const RegistrationContext& rc);

support::Result<std::vector<testcmd::RunnerOpt>> testCmdRunnerOpts(const model::commands::testCmdFlags& flags);
support::Error testCmdRun(const support::Context& ctx, const model::commands::testCmdFlags& flags);
support::Error testCmdRunInteractive(const support::Context& ctx, const model::commands::testCmdFlags& flags);

}  // namespace cli::cmd
