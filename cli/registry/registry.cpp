/*
 * Turns the registry reference of a workflow input into a downloaded bundle, and posts tags for a
 * revision through the platform SDK. Both functions take the login from the context. The first
 * returns at the first check that fails, so the download starts only after the login, the syntax
 * and the ownership have been settled.
 */
#include "cli/registry/registry.h"

#include "cli/internal/config/config.h"
#include "cli/internal/log/log.h"
#include "core/auth/session.h"
#include "support/fs/fs.h"

namespace cli::registry {

namespace wf = ::config::workflow;

support::Result<std::shared_ptr<download::DownloadedRegistryOpenAPIBundle>> ResolveVantorelRegistryBundle(
    const support::Context& ctx, const wf::Document& document, std::string_view outputPath) {
  const std::string written = document.Location.Reference();
  log::From(ctx).Infof("Downloading bundle %s... to %s\n", written, outputPath);
  // Only the parent of `outputPath` is created, and before the login check, so a refused reference
  // can still leave that folder behind.
  if (support::Error err = support::fs::OS().MkdirAll(support::fs::Dir(outputPath), 0777)) return std::unexpected(err);

  const std::string org = core::auth::GetOrgSlugFromContext(ctx);
  const std::string workspace = core::auth::GetWorkspaceSlugFromContext(ctx);
  if (org.empty() || workspace.empty()) {
    return std::unexpected(support::New("unable to use vantorel registry reference without authenticating"));
  }
  // The resolved location is parsed, while messages quote it as written.
  auto ref = wf::ParseVantorelRegistryReference(document.Location.Resolve());
  if (!ref) return std::unexpected(support::Errorf("failed to parse vantorel registry reference %s", written));

  // The organisation is compared first, so a reference differing in both parts reports only the
  // organisation.
  if (config::GetWorkspaceAPIKey(org, workspace).empty() && org != "vantorel-self") {
    if (ref->OrganizationSlug != org) {
      return std::unexpected(support::Errorf("organization mismatch: %s != %s", ref->OrganizationSlug, org));
    }
    if (ref->WorkspaceSlug != workspace) {
      return std::unexpected(support::Errorf("workspace mismatch: %s != %s", ref->WorkspaceSlug, workspace));
    }
  }
  return download::DownloadRegistryOpenAPIBundle(ctx, *ref, outputPath);
}

support::Error AddTags(const support::Context& ctx, const std::string& namespaceName, const std::string& revisionDigest,
                       const std::vector<std::string>& tags) {
  auto sdk = core::auth::GetSDKFromContext(ctx);
  // Without an SDK in the context, nothing is posted.
  if (!sdk) return sdk.error();
  platform_client::shared::AddTags body;
  body.RevisionDigest = revisionDigest;
  body.Tags = tags;
  auto res = (*sdk)->Artifacts->PostTags(ctx, body, namespaceName);
  if (!res) return res.error();
  return {};
}

}  // namespace cli::registry
