// The `clean` command: removes what the CLI leaves behind in `.vantorel` folders.
//
// Inside a project (a workflow file found from the working directory) and without `--global`
// it removes the project's `.vantorel/temp`; otherwise, from `.vantorel` in the home folder,
// `temp`, `cache`, `.log.events.json` and every installed CLI version (folders named "1.*").
// Removal never follows a link out of what it removes. A home folder that is not known (HOME
// empty) is an error, never a reason to clean "/.vantorel". The first failure ends the
// command; a success box names the folder cleaned.
//
//   vantorel clean --global
//
// Thread-safety: the command's thread only.
#pragma once

#include "cli/internal/model/commands/records.h"
#include "support/context.h"
#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::cmd {

struct RegistrationContext;

support::Error cleanInit(support::cli::Command& root, const RegistrationContext& rc);
support::Error cleanExec(const support::Context& ctx, const model::commands::CleanFlags& flags);

}  // namespace cli::cmd
