/*
 * Registers the `migrate` command, whose handler passes its directory flag on to the migration.
 */
#include "cli/cmd/migrate.h"

#include "cli/cmd/registration.h"
#include "cli/internal/migrate/migrate.h"
#include "cli/internal/model/commands/declarations.h"

namespace cli::cmd {

support::Error migrateFunc(const support::Context& ctx, const model::commands::MigrateFlags& flags) {
  return migrate::Migrate(ctx, flags.Directory);
}

support::Error migrateInit(support::cli::Command& root, const RegistrationContext& rc) {
  // Sets the handler on a copy, since the declarations in the context are const.
  model::commands::Declarations d = rc.Declarations;
  d.Migrate.Run = migrateFunc;
  return AddCommand(root, d.Migrate);
}

}  // namespace cli::cmd
