/*
 * Turns an API key or a browser login into a context that carries a session, and keeps the
 * configuration in step with it. A key is checked under a short deadline, its session values are
 * laid over the caller's context, and the slugs, key and workspace are saved. Failed checks become
 * typed errors whose wording depends on whether the platform answered. The workspace confirmation
 * works on a context that already has a session. The confirm function and the deadline are
 * process-wide settings.
 */
#include "cli/internal/auth/auth.h"

#include <unistd.h>

#include <cstdlib>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/config/config.h"
#include "cli/internal/interactivity/input.h"
#include "cli/internal/log/log.h"
#include "cli/internal/sdk/sdk.h"
#include "core/auth/login.h"
#include "core/auth/session.h"
#include "platform-client/pkg/models/sdkerrors/sdkerrors.h"
#include "support/term/term.h"

namespace cli::auth {

namespace session = core::auth;

namespace {

// Holds the replaceable question function; returning a reference lets SetConfirm assign to the
// same object that ConfirmWorkspace calls.
ConfirmFn& Confirm() {
  static ConfirmFn confirm = [](std::string question, bool defaultAnswer) {
    return interactivity::SimpleConfirm(std::move(question), defaultAnswer);
  };
  return confirm;
}

config::SessionSlugs Slugs(const support::Context& ctx) {
  return {.OrganizationSlug = session::GetOrgSlugFromContext(ctx), .WorkspaceSlug = session::GetWorkspaceSlugFromContext(ctx)};
}

// Returns a reference to one of its arguments, so both must outlive the result; do not pass
// temporaries.
const std::string& NameOr(const std::string& name, const std::string& slug) { return name.empty() ? slug : name; }

std::chrono::milliseconds& DeadlineSlot() {
  static std::chrono::milliseconds deadline{5000};
  return deadline;
}

// The session values of `from` on top of `base`.
support::Context WithSessionOf(const support::Context& base, const support::Context& from) {
  support::Context out = base;
  // Only the keys listed here are carried over, so a new session value must be added or it is lost
  // after a key check. A key absent from `from` leaves the value in `base` as it was.
  for (const session::ContextKey* key : {&session::SDKContextKey, &session::WorkspaceIDContextKey, &session::OrgSlugContextKey,
                                         &session::WorkspaceSlugContextKey, &session::TelemetryDisabledContextKey}) {
    if (const std::any* v = from.Value(*key)) out = support::WithValue(out, *key, *v);
  }
  return out;
}

}  // namespace

std::chrono::milliseconds KeyCheckDeadline() { return DeadlineSlot(); }
void SetKeyCheckDeadline(std::chrono::milliseconds deadline) { DeadlineSlot() = deadline; }

support::Result<support::Context> ValidateKey(const support::Context& ctx, const std::string& key) {
  // The deadline covers only the check. The result is built on `ctx`, not on `bounded`, so neither
  // the timeout nor the cancel() below affects work done later with the returned context.
  auto [bounded, cancel] = support::WithTimeout(ctx, KeyCheckDeadline());
  auto checked = session::NewContextWithSDK(bounded, key);
  cancel();
  if (!checked) {
    // The bound's own error says only that time ran out; say what was being waited for.
    if (support::Is(checked.error(), support::ErrDeadlineExceeded) && !ctx.Done()) {
      const long long ms = static_cast<long long>(KeyCheckDeadline().count());
      // Whole seconds read as seconds: 5000 gives "5 s", while 1500 gives "1500 ms".
      const std::string limit = ms % 1000 == 0 ? support::Sprintf("%d s", ms / 1000) : support::Sprintf("%d ms", ms);
      return std::unexpected(
          support::Errorf("no answer from %s within %s: %w", session::GetServerURL(), limit, checked.error()));
    }
    return std::unexpected(checked.error());
  }
  return WithSessionOf(ctx, *checked);
}

namespace {

// The platform's answer to a key check that failed: its status (0 when none came) and its
// words (the message of its error record, not the body as it came).
struct KeyAnswer {
  long long Status = 0;
  std::string Words;
};

// Tries the two error types of the platform client in turn. An error record without a message
// falls back to the error's full text; an error of neither type, such as a timeout, gets status 0.
KeyAnswer AnswerOf(const support::Error& err) {
  namespace sdkerrors = platform_client::sdkerrors;
  if (const auto* e = support::As<sdkerrors::Error>(err)) {
    return {static_cast<long long>(e->StatusCode), e->Message.empty() ? err.Message() : e->Message};
  }
  if (const auto* e = support::As<sdkerrors::SDKError>(err)) return {e->StatusCode, e->Message};
  return {0, err.Message()};
}

// Status 0 is the sign that no answer came; each other status is worded as a rejection of the key.
std::string Reason(const KeyAnswer& a) {
  if (a.Status != 0) return support::Sprintf("the API key was rejected (status %d): %s", a.Status, a.Words);
  return support::Sprintf("the platform could not be reached: %s", a.Words);
}

bool InGitHubActions() {
  const char* v = std::getenv("GITHUB_ACTIONS");
  // Only the exact text "true" counts.
  return v != nullptr && std::string_view(v) == "true";
}

}  // namespace

std::string DescribeKeyFailure(const support::Error& err) { return Reason(AnswerOf(err)); }

// The status travels in the typed error, so callers can tell a rejection from an unreachable
// platform without reading the text. A 401 gives "login failed: the API key was rejected (status
// 401): ..." and the advice to log in again; with status 0 that advice is left out, because
// nothing was learned about the key.
support::Error KeyCheckFailed(const support::Error& err) {
  const KeyAnswer a = AnswerOf(err);
  std::string text = a.Status != 0 ? "login failed: " + Reason(a) + "; run 'vantorel auth login' to re-authenticate"
                                   : "the login could not be checked: " + Reason(a);
  return support::Typed(KeyCheckFailure{a.Status}, std::move(text), err);
}

// Judged by standard input alone; redirected output does not matter.
bool BrowserLoginPossible() { return support::term::IsTerminal(STDIN_FILENO); }

// An empty function brings back the default prompt, so a test can undo its replacement.
void SetConfirm(ConfirmFn confirm) {
  Confirm() = confirm ? std::move(confirm) : [](std::string question, bool defaultAnswer) {
    return interactivity::SimpleConfirm(std::move(question), defaultAnswer);
  };
}

// Three ways through: a key without `force` is checked and saved again, a missing key with no
// terminal is refused, and the rest goes to the session's login. With `force` an existing key is
// not checked first, and the terminal test is skipped.
support::Result<support::Context> Authenticate(const support::Context& ctx, bool force) {
  const std::string key = config::GetVantorelAPIKey();
  if (!key.empty() && !force) {
    // A stored key is checked within the key check's deadline; only a browser login (no key,
    // or forced) waits for the user.
    auto withSession = ValidateKey(ctx, key);
    if (!withSession) return std::unexpected(KeyCheckFailed(withSession.error()));
    auto workspace = session::GetWorkspaceIDFromContext(*withSession);
    if (!workspace) return std::unexpected(workspace.error());
    // The check yields no customer id, so an empty one is passed. Here a failed save is an error,
    // unlike in UseExistingAPIKeyIfAvailable.
    if (support::Error err = config::SetVantorelAuthInfo(Slugs(*withSession), key, *workspace, "")) {
      return std::unexpected(support::Errorf("failed to save API key: %w", err));
    }
    return *withSession;
  }
  // Nobody could follow a browser login: say how to log in instead of waiting for one. (In
  // GitHub Actions the session's own message says to set the key.)
  if (key.empty() && !force && !InGitHubActions() && !BrowserLoginPossible()) {
    return std::unexpected(support::New(std::string(kLoginNeedsTerminal)));
  }
  auto login = session::Authenticate(ctx, key, force);
  if (!login) return std::unexpected(login.error());
  if (support::Error err = config::SetVantorelAuthInfo(Slugs(login->Context), login->Info.APIKey, login->Info.WorkspaceID,
                                                       login->Info.CustomerID)) {
    return std::unexpected(support::Errorf("failed to save API key: %w", err));
  }
  return login->Context;
}

// Without a key the context comes back unchanged and without an error, so success does not mean
// that a session is present. A key that fails its check is an error.
support::Result<support::Context> UseExistingAPIKeyIfAvailable(const support::Context& ctx) {
  const std::string key = config::GetVantorelAPIKey();
  if (key.empty()) return ctx;
  auto withSession = ValidateKey(ctx, key);
  if (!withSession) return std::unexpected(KeyCheckFailed(withSession.error()));
  auto workspace = session::GetWorkspaceIDFromContext(*withSession);
  if (!workspace) return std::unexpected(workspace.error());
  // The key works either way; a configuration that cannot be written is no reason to stop.
  (void)config::SetVantorelAuthInfo(Slugs(*withSession), key, *workspace, "");
  return *withSession;
}

support::Error Logout(const support::Context& ctx) {
  // The success message appears only once the stored login has been cleared.
  if (support::Error err = config::ClearVantorelAuthInfo()) return support::Errorf("failed to remove API key: %w", err);
  log::From(ctx).WithInteractiveOnly().Success("Logout successful!");
  return {};
}

// Any non-empty value switches it on, "0" and "false" included.
bool WorkspaceConfirmationRequested() {
  const char* env = std::getenv("VANTOREL_CONFIRM_WORKSPACE");
  return env != nullptr && *env != '\0';
}

// Asks only when the variable requests it. A lookup that fails ends the function without an error
// and the command goes on; only a "no" from the user stops it.
support::Error ConfirmWorkspace(const support::Context& ctx) {
  if (!WorkspaceConfirmationRequested()) return {};
  auto workspaceID = session::GetWorkspaceIDFromContext(ctx);
  if (!workspaceID) return {};
  auto platform = sdk::InitSDK();
  if (!platform) return {};
  auto workspace = (*platform)->Workspaces->GetByID(ctx, {.WorkspaceID = *workspaceID});
  if (!workspace || workspace->StatusCode != 200 || !workspace->Workspace) return {};
  // Needs the workspace's answer first, as the organization id comes from there.
  auto organization = (*platform)->Organizations->Get(ctx, {.OrganizationID = workspace->Workspace->OrganizationID});
  if (!organization || organization->StatusCode != 200 || !organization->Organization) return {};
  const auto& ws = *workspace->Workspace;
  const auto& org = *organization->Organization;
  // These refer into the two answers above, which live until the function ends.
  const std::string& wsLabel = NameOr(ws.Name, ws.Slug);
  const std::string& orgLabel = NameOr(org.Name, org.Slug);
  // An organization whose internal flag is missing counts as not internal, so the question is
  // asked. For the workspace "self" or an internal organization the name is only logged. The
  // default answer is no.
  if (*workspaceID != "self" && !org.Internal.value_or(false)) {
    if (Confirm()(support::Sprintf("You are about to run this command in workspace: %s/%s", orgLabel, wsLabel), false)) {
      return {};
    }
    return support::New("command cancelled by user");
  }
  // Names chosen on the platform are shown as they are, markers included.
  log::From(ctx).Infof("Running command in workspace: %s/%s", charm::styles::EscapeMarkdown(orgLabel),
                       charm::styles::EscapeMarkdown(wsLabel));
  return {};
}

}  // namespace cli::auth
