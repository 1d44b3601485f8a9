#include "openapi/marshaller/writer.h"

#include <ostream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "openapi/json/json.h"
#include "openapi/json/keep_layout.h"
#include "openapi/marshaller/alias_walk.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/model.h"
#include "openapi/marshaller/syncer.h"
#include "support/yaml/source.h"
#include "support/yaml/yaml.h"

namespace openapi::marshaller {

using support::Error;

namespace {

namespace y = support::yaml;

struct StyleReset {
  const yml::Config& config;
  detail::AliasWalk walk;

  void Visit(const y::NodePtr& node, bool key, bool via_alias) {
    if (!walk.Enter(node.get(), via_alias)) return;
    if (node->Kind == y::Kind::Scalar && node->Tag == "!!str")
      node->Style = key ? config.KeyStringStyle : config.ValueStringStyle;
    else
      node->Style = y::Style::Default;
    if (node->Kind == y::Kind::Mapping) {
      for (std::size_t i = 0; i < node->Content.size(); ++i) Visit(node->Content[i], i % 2 == 0, false);
    } else if (node->Kind == y::Kind::Document || node->Kind == y::Kind::Sequence) {
      for (const y::NodePtr& c : node->Content) Visit(c, false, false);
    }
    if (node->Kind == y::Kind::Alias && node->Alias()) Visit(node->Alias(), key, true);
    walk.Leave();
  }
};

// Anchors whose node an edit took out of the tree while aliases to it stay: the first alias
// left (in document order) takes the node's content and anchor, and the later ones stand for
// it, so that the written text reads back. The alias node is changed in place, so a model
// holding it as its value node keeps holding what is written.
class AnchorAdoption {
 public:
  explicit AnchorAdoption(const y::Node* root) { Reach(root, 0); }

  void Visit(y::Node* n, int depth) {
    if (n == nullptr || depth > y::kMaxDepth || !visited_.insert(n).second) return;
    if (n->Kind == y::Kind::Alias) {
      const y::Node* target = n->Alias().get();
      if (target == nullptr || reachable_.contains(target)) return;
      if (auto it = adopted_.find(target); it != adopted_.end()) {
        n->SetAlias(it->second);
        return;
      }
      const y::NodePtr source = n->Alias();  // kept alive while its content is taken over
      n->Kind = source->Kind;
      n->Tag = source->Tag.str();
      n->Value = source->Value;
      n->SetAnchor(source->Anchor().str());
      n->Content = source->Content;
      n->Style = source->Style;
      n->SetAlias(nullptr);
      adopted_.emplace(target, Self(n));
      // What the taken content holds is in the tree now.
      Reach(n, 0);
      for (const y::NodePtr& c : n->Content) Visit(c.get(), depth + 1);
      return;
    }
    for (const y::NodePtr& c : n->Content) Visit(c.get(), depth + 1);
  }

  bool AnyDangling(const std::vector<const y::Node*>& aliases) const {
    for (const y::Node* a : aliases)
      if (a->Alias() && !reachable_.contains(a->Alias().get())) return true;
    return false;
  }

  // Handles on the tree's nodes, to point later aliases at an adopted one.
  void Own(const y::NodePtr& root) { OwnAll(root, 0); }

 private:
  void Reach(const y::Node* n, int depth) {
    if (n == nullptr || depth > y::kMaxDepth || n->Kind == y::Kind::Alias) return;
    if (!reachable_.insert(n).second && depth > 0) return;
    for (const y::NodePtr& c : n->Content) Reach(c.get(), depth + 1);
  }
  void OwnAll(const y::NodePtr& n, int depth) {
    if (!n || depth > y::kMaxDepth || !owners_.emplace(n.get(), n).second) return;
    for (const y::NodePtr& c : n->Content) OwnAll(c, depth + 1);
  }
  y::NodePtr Self(const y::Node* n) const {
    auto it = owners_.find(n);
    return it == owners_.end() ? nullptr : it->second;
  }

  std::unordered_set<const y::Node*> reachable_;
  std::unordered_set<const y::Node*> visited_;
  std::unordered_map<const y::Node*, y::NodePtr> adopted_;
  std::unordered_map<const y::Node*, y::NodePtr> owners_;
};

// The aliases of the tree, in document order, and the nodes in it that declare an anchor (the
// tree itself is walked without following aliases).
void CollectAliases(const y::Node* n, std::vector<const y::Node*>& aliases, std::vector<const y::Node*>& anchored,
                    int depth) {
  if (n == nullptr || depth > y::kMaxDepth) return;
  if (n->Kind == y::Kind::Alias) {
    aliases.push_back(n);
    return;
  }
  if (!n->Anchor().empty()) anchored.push_back(n);
  for (const y::NodePtr& c : n->Content) CollectAliases(c.get(), aliases, anchored, depth + 1);
}

void AdoptRemovedAnchors(const y::NodePtr& root) {
  std::vector<const y::Node*> aliases, anchored;
  CollectAliases(root.get(), aliases, anchored, 0);
  if (aliases.empty()) return;  // the common case: one plain walk
  {
    // Usually every alias leads to an anchored node still in the tree: then nothing is
    // dangling, which the few anchored nodes tell without an index of the whole tree.
    const std::unordered_set<const y::Node*> anchors(anchored.begin(), anchored.end());
    bool all_found = true;
    for (const y::Node* a : aliases) all_found = all_found && (!a->Alias() || anchors.contains(a->Alias().get()));
    if (all_found) return;
  }
  AnchorAdoption adoption(root.get());
  if (!adoption.AnyDangling(aliases)) return;
  adoption.Own(root);
  adoption.Visit(root.get(), 0);
}

// Whether `config` still asks for the layout the source of `document` was read with: a caller
// who set another indentation (or format) wants the document laid out anew.
bool KeepsSourceLayout(const yml::Config& config, const y::NodePtr& document) {
  const y::Source* source = document ? y::SourceOf(*document) : nullptr;
  if (source == nullptr) return false;
  const std::shared_ptr<yml::Config> read = yml::GetConfigFromDoc(source->text, document);
  return read->OriginalFormat.str() == config.OutputFormat.str() && read->Indentation == config.Indentation &&
         read->IndentationStyle.str() == config.IndentationStyle.str();
}

}  // namespace

void adoptRemovedAnchors(const support::yaml::NodePtr& root) { AdoptRemovedAnchors(root); }

void resetNodeStylesForYAMLRecursive(const y::NodePtr& node, const yml::Config& config, bool key) {
  StyleReset reset{config, detail::AliasWalk(node.get())};
  reset.Visit(node, key, false);
}

Error CoreModel::Marshal(const support::Context& ctx, std::ostream& out) const {
  const std::shared_ptr<yml::Config> config = yml::GetConfigFromContext(ctx);
  const bool yaml = config->OutputFormat.str() == "yaml";
  const y::NodePtr& document = GetDocumentNode();
  const y::NodePtr& node = yaml && document ? document : RootNode;
  if (config->OutputFormat.str() == "json") {
    // An unedited document read as JSON is written as it was read.
    if (document && document->Content.size() == 1 && document->Content[0] == RootNode &&
        KeepsSourceLayout(*config, document)) {
      if (const y::Source* source = y::SourceOf(*document); source && source->json) {
        if (std::optional<std::string_view> same = y::UneditedText(*document)) {
          out << *same;
          if (!out) return support::Errorf("cannot write the document");
          return {};
        }
        // Edited: in the source's layout, only the edited values written anew.
        std::string text;
        Error err;
        if (json::WriteKeepingLayout(*document, text, err)) {
          if (err) return err;
          out << text;
          if (!out) return support::Errorf("cannot write the document");
          return {};
        }
      }
    }
    const std::string_view unit = config->IndentationStyle.str() == "tab"     ? "\t"
                                  : config->IndentationStyle.str() == "space" ? " "
                                                                              : "";
    return json::YAMLToJSONWithConfig(node, unit, config->Indentation, config->TrailingNewline, out);
  }
  if (!yaml) return support::Errorf("unsupported output format: %s", config->OutputFormat.str());
  if (config->OriginalFormat.str() == "json") resetNodeStylesForYAMLRecursive(node, *config, false);
  // An unedited document is its source text: no anchor of it can have gone.
  if (node && node->Kind == y::Kind::Document && KeepsSourceLayout(*config, node)) {
    if (std::optional<std::string_view> same = y::UneditedText(*node)) {
      out << *same;
      if (!out) return support::Errorf("cannot write the document");
      return {};
    }
  }
  AdoptRemovedAnchors(node);
  y::Node none;
  // Laid out anew, the source set aside on a copy of the document node (the tree is shared).
  y::Node fresh;
  const y::Node* write = node ? node.get() : &none;
  if (node && node->Kind == y::Kind::Document && y::SourceOf(*node) && !KeepsSourceLayout(*config, node)) {
    fresh = *node;
    y::DetachSource(fresh);
    write = &fresh;
  }
  support::Result<std::string> text = y::Emit(*write, y::EmitOptions{config->Indentation});
  if (!text) return text.error();
  out << *text;
  if (!out) return support::Errorf("cannot write the document");
  return {};
}

Error Marshal(const support::Context& ctx, support::reflect::AnyRef model, std::ostream& out) {
  namespace rf = support::reflect;
  rf::AnyRef m = model;
  while (m.Valid() && m.Kind() == rf::Kind::Optional && !m.IsNil()) m = m.Elem();
  if (!m.Valid() || m.Kind() == rf::Kind::Optional) return {};
  if (auto synced = Sync(ctx, m); !synced) return synced.error();
  const auto* access = m.Type().Ops<CoreAccessor>(true);
  rf::AnyRef core = access ? access->GetCore(m.Address()) : rf::AnyRef();
  const auto* modeler = core.Valid() ? core.Type().Ops<CoreModeler>(true) : nullptr;
  if (!modeler) return support::Errorf("core model does not implement CoreModeler");
  support::Context inner = ctx;
  if (std::shared_ptr<yml::Config> config = modeler->GetConfig(core.Address()))
    inner = yml::ContextWithConfig(ctx, config);
  return modeler->Marshal(core.Address(), inner, out);
}

}  // namespace openapi::marshaller
