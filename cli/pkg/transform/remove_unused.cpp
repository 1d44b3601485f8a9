// Removing the components nothing refers to, to a fixed point.
//
// The uses are read from the `$ref` texts of the node tree. Instead of rewriting and
// re-reading the document once per link of a chain of unused components, the passes run on
// the reference graph in memory: each holder (the document outside the six pruned maps, and
// every component of them) knows the components it names, each component how many living
// holders name it. A pass removes the living components no living holder names, in the order
// of the maps and of their entries; their removal lowers the counts of what they named, and
// what drops to zero is the next pass. The document is then rewritten and read again once.
// The removals and their messages are those of pass after pass over the whole document.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/log/log.h"
#include "cli/pkg/transform/internal.h"
#include "cli/pkg/transform/transform.h"
#include "openapi/openapi/openapi.h"
#include "support/yaml/node.h"

namespace cli::transform {
namespace oa = ::openapi::openapi;
namespace y = support::yaml;

namespace {

struct KindRow {
  std::string_view kind;
  bool reported;
};
// The pruned maps, in the order they are examined.
constexpr std::array<KindRow, 6> kKinds{{{"schemas", true},
                                         {"responses", true},
                                         {"parameters", false},
                                         {"examples", false},
                                         {"requestBodies", false},
                                         {"headers", false}}};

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

// One component of a pruned map.
struct Component {
  int kind = 0;            // row of kKinds
  std::size_t entry = 0;   // position of its key in the map's content
  std::string name;
  std::vector<int> names;  // the components its subtree names (each once)
  int count = 0;           // living holders that name it
  bool removed = false;
};

// The reference graph of a document: which holder names which component.
class Graph {
 public:
  explicit Graph(std::array<y::Node*, 6> maps) : maps_(maps) {
    for (int k = 0; k < 6; ++k) {
      const y::Node* map = maps_[k];
      if (!map) continue;
      for (std::size_t i = 0; i + 1 < map->Content.size(); i += 2) {
        const y::Node* key = map->Content[i].get();
        if (!key || key->Kind != y::Kind::Scalar) continue;
        const int id = static_cast<int>(components_.size());
        components_.push_back(Component{.kind = k, .entry = i, .name = key->Value, .names = {}, .count = 0, .removed = false});
        byName_[Key(k, key->Value)].push_back(id);
      }
    }
  }

  // Records the uses: everything outside the pruned maps' entries names for holder -1, each
  // entry's value for its component.
  void Collect(const y::NodePtr& tree) {
    std::unordered_set<const y::Node*> pruned;
    for (const y::Node* m : maps_) {
      if (m) pruned.insert(m);
    }
    std::vector<int> outside;
    {
      Walker w{*this, outside, pruned};
      w.Visit(tree.get());
    }
    for (int id : outside) ++components_[id].count;
    for (std::size_t c = 0; c < components_.size(); ++c) {
      const Component& comp = components_[c];
      const y::Node* map = maps_[comp.kind];
      std::vector<int> names;
      Walker w{*this, names, {}};
      w.Visit(map->Content[comp.entry + 1].get());
      components_[c].names = std::move(names);
      for (int id : components_[c].names) ++components_[id].count;
    }
  }

  // The passes: each removes the living components that no living holder names.
  void Prune(const log::Logger& logger) {
    std::vector<int> pass;
    for (std::size_t c = 0; c < components_.size(); ++c) {
      if (components_[c].count == 0) pass.push_back(static_cast<int>(c));
    }
    while (!pass.empty()) {
      // Component ids are already in map order, then entry order.
      std::sort(pass.begin(), pass.end());
      for (int id : pass) components_[id].removed = true;
      for (int id : pass) {
        const Component& comp = components_[id];
        if (!kKinds[comp.kind].reported) continue;
        // Names are shown as written, not read as markup.
        logger.Printf("dropped #/components/%s/%s\n", kKinds[comp.kind].kind, charm::styles::EscapeMarkdown(comp.name));
      }
      std::vector<int> next;
      for (int id : pass) {
        for (int t : components_[id].names) {
          Component& target = components_[t];
          if (target.removed) continue;
          if (--target.count == 0) next.push_back(t);
        }
      }
      pass = std::move(next);
    }
  }

  // Whether anything goes; the removed entries are cut out of their maps.
  bool RemoveFromTree() {
    std::array<std::vector<std::size_t>, 6> gone;
    bool any = false;
    for (const Component& c : components_) {
      if (!c.removed) continue;
      gone[c.kind].push_back(c.entry);
      any = true;
    }
    for (int k = 0; k < 6; ++k) {
      if (gone[k].empty()) continue;
      y::Node* map = maps_[k];
      std::vector<y::NodePtr> kept;
      kept.reserve(map->Content.size());
      std::size_t g = 0;
      for (std::size_t i = 0; i < map->Content.size(); ++i) {
        if (g < gone[k].size() && (i == gone[k][g] || i == gone[k][g] + 1)) {
          if (i == gone[k][g] + 1) ++g;
          continue;
        }
        kept.push_back(std::move(map->Content[i]));
      }
      map->Content = std::move(kept);
    }
    return any;
  }

 private:
  static std::string Key(int kind, std::string_view name) {
    std::string k(1, static_cast<char>('0' + kind));
    k += name;
    return k;
  }

  void Use(std::string_view ref, std::vector<int>& out) const {
    for (bool decoded : {false, true}) {
      const ComponentUse use = componentOfReference(ref, decoded);
      if (use.kind.empty()) continue;
      for (int k = 0; k < 6; ++k) {
        if (kKinds[k].kind != use.kind) continue;
        auto it = byName_.find(Key(k, use.name));
        if (it == byName_.end()) continue;
        for (int id : it->second) out.push_back(id);
      }
    }
  }

  // Walks one holder's subtree. Aliases are followed once each, so that a use that reaches the
  // holder through an anchor counts for it.
  struct Walker {
    const Graph& g;
    std::vector<int>& out;
    std::unordered_set<const y::Node*> pruned;
    std::unordered_set<const y::Node*> seen{};

    void Visit(const y::Node* node) {
      std::vector<const y::Node*> stack{node};
      while (!stack.empty()) {
        const y::Node* n = stack.back();
        stack.pop_back();
        if (!n) continue;
        switch (n->Kind) {
          case y::Kind::Alias:
            if (n->Alias() && seen.insert(n->Alias().get()).second) stack.push_back(n->Alias().get());
            break;
          case y::Kind::Document:
          case y::Kind::Sequence:
            for (auto it = n->Content.rbegin(); it != n->Content.rend(); ++it) stack.push_back(it->get());
            break;
          case y::Kind::Mapping: {
            const bool skipValues = pruned.contains(n);
            for (std::size_t i = 0; i + 1 < n->Content.size(); i += 2) {
              const y::Node* key = n->Content[i].get();
              const y::Node* value = n->Content[i + 1].get();
              if (skipValues && key && key->Kind == y::Kind::Scalar) continue;
              if (key && key->Kind == y::Kind::Scalar && key->Value == "$ref" && value &&
                  value->Kind == y::Kind::Scalar) {
                g.Use(value->Value, out);
              }
              stack.push_back(value);
            }
            break;
          }
          default:
            break;
        }
      }
      std::sort(out.begin(), out.end());
      out.erase(std::unique(out.begin(), out.end()), out.end());
    }
  };

  std::array<y::Node*, 6> maps_;
  std::vector<Component> components_;
  std::unordered_map<std::string, std::vector<int>> byName_;
};

y::Node* MappingValue(y::Node* mapping, std::string_view key) {
  if (!mapping || mapping->Kind != y::Kind::Mapping) return nullptr;
  for (std::size_t i = 0; i + 1 < mapping->Content.size(); i += 2) {
    const y::Node* k = mapping->Content[i].get();
    if (k && k->Kind == y::Kind::Scalar && k->Value == key) return mapping->Content[i + 1].get();
  }
  return nullptr;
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
  const log::Logger logger = log::From(ctx);
  if (!doc || !doc->Components) return doc;
  auto root = syncDoc(ctx, *doc);
  if (!root) return std::unexpected(root.error());
  y::Node* components = MappingValue(root->get(), "components");
  std::array<y::Node*, 6> maps{};
  for (std::size_t k = 0; k < kKinds.size(); ++k) {
    y::Node* m = MappingValue(components, kKinds[k].kind);
    maps[k] = m && m->Kind == y::Kind::Mapping ? m : nullptr;
  }
  Graph graph(maps);
  graph.Collect(treeOf(*doc));
  graph.Prune(logger);
  if (!graph.RemoveFromTree()) return doc;
  return reloadFromYAML(ctx, treeOf(*doc));
}

}  // namespace cli::transform
