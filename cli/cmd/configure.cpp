// MERGE: replaced by the configure group of branch i114a.
// The `configure` command group with the GitHub, local-workflow, publishing and tests commands.
#include "cli/cmd/configure.h"

#include "cli/cmd/configure_github.h"
#include "cli/cmd/registration.h"
#include "cli/internal/model/commands/declarations.h"

namespace cli::cmd {

support::Error configureInit(support::cli::Command& root, const RegistrationContext& rc) {
  model::commands::Declarations d = rc.Declarations;
  setConfigureGithubHandlers(d);
  model::CommandGroup group{
      .Usage = "configure",
      .Short = "Configure your Vantorel SDK Setup.",
      .InteractiveMsg = "What do you want to configure?",
      .Commands = {d.ConfigureGithub, d.ConfigurePublishing, d.ConfigureTests, d.ConfigureLocalWorkflow},
  };
  return AddCommand(root, group);
}

}  // namespace cli::cmd
