#include "cli/internal/model/run_wrapper.h"

#include <cstdlib>

#include "cli/internal/auth/auth.h"
#include "cli/internal/interactivity/menu.h"
#include "cli/internal/log/log.h"
#include "cli/internal/model/pinning.h"
#include "cli/internal/utils/utils.h"
#include "core/events/telemetry.h"
#include "support/cli/command.h"

namespace cli::model {

using support::Error;

namespace {

bool InGitHubActions() {
  const char* v = std::getenv("GITHUB_ACTIONS");
  return v != nullptr && std::string_view(v) == "true";
}

}  // namespace

Error RunCommand(support::cli::Command& cmd, std::span<const std::string>, Invocation& run) {
  const Switches& switches = run.GetSwitches();
  if (Error err = interactivity::GetMissingFlags(cmd)) return err;
  if (Error err = run.Decode()) return err;
  if (switches.Experimental) {
    log::From(cmd.Context()).Warn("This command is experimental and may change or be removed in future releases.");
  }
  if (Error err = run.PreRun()) return err;

  // Only a command that needs the platform talks to it before its handler: the others run
  // offline whatever key is configured (their events wait in the local log for a session),
  // unless the user asked to confirm the workspace, which a configured key's session tells.
  if (switches.RequiresAuth || auth::WorkspaceConfirmationRequested()) {
    auto session = switches.RequiresAuth ? auth::Authenticate(cmd.Context(), false)
                                         : auth::UseExistingAPIKeyIfAvailable(cmd.Context());
    if (!session) {
      cmd.SilenceUsage = true;
      return session.error();
    }
    cmd.SetContext(*session);
    if (Error err = auth::ConfirmWorkspace(cmd.Context())) {
      cmd.SilenceUsage = true;
      return err;
    }
  }

  auto pinning = PinningStep(cmd, switches);
  if (!pinning) return pinning.error();
  if (*pinning == PinningOutcome::Finished) return {};

  const bool interactive = switches.HasRunInteractive && utils::IsInteractive() && !InGitHubActions();
  if (!interactive && !switches.HasRun) return support::New(std::string(kInteractiveOnly));
  Error err = core::events::Telemetry(cmd.Context(), "CLI_EXEC", [&](const support::Context& ctx, core::events::CliEvent&) {
    return run.Handle(interactive, ctx);
  });
  if (err) reportNoRollback(err);
  return err;
}

}  // namespace cli::model
