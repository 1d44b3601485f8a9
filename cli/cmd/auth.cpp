/*
 * Builds the `auth` command group and carries out its four commands on top of the config store and
 * the platform's key check. Login and switch both finish in one shared function, which
 * authenticates, puts the resulting context on the command and reads the workspace from it. Switch
 * first replaces the default key, so that this shared step works with the chosen one. Status only
 * reads: it validates the configured key and reports from the context that validation returns. The
 * workspace prompt sits behind a process-wide function that can be replaced.
 */
#include "cli/cmd/auth.h"

#include <algorithm>
#include <memory>

#include "cli/internal/auth/auth.h"
#include "cli/internal/config/config.h"
#include "cli/internal/interactivity/list.h"
#include "cli/internal/interactivity/menu.h"
#include "cli/internal/log/log.h"
#include "core/auth/session.h"
#include "support/cli/command.h"

namespace cli::cmd {

namespace scli = support::cli;
namespace session = core::auth;

namespace {

constexpr std::string_view kSelfEntry = "vantorel-self@vantorel-self";

std::string SelectWorkspace(const std::string& title, const std::vector<std::string>& entries) {
  std::vector<interactivity::Item<std::string>> items;
  items.reserve(entries.size());
  // Label and value are the same text, so the selection comes back as the stored entry itself,
  // ready to be split at the '@'.
  for (const std::string& e : entries) items.push_back({.Label = e, .Desc = "", .Value = e});
  return interactivity::SelectFrom<std::string>(title, items);
}

// Returns a reference to a static built on first use, so assigning through it changes the chooser
// for the whole process. Nothing locks that assignment.
WorkspaceChooser& Chooser() {
  static WorkspaceChooser chooser = SelectWorkspace;
  return chooser;
}

std::unique_ptr<scli::Command> Leaf(std::string use, std::string shortHelp, std::string longHelp, scli::Command::RunFn run) {
  auto cmd = std::make_unique<scli::Command>(std::move(use));
  cmd->Short = std::move(shortHelp);
  cmd->Long = std::move(longHelp);
  cmd->Args = scli::NoArgs();
  cmd->Run = std::move(run);
  return cmd;
}

// Keeps empty parts, so the result has one part more than there are separators: "a@b@c" gives
// three, "a@" gives "a" and "", and an empty text gives one empty part.
std::vector<std::string> SplitAt(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(sep, start);
    // For "acme@abc" the first pass finds the '@' at 4, stores "acme" and moves start to 5; the
    // second finds none, stores the rest, "abc", and returns.
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

}  // namespace

// An empty function restores the default prompt; stored as it is, it would throw
// std::bad_function_call at the next switch.
void SetWorkspaceChooser(WorkspaceChooser chooser) { Chooser() = chooser ? std::move(chooser) : SelectWorkspace; }

std::vector<std::string> switchChoices() {
  std::vector<std::string> keys = config::GetAuthenticatedWorkspaces();
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> out;
  // The entry is moved ahead of the sorted rest, since by byte order it would come after names
  // such as "acme@abc". The loop below skips it so that it is not offered twice.
  if (std::find(keys.begin(), keys.end(), kSelfEntry) != keys.end()) out.emplace_back(kSelfEntry);
  for (const std::string& k : keys) {
    if (k != kSelfEntry) out.push_back(k);
  }
  return out;
}

// The login command passes force as true; switch passes false, so that the key it has just stored
// can be used.
support::Error login(scli::Command& cmd, bool force) {
  auto ctx = auth::Authenticate(cmd.Context(), force);
  if (!ctx) return ctx.error();
  cmd.SetContext(*ctx);
  auto workspace = session::GetWorkspaceIDFromContext(*ctx);
  if (!workspace) return workspace.error();
  log::Logger l = log::From(*ctx).WithInteractiveOnly();
  l.Successf("Authenticated with workspace successfully - %s/workspaces/%s\n", session::GetServerURL(), *workspace);
  l.Infof("Review the workspace with `vantorel status` or create a new target with `vantorel quickstart`.");
  return {};
}

support::Error loginExec(scli::Command& cmd, std::span<const std::string>) { return login(cmd, true); }

support::Error logoutExec(scli::Command& cmd, std::span<const std::string>) { return auth::Logout(cmd.Context()); }

support::Error switchExec(scli::Command& cmd, std::span<const std::string>) {
  const std::string chosen = Chooser()("Select a workspace to switch to", switchChoices());
  std::vector<std::string> parts = SplitAt(chosen, '@');
  // Exactly one '@' is required: "acme@abc" passes, while "no-at-sign" gives one part and "a@b@c"
  // three. This runs before the stored settings are touched, so a cancelled or malformed choice
  // changes nothing.
  if (chosen.empty() || parts.size() != 2) return support::New("failed to switch workspaces. Unrecognized key format");
  // The key is read before the clearing step and then stored as the default. There is no rollback:
  // if the login that follows fails, the new key remains the default.
  const std::string key = config::GetWorkspaceAPIKey(parts[0], parts[1]);
  if (support::Error err = config::ClearVantorelAuthInfo()) return err;
  if (support::Error err = config::SetVantorelAPIKey(key)) return err;
  return login(cmd, false);
}

support::Error authStatusExec(scli::Command& cmd, std::span<const std::string>) {
  log::Logger l = log::From(cmd.Context());
  const std::string key = config::GetVantorelAPIKey();
  // Without a valid key the status is a failure with its reason on one line.
  if (key.empty()) {
    return support::New("not authenticated: no API key found; run 'vantorel auth login' to authenticate");
  }
  // The returned context carries the organization and workspace shown below. It is kept local;
  // unlike login, status does not put it on the command.
  auto ctx = auth::ValidateKey(cmd.Context(), key);
  if (!ctx) {
    return support::Errorf("not authenticated: %s; run 'vantorel auth login' to re-authenticate",
                           auth::DescribeKeyFailure(ctx.error()));
  }
  auto workspace = session::GetWorkspaceIDFromContext(*ctx);
  if (!workspace) return support::Errorf("not authenticated: %s", workspace.error().Message());
  // An accepted key may still come with an empty workspace ID. That counts as a failure, so the
  // report is not printed with a blank ID.
  if (workspace->empty()) return support::New("not authenticated: the platform named no workspace for the API key");
  l.Println("Authentication Status: Authenticated");
  l.Println("");
  l.Printf("Organization:    %s", session::GetOrgSlugFromContext(*ctx));
  l.Printf("Workspace:       %s", session::GetWorkspaceSlugFromContext(*ctx));
  l.Printf("Workspace ID:    %s", *workspace);
  l.Printf("Workspace URL:   %s", session::GetWorkspaceBaseURL(*ctx));
  return {};
}

support::Error authInit(scli::Command& root) {
  auto group = std::make_unique<scli::Command>("auth");
  group->Short = "Authenticate the CLI";
  group->Long = "The \"authenticate\" command allows control over the authentication of the CLI.";
  group->Run = interactivity::InteractiveRunFn("Choose an option:");
  group->AddCommand(Leaf("login", "Authenticate the CLI",
                         "The \"login\" command authenticates the CLI for use with the Vantorel Platform.", loginExec));
  group->AddCommand(Leaf("logout", "Logout of the CLI", "The \"logout\" command removes authentication from the CLI.",
                         logoutExec));
  group->AddCommand(Leaf("switch", "Switch between authenticated workspaces",
                         "Change the default workspace to a different authenticated workspace", switchExec));
  group->AddCommand(Leaf("status", "Show authentication status",
                         "Display information about your current API key authentication status.", authStatusExec));
  root.AddCommand(std::move(group));
  return {};
}

}  // namespace cli::cmd
