// Fetching the remote documents of a whole-document resolution ahead of it, in parallel.
//
// A pass over a whole document (`OpenAPI::ResolveAllReferences`) resolves its references one
// after the other; left to itself it would fetch the documents of remote references one at a
// time, so that a few slow servers add up. `PrefetchRemoteDocuments` first gathers the `$ref`s
// of the entry document's tree, works out the distinct remote documents they name (each URL
// once), fetches them on a small bounded pool and keeps each one that parses in the root
// document's caches, where the resolution then finds it; then it does the same for the
// references of the documents it fetched, level by level. A fetch that fails is remembered in
// the pass's memo (`FailedFetches`), so that the resolution reports that failure for every
// reference to the URL instead of asking the server again. Every fetch is bound to the context,
// whose deadline is the whole pass's.
//
// Where references may lead (`ResolveOptions::Access`) holds for the fetches here too; nothing
// is fetched with `DisableExternalRefs` set.
#pragma once

#include <string>
#include <unordered_map>

#include "openapi/references/resolution.h"
#include "support/context.h"
#include "support/yaml/node.h"

namespace openapi::references {

// The fetches of a pass that failed, by absolute URL (kept in the pass's memo).
struct FailedFetches final : detail::ResolveMemo::Extension {
  std::unordered_map<std::string, support::Error> ByURL;
};

struct PrefetchOptions {
  int MaxParallel = 4;
  int MaxLevels = 16;        // documents reached through this many fetched documents at most
  int MaxDocuments = 1000;   // fetched in all
};

// `tree`: the entry document's YAML tree; `opts`: the pass's options (root document, base
// location, access, client, memo).
void PrefetchRemoteDocuments(const support::Context& ctx, const support::yaml::NodePtr& tree, const ResolveOptions& opts,
                             const PrefetchOptions& limits = {});

}  // namespace openapi::references
