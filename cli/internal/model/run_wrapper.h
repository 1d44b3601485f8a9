// The shared run wrapper: what happens around the handler of every executable command.
//
// In this order: ask for required flags still missing (or fail with their list off a
// terminal); decode the flags into the run's record; log the experimental note; run
// `PreRun`; for commands that require login only, log in (the configured API key, checked
// within a few seconds, else the browser login) and confirm the workspace when
// VANTOREL_CONFIRM_WORKSPACE asks for it — other commands never wait for the platform;
// hand commands that use the workflow file to the version pinning (pinning.h); then run the
// interactive handler (on an interactive terminal outside GitHub Actions, when the command
// has one) or the plain one inside a "CLI_EXEC" telemetry event. A command with no handler
// for the situation fails with "this command is only available in an interactive terminal".
//
// Errors come back unchanged; a failed login or workspace confirmation also silences the
// command's usage text. In a pinned child, a failure marked `ErrNoRollback` is left for the
// parent (pinning.h).
//
// Registered once, through `cmd::BuildServices` (cli/cmd/services.h).
//
// Thread-safety: runs on the command's thread.
#pragma once

#include <span>
#include <string>

#include "cli/internal/model/command.h"

namespace cli::model {

support::Error RunCommand(support::cli::Command& cmd, std::span<const std::string> args, Invocation& run);

}  // namespace cli::model
