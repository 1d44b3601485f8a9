// Access to the workspace whose CLI events `repro` reads.
#include <nlohmann/json.hpp>

#include "cli/cmd/repro.h"
#include "cli/internal/auth/auth.h"
#include "cli/internal/config/config.h"
#include "cli/internal/log/log.h"
#include "core/auth/session.h"
#include "support/http/http.h"
#include "support/http/query.h"

#ifndef VANTOREL_ADMIN_WORKSPACE_SLUG
#define VANTOREL_ADMIN_WORKSPACE_SLUG "vantorel-self"
#endif
#ifndef VANTOREL_TEST_ORG_SLUG
#define VANTOREL_TEST_ORG_SLUG "test"
#endif
#ifndef VANTOREL_TEST_WORKSPACE_SLUG
#define VANTOREL_TEST_WORKSPACE_SLUG "org-test-workspace"
#endif

namespace cli::cmd {

std::string AdminWorkspaceSlug() { return VANTOREL_ADMIN_WORKSPACE_SLUG; }
std::string TestOrgSlug() { return VANTOREL_TEST_ORG_SLUG; }
std::string TestWorkspaceSlug() { return VANTOREL_TEST_WORKSPACE_SLUG; }

support::Result<std::string> resolveWorkspaceIDFromSlugs(const support::Context& ctx, const std::string& orgSlug,
                                                         const std::string& workspaceSlug) {
  const std::string key = config::GetVantorelAPIKey();
  if (key.empty()) return std::unexpected(support::New("no API key available"));
  // The key goes only to the platform server the session accepts (VANTOREL_SERVER_URL when it
  // names an allowed one).
  std::string base = core::auth::GetServerURL();
  while (base.ends_with("/")) base.pop_back();
  support::http::Values query;
  query["organization_slug"] = {orgSlug};
  query["workspace_slug"] = {workspaceSlug};
  support::http::Request req{.Method = "GET", .URL = base + "/v1/admin/workspace?" + support::http::EncodeValues(query)};
  req.Header.Set("x-api-key", key);
  req.CredentialHeaders = {"x-api-key"};
  req.Ctx = ctx;
  auto res = support::http::Client{}.Do(req);
  if (!res) return std::unexpected(support::Errorf("failed to call admin workspace endpoint: %w", res.error()));
  if (res->StatusCode != 200) return std::unexpected(support::Errorf("admin workspace endpoint returned %d", res->StatusCode));
  auto body = nlohmann::json::parse(res->Body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    return std::unexpected(support::Errorf("failed to decode workspace response: %w", support::New("invalid JSON object")));
  }
  std::string id;
  if (auto it = body.find("id"); it != body.end() && !it->is_null()) {
    if (!it->is_string()) {
      return std::unexpected(support::Errorf("failed to decode workspace response: %w", support::New("id is not a string")));
    }
    id = it->get<std::string>();
  }
  log::From(ctx).Infof("Resolved workspace %s/%s to ID: %s", orgSlug, workspaceSlug, id);
  return id;
}

namespace {

using Access = std::pair<support::Context, std::string>;

support::Result<Access> AdminAccess(const support::Context& ctx, const std::string& org, const std::string& workspace) {
  log::From(ctx).Infof("Using admin workspace credentials to access %s/%s", org, workspace);
  auto id = resolveWorkspaceIDFromSlugs(ctx, org, workspace);
  if (!id) return std::unexpected(support::Errorf("failed to resolve workspace ID: %w", id.error()));
  return Access{ctx, *id};
}

support::Error ExpectWorkspace(const support::Context& ctx, const std::string& org, const std::string& workspace) {
  const std::string gotOrg = core::auth::GetOrgSlugFromContext(ctx);
  const std::string gotWorkspace = core::auth::GetWorkspaceSlugFromContext(ctx);
  if (gotOrg == org && gotWorkspace == workspace) return {};
  return support::Errorf(
      "authenticated to %s/%s but expected %s/%s. Please run 'vantorel auth switch' and select the correct workspace",
      gotOrg, gotWorkspace, org, workspace);
}

}  // namespace

support::Result<std::pair<support::Context, std::string>> ensureCorrectWorkspace(const support::Context& ctx,
                                                                                 const std::string& org,
                                                                                 const std::string& workspace) {
  const log::Logger logger = log::From(ctx);
  const std::string currentOrg = core::auth::GetOrgSlugFromContext(ctx);
  const std::string currentWorkspace = core::auth::GetWorkspaceSlugFromContext(ctx);
  if (currentWorkspace == AdminWorkspaceSlug()) return AdminAccess(ctx, org, workspace);
  if (currentOrg == org && currentWorkspace == workspace) {
    logger.Infof("Already authenticated to workspace %s/%s", org, workspace);
    return Access{ctx, ""};
  }
  if (org == TestOrgSlug() && workspace == TestWorkspaceSlug()) {
    logger.Warn("Using test workspace credentials, continuing with current authentication");
    return Access{ctx, ""};
  }
  if (const std::string saved = config::GetWorkspaceAPIKey(org, workspace); !saved.empty()) {
    logger.Infof("Switching to workspace %s/%s", org, workspace);
    if (support::Error err = config::ClearVantorelAuthInfo()) return std::unexpected(err);
    if (support::Error err = config::SetVantorelAPIKey(saved)) return std::unexpected(err);
    auto login = auth::Authenticate(ctx, false);
    if (!login) return std::unexpected(support::Errorf("failed to authenticate with saved workspace key: %w", login.error()));
    // A key stored under the workspace's name may belong elsewhere (or VANTOREL_API_KEY wins).
    if (support::Error err = ExpectWorkspace(*login, org, workspace)) return std::unexpected(err);
    return Access{*login, ""};
  }
  // The login below goes through the browser: without a terminal nobody would follow it.
  if (!auth::BrowserLoginPossible()) {
    return std::unexpected(support::Errorf(
        "not authenticated to workspace %s/%s, and the browser login needs a terminal: set VANTOREL_API_KEY to a key "
        "of that workspace, or run 'vantorel auth login' on a terminal",
        org, workspace));
  }
  logger.Warnf("Not authenticated to workspace %s/%s", org, workspace);
  logger.Info("Please authenticate with: vantorel auth login");
  logger.Infof("Then select the workspace %s when prompted", org + "@" + workspace);
  auto login = auth::Authenticate(ctx, true);
  if (!login) return std::unexpected(support::Errorf("authentication failed: %w", login.error()));
  if (core::auth::GetWorkspaceSlugFromContext(*login) == AdminWorkspaceSlug()) return AdminAccess(*login, org, workspace);
  if (support::Error err = ExpectWorkspace(*login, org, workspace)) return std::unexpected(err);
  return Access{*login, ""};
}

}  // namespace cli::cmd
