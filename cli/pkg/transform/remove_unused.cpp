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
#include <unordered_set>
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

namespace {

void collectRefsRecursive(const y::Node* node, std::unordered_set<std::string>& refs) {
  if (!node) return;
  switch (node->Kind) {
    case y::Kind::Document:
    case y::Kind::Sequence:
      for (const y::NodePtr& c : node->Content) collectRefsRecursive(c.get(), refs);
      return;
    case y::Kind::Mapping:
      for (std::size_t i = 0; i + 1 < node->Content.size(); i += 2) {
        const y::Node* key = node->Content[i].get();
        const y::Node* value = node->Content[i + 1].get();
        if (key && key->Kind == y::Kind::Scalar && key->Value == "$ref" && value && value->Kind == y::Kind::Scalar) {
          refs.insert(value->Value);
        }
        collectRefsRecursive(value, refs);
      }
      return;
    default:
      return;
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string Unescape(std::string_view token) {
  std::string out;
  out.reserve(token.size());
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '~' && i + 1 < token.size() && (token[i + 1] == '0' || token[i + 1] == '1')) {
      out += token[i + 1] == '0' ? '~' : '/';
      ++i;
    } else {
      out += token[i];
    }
  }
  return out;
}

}  // namespace

std::unordered_set<std::string> collectAllRefs(const y::NodePtr& node) {
  std::unordered_set<std::string> refs;
  collectRefsRecursive(node.get(), refs);
  return refs;
}

ComponentUse componentOfReference(std::string_view ref, bool decoded) {
  constexpr std::string_view kPrefix = "#/components/";
  if (!ref.starts_with("#")) return {};
  std::string fragment = decoded ? PercentDecode(ref) : std::string(ref);
  if (!std::string_view(fragment).starts_with(kPrefix)) return {};
  std::string_view rest = std::string_view(fragment).substr(kPrefix.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return {};
  std::string_view kind = rest.substr(0, slash);
  std::string_view name = rest.substr(slash + 1);
  name = name.substr(0, name.find('/'));
  return ComponentUse{.kind = Unescape(kind), .name = Unescape(name)};
}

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
