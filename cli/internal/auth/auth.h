// The CLI's platform session: the stored key re-used, or the browser login, with the result
// recorded in the user configuration; logging out; and the optional confirmation of the
// workspace before a command runs.
//
// The run wrapper calls `Authenticate` (force off) and then `ConfirmWorkspace` for commands
// that require login, and nothing for the others: a command that does not need the platform
// never waits for it, whatever key is configured, unless the workspace confirmation is asked
// for (VANTOREL_CONFIRM_WORKSPACE); then it uses a configured key
// (`UseExistingAPIKeyIfAvailable`) and confirms the workspace too. `auth login` forces a browser login. The key
// comes from VANTOREL_API_KEY or the user configuration (`config::GetVantorelAPIKey`); a key
// that validates is recorded as the default with its workspace (the customer id only after a
// browser login), unless the default workspace is the reserved "self". Keys are never
// printed or logged.
//
// Checking a stored key (`ValidateKey`, which `Authenticate` and `UseExistingAPIKeyIfAvailable`
// use) has one overall deadline, `KeyCheckDeadline()`, retries included; the session context
// it gives back carries the caller's deadline, not that one. `DescribeKeyFailure` says in one
// line why a check failed: the key was rejected, or the platform could not be reached; a
// command whose key check fails says so in those words ("the login could not be checked: the
// platform could not be reached: …", "login failed: the API key was rejected (status 401): …"),
// with the platform's error as the cause.
//
// The browser login needs a person at a terminal. Without a key, outside GitHub Actions and
// with no terminal on standard input (a CI job, a script, `</dev/null`), `Authenticate` with
// force off fails at once with `kLoginNeedsTerminal` instead of waiting for a browser that
// nobody will use; a forced login (`auth login`) still opens the browser.
//
//   auto session = cli::auth::Authenticate(ctx, /*force=*/false);
//   if (!session) return session.error();
//   if (auto err = cli::auth::ConfirmWorkspace(*session)) return err;   // "command cancelled by user"
//
// Thread-safety: the command's task only (the user configuration has no lock). `SetConfirm`
// is for tests.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "support/context.h"
#include "support/errors.h"

namespace cli::auth {

support::Result<support::Context> Authenticate(const support::Context& ctx, bool force);

inline constexpr std::string_view kLoginNeedsTerminal =
    "authentication needed: no API key is configured and the browser login needs a terminal; set VANTOREL_API_KEY, "
    "or run 'vantorel auth login' on a terminal";
// Someone can follow a browser login here: standard input is a terminal.
bool BrowserLoginPossible();
support::Result<support::Context> UseExistingAPIKeyIfAvailable(const support::Context& ctx);

// Five seconds unless replaced (tests).
std::chrono::milliseconds KeyCheckDeadline();
void SetKeyCheckDeadline(std::chrono::milliseconds deadline);
// Validates `key` within `KeyCheckDeadline()`; the session context derives from `ctx`.
support::Result<support::Context> ValidateKey(const support::Context& ctx, const std::string& key);
// "the API key was rejected (status 401): ..." when the platform answered, else "the platform
// could not be reached: ...".
std::string DescribeKeyFailure(const support::Error& err);
// The error of a command whose key check failed, worded as above, with `err` as its cause and
// this payload.
struct KeyCheckFailure {
  long long Status = 0;  // of the platform's answer; 0 when none came
};
support::Error KeyCheckFailed(const support::Error& err);
support::Error Logout(const support::Context& ctx);
// VANTOREL_CONFIRM_WORKSPACE is set (not empty).
bool WorkspaceConfirmationRequested();
// Asks only when VANTOREL_CONFIRM_WORKSPACE is set and the context carries a session whose
// workspace and organisation can be looked up; fails only when the user declines.
support::Error ConfirmWorkspace(const support::Context& ctx);

// The yes/no question of `ConfirmWorkspace` (interactivity::SimpleConfirm unless replaced).
using ConfirmFn = std::function<bool(std::string question, bool defaultAnswer)>;
void SetConfirm(ConfirmFn confirm);

}  // namespace cli::auth
