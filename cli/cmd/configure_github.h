// The handlers of `configure github`, `configure local-workflow`, `configure publishing` and
// `configure tests`: the GitHub Actions workflow files of a project, its publishing and SDK
// test set-up, and the local override of its workflow file.
//
//   commands::Declarations d = rc.Declarations;
//   setConfigureGithubHandlers(d);   // then d.ConfigureGithub etc. join the `configure` group
//
// Thread-safety: the handlers run on the command's thread.
#pragma once

#include "cli/internal/model/commands/declarations.h"

namespace cli::cmd {

// Sets `Run` (and `RunInteractive` where a question may be asked) of `ConfigureGithub`,
// `ConfigurePublishing`, `ConfigureTests` and `ConfigureLocalWorkflow`.
void setConfigureGithubHandlers(cli::model::commands::Declarations& d);

}  // namespace cli::cmd
