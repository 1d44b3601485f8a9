// Registry references of workflow inputs, checked against the login, and tags of existing
// revisions.
//
// `ResolveVantorelRegistryBundle` needs a logged-in context (organisation and workspace
// slugs). A reference of another organisation or workspace than the login's is refused unless
// the user configuration stores a key for the login's organisation and workspace, or the login
// is the platform's own organisation "vantorel-self"; then the bundle is downloaded into a
// folder of `outputPath` (download/registry.h).
//
//   auto bundle = registry::ResolveVantorelRegistryBundle(ctx, input, tempDir);
//   if (!bundle) return bundle.error();   // "organization mismatch: other != acme"
//
// Thread-safety: no shared state of its own; the file cache guards its entries.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/internal/download/registry.h"
#include "config/workflow/workflow.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::registry {

support::Result<std::shared_ptr<download::DownloadedRegistryOpenAPIBundle>> ResolveVantorelRegistryBundle(
    const support::Context& ctx, const ::config::workflow::Document& document, std::string_view outputPath);

// Adds `tags` to the revision `revisionDigest` of the namespace through the platform API.
support::Error AddTags(const support::Context& ctx, const std::string& namespaceName, const std::string& revisionDigest,
                       const std::vector<std::string>& tags);

}  // namespace cli::registry
