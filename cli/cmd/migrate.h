// The hidden `migrate` command: moves a project from the earlier action-only GitHub workflows
// to the workflow file (cli/internal/migrate does the work).
//
//   vantorel migrate -d path/to/repo
//
// Thread-safety: on the command's thread.
#pragma once

#include "cli/internal/model/commands/records.h"
#include "support/context.h"
#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::cmd {

struct RegistrationContext;

support::Error migrateFunc(const support::Context& ctx, const model::commands::MigrateFlags& flags);
support::Error migrateInit(support::cli::Command& root, const RegistrationContext& rc);

}  // namespace cli::cmd
