// The command groups whose children the command package lists at start-up.
//
// Each group holds its subcommands in their listing order (help and the group's chooser keep
// it) and its long help from help_texts.h. Like the declarations they list, the groups carry no
// handlers: the subsystem that owns a group's commands sets their handlers and registers the
// group through its row of the registration table (registration.h).
//
//   // inside a row's Register, given the RegistrationContext rc:
//   return AddCommand(root, rc.Groups.Overlay);
//
// Thread-safety: built once during start-up, then only read.
#pragma once

#include "cli/internal/model/command.h"

namespace cli::model::commands {
struct Declarations;
}

namespace cli::cmd {

struct HelpTexts;

struct Groups {
  model::CommandGroup Configure;  // sources, targets, github, publishing, tests, local-workflow, generation
  model::CommandGroup Diff;       // files, from-pr, registry
  model::CommandGroup Overlay;    // compare, validate, apply
  model::CommandGroup Suggest;    // operation-ids, error-types
  model::CommandGroup Tag;        // promote, apply
};

// The `generation` group under `configure` (`check`), over the given declarations.
model::CommandGroup BuildGenerationGroup(const model::commands::Declarations& declarations);

Groups BuildGroups(const model::commands::Declarations& declarations, const HelpTexts& texts);

}  // namespace cli::cmd
