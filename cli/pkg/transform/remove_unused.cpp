// Removing the components nothing refers to, to a fixed point.
//
// What is unused is decided by the reachability walk the linter's unused-component rule
// shares (openapi/openapi/unused_components.h): the uses are the `$ref` texts of the node
// tree, wherever they stand, and a component used only by removed components goes in a later
// pass. The removals and their messages are those of pass after pass over the whole document;
// the document is rewritten and read again once.
#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/log/log.h"
#include "cli/pkg/transform/internal.h"
#include "cli/pkg/transform/transform.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/unused_components.h"
#include "support/yaml/node.h"

namespace cli::transform {
namespace oa = ::openapi::openapi;
namespace y = support::yaml;

y::NodePtr treeOf(const oa::OpenAPI& doc) {
  const auto* core = doc.GetCore();
  if (!core) return nullptr;
  return core->GetDocumentNode() ? core->GetDocumentNode() : core->GetRootNode();
}

support::Result<Document> RemoveOrphans(const support::Context& ctx, Document doc, const Empty&) {
  return removeOrphansAt(ctx, std::move(doc), "");
}

support::Result<Document> removeOrphansAt(const support::Context& ctx, Document doc, std::string_view location) {
  const log::Logger logger = log::From(ctx);
  if (!doc || !doc->Components) return doc;
  auto root = syncDoc(ctx, *doc);
  if (!root) return std::unexpected(root.error());
  const auto unused = oa::FindUnusedComponents(
      treeOf(*doc), oa::UnusedComponentsOptions{.Location = std::string(location), .Self = doc->GetSelf()});
  // The entries to cut, per mapping, in position order.
  std::map<y::Node*, std::vector<std::size_t>> gone;
  for (const oa::UnusedComponent& c : unused) {
    if (!oa::IsPrunableComponentKind(c.Kind)) continue;
    if (c.Kind == "schemas" || c.Kind == "responses") {
      // Names are shown as written, not read as markup.
      logger.Printf("dropped #/components/%s/%s\n", c.Kind, charm::styles::EscapeMarkdown(c.Name));
    }
    gone[c.KindMap.get()].push_back(c.Entry);
  }
  if (gone.empty()) return doc;
  for (auto& [map, entries] : gone) {
    std::sort(entries.begin(), entries.end());
    std::vector<y::NodePtr> kept;
    kept.reserve(map->Content.size());
    std::size_t g = 0;
    for (std::size_t i = 0; i < map->Content.size(); ++i) {
      while (g < entries.size() && entries[g] + 1 < i) ++g;
      if (g < entries.size() && (i == entries[g] || i == entries[g] + 1)) continue;
      kept.push_back(std::move(map->Content[i]));
    }
    map->Content = std::move(kept);
  }
  return reloadFromYAML(ctx, treeOf(*doc));
}

}  // namespace cli::transform
