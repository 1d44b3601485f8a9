// The fixed order in which the root registers its commands.
//
// One row per top-level command, in the order help listings and the root menu show them
// (alphabetical sorting is off). A row registers its command on the root: through the
// declaration's `Init` for declared commands and groups, or through the owning subsystem's own
// registration function. A row whose `Register` is empty has no handler yet and is skipped, so
// the tree never lists a command that does nothing; the subsystem that builds the handler fills
// in its row, in place.
//
// Thread-safety: the table is constant.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "support/errors.h"

namespace support::cli {
class Command;
}
namespace cli::model {
class Command;
}
namespace cli::model::commands {
struct Declarations;
}

namespace cli::cmd {

struct Groups;

// What a registration gets from the root's set-up.
struct RegistrationContext {
  std::string Version;
  std::string ArtifactArch;
  const model::commands::Declarations& Declarations;
  const cmd::Groups& Groups;  // the groups with their subcommand lists (groups.h)
};

struct Registration {
  std::string_view Name;  // the command's name, as registered
  // What the command lets a user do, one Markdown line for the list in the root's long help
  // ("Use this CLI to:"); empty for commands the list leaves out. Shown once `Register` is set.
  std::string_view Purpose{};
  // Adds the command to the root; an error ends the start-up with exit code 1.
  std::function<support::Error(support::cli::Command& root, const RegistrationContext&)> Register{};
};

// Declared commands and groups are registered through this: `Init`, then add to the root.
support::Error AddCommand(support::cli::Command& root, const model::Command& command);

// The rows in registration order.
std::span<const Registration> RegistrationTable();

// The root set up with the rows of `table` (tests use their own rows).
support::Result<std::unique_ptr<support::cli::Command>> NewRootWith(std::string_view version,
                                                                    std::string_view artifactArch,
                                                                    std::span<const Registration> table);

}  // namespace cli::cmd
