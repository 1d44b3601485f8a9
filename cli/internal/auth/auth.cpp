#include "cli/internal/auth/auth.h"

#include <cstdlib>

#include "cli/internal/config/config.h"
#include "cli/internal/interactivity/input.h"
#include "cli/internal/log/log.h"
#include "cli/internal/sdk/sdk.h"
#include "core/auth/login.h"
#include "core/auth/session.h"

namespace cli::auth {

namespace session = core::auth;

namespace {

ConfirmFn& Confirm() {
  static ConfirmFn confirm = [](std::string question, bool defaultAnswer) {
    return interactivity::SimpleConfirm(std::move(question), defaultAnswer);
  };
  return confirm;
}

config::SessionSlugs Slugs(const support::Context& ctx) {
  return {.OrganizationSlug = session::GetOrgSlugFromContext(ctx), .WorkspaceSlug = session::GetWorkspaceSlugFromContext(ctx)};
}

const std::string& NameOr(const std::string& name, const std::string& slug) { return name.empty() ? slug : name; }

}  // namespace

void SetConfirm(ConfirmFn confirm) {
  Confirm() = confirm ? std::move(confirm) : [](std::string question, bool defaultAnswer) {
    return interactivity::SimpleConfirm(std::move(question), defaultAnswer);
  };
}

support::Result<support::Context> Authenticate(const support::Context& ctx, bool force) {
  auto login = session::Authenticate(ctx, config::GetVantorelAPIKey(), force);
  if (!login) return std::unexpected(login.error());
  if (support::Error err = config::SetVantorelAuthInfo(Slugs(login->Context), login->Info.APIKey, login->Info.WorkspaceID,
                                                       login->Info.CustomerID)) {
    return std::unexpected(support::Errorf("failed to save API key: %w", err));
  }
  return login->Context;
}

support::Result<support::Context> UseExistingAPIKeyIfAvailable(const support::Context& ctx) {
  const std::string key = config::GetVantorelAPIKey();
  if (key.empty()) return ctx;
  auto withSession = session::NewContextWithSDK(ctx, key);
  if (!withSession) return std::unexpected(withSession.error());
  auto workspace = session::GetWorkspaceIDFromContext(*withSession);
  if (!workspace) return std::unexpected(workspace.error());
  // The key works either way; a configuration that cannot be written is no reason to stop.
  (void)config::SetVantorelAuthInfo(Slugs(*withSession), key, *workspace, "");
  return *withSession;
}

support::Error Logout(const support::Context& ctx) {
  if (support::Error err = config::ClearVantorelAuthInfo()) return support::Errorf("failed to remove API key: %w", err);
  log::From(ctx).WithInteractiveOnly().Success("Logout successful!");
  return {};
}

support::Error ConfirmWorkspace(const support::Context& ctx) {
  const char* env = std::getenv("VANTOREL_CONFIRM_WORKSPACE");
  if (env == nullptr || *env == '\0') return {};
  auto workspaceID = session::GetWorkspaceIDFromContext(ctx);
  if (!workspaceID) return {};
  auto platform = sdk::InitSDK();
  if (!platform) return {};
  auto workspace = (*platform)->GetWorkspaceByID(ctx, *workspaceID);
  if (!workspace || workspace->StatusCode != 200 || !workspace->Workspace) return {};
  auto organization = (*platform)->GetOrganization(ctx, workspace->Workspace->OrganizationID);
  if (!organization || organization->StatusCode != 200 || !organization->Organization) return {};
  const auto& ws = *workspace->Workspace;
  const auto& org = *organization->Organization;
  const std::string& wsLabel = NameOr(ws.Name, ws.Slug);
  const std::string& orgLabel = NameOr(org.Name, org.Slug);
  if (*workspaceID != "self" && !org.Internal.value_or(false)) {
    if (Confirm()(support::Sprintf("You are about to run this command in workspace: %s/%s", orgLabel, wsLabel), false)) {
      return {};
    }
    return support::New("command cancelled by user");
  }
  log::From(ctx).Infof("Running command in workspace: %s/%s", orgLabel, wsLabel);
  return {};
}

}  // namespace cli::auth
