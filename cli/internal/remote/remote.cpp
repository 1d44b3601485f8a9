/*
 * Lists the latest generations of a workspace, at most one per source namespace and five in total.
 * Target events are fetched, sorted newest first and filtered to those with complete GitHub and
 * source details. A namespace is then kept only if the registry holds a revision of it tagged
 * "main", since the returned registry address points at that tag. Workspace and organization come
 * from the context, so it must carry them before the call.
 */
#include "cli/internal/remote/remote.h"

#include <algorithm>
#include <set>

#include "cli/internal/sdk/sdk.h"
#include "config/workflow/workflow.h"

namespace cli::remote {

namespace shared = platform_client::shared;

namespace {

// An empty string counts as missing, just like an unset value.
bool Present(const std::optional<std::string>& v) { return v && !v->empty(); }

}  // namespace

// A workspace without any events is an error, while events that all fail the filter give an empty
// list.
support::Result<std::vector<RecentGeneration>> GetRecentWorkspaceGenerations(const support::Context& ctx) {
  auto workspaceID = core::auth::GetWorkspaceIDFromContext(ctx);
  if (!workspaceID) return std::unexpected(workspaceID.error());
  // The "self" workspace gets an empty list before a client is even created.
  if (*workspaceID == "self") return std::vector<RecentGeneration>{};
  auto client = sdk::InitSDK();
  if (!client) return std::unexpected(client.error());
  auto res = (*client)->Events->GetTargets(ctx, {});
  if (!res) return std::unexpected(res.error());
  std::vector<shared::TargetSDK> targets = res->TargetSDKList.value_or(std::vector<shared::TargetSDK>{});
  if (targets.empty()) return std::unexpected(support::Errorf("no events found for workspace %s", *workspaceID));
  std::stable_sort(targets.begin(), targets.end(), [](const shared::TargetSDK& a, const shared::TargetSDK& b) {
    // The arguments are swapped to sort in descending order; events with equal times keep the
    // order they arrived in.
    return b.LastEventCreatedAt.Before(a.LastEventCreatedAt);
  });

  std::vector<RecentGeneration> out;
  std::set<std::string> taken;
  for (const shared::TargetSDK& t : targets) {
    const bool qualifies = !t.GenerateTarget.empty() && t.GhActionRunLink && Present(t.GhActionOrganization) &&
                           Present(t.GhActionRepository) && t.GenerateTargetName && t.SourceNamespaceName;
    // Because of the sort, the first event kept for a namespace is its newest, and older ones are
    // skipped. A namespace without a "main" revision is not recorded, so its next qualifying event
    // looks it up again.
    if (!qualifies || taken.contains(*t.SourceNamespaceName)) continue;
    if (hasMainRevision(ctx, *client, *t.SourceNamespaceName)) {
      taken.insert(*t.SourceNamespaceName);
      auto uri = GetRegistryUriForSource(ctx, *t.SourceNamespaceName);
      if (!uri) return std::unexpected(uri.error());
      out.push_back(RecentGeneration{.CreatedAt = t.LastEventCreatedAt.TimePoint(),
                                     .ID = t.ID,
                                     .TargetName = *t.GenerateTargetName,
                                     .Target = t.GenerateTarget,
                                     .SourceNamespace = *t.SourceNamespaceName,
                                     .Success = t.Success.value_or(false),
                                     .Published = false,
                                     .RegistryUri = *uri,
                                     .GitRepoOrg = t.GhActionOrganization,
                                     .GitRepo = t.GhActionRepository,
                                     .GenerateConfig = t.GenerateConfigPostVersion});
    }
    // The fifth accepted namespace makes the size 5, which ends the loop and spares further
    // revision requests.
    if (taken.size() > 4) break;
  }
  return out;
}

// A failed request or an absent list counts as "no main revision", so the caller skips that
// namespace instead of failing as a whole.
bool hasMainRevision(const support::Context& ctx, const core::auth::SDKPtr& client, const std::string& namespaceName) {
  auto res = client->Artifacts->GetRevisions(ctx, namespaceName);
  if (!res || !res->GetRevisionsResponse || !res->GetRevisionsResponse->Items) return false;
  for (const shared::Revision& r : *res->GetRevisionsResponse->Items) {
    if (r.Tags && std::find(r.Tags->begin(), r.Tags->end(), "main") != r.Tags->end()) return true;
  }
  return false;
}

// For organization "acme", workspace "dev" and namespace "pets" the result is the registry host
// followed by "/acme/dev/pets:main". Either slug being empty is an error, as the path would lack a
// segment.
support::Result<std::string> GetRegistryUriForSource(const support::Context& ctx, const std::string& namespaceName) {
  const std::string org = core::auth::GetOrgSlugFromContext(ctx);
  const std::string workspace = core::auth::GetWorkspaceSlugFromContext(ctx);
  if (org.empty() || workspace.empty()) {
    return std::unexpected(support::New("could not generate registry uri: missing organization or workspace slug"));
  }
  return support::Sprintf("%s/%s/%s/%s:main", ::config::workflow::kRegistryHost, org, workspace, namespaceName);
}

}  // namespace cli::remote
