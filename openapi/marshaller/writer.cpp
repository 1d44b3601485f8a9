#include "openapi/marshaller/writer.h"

#include <cstdint>
#include <ostream>
#include <unordered_set>

#include "openapi/json/json.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/model.h"
#include "openapi/marshaller/syncer.h"
#include "support/yaml/yaml.h"

namespace openapi::marshaller {

using support::Error;

namespace {

namespace y = support::yaml;

// The number of nodes reachable without following aliases (bounded by depth).
std::int64_t TreeSize(const y::Node* n, int depth) {
  if (!n || depth > y::kMaxDepth) return 0;
  std::int64_t size = 1;
  for (const y::NodePtr& c : n->Content) size += TreeSize(c.get(), depth + 1);
  return size;
}

struct StyleReset {
  const yml::Config& config;
  std::int64_t budget;
  std::unordered_set<const y::Node*> path;

  void Visit(const y::NodePtr& node, bool key) {
    if (!node || budget < 0 || path.size() > static_cast<std::size_t>(y::kMaxDepth)) return;
    if (!path.insert(node.get()).second) return;  // already on the current path: a cycle
    if (node->Kind == y::Kind::Scalar && node->Tag == "!!str")
      node->Style = key ? config.KeyStringStyle : config.ValueStringStyle;
    else
      node->Style = y::Style::Default;
    if (node->Kind == y::Kind::Mapping) {
      for (std::size_t i = 0; i < node->Content.size(); ++i) Visit(node->Content[i], i % 2 == 0);
    } else if (node->Kind == y::Kind::Document || node->Kind == y::Kind::Sequence) {
      for (const y::NodePtr& c : node->Content) Visit(c, false);
    }
    if (node->Kind == y::Kind::Alias && node->Alias) {
      --budget;
      Visit(node->Alias, key);
    }
    path.erase(node.get());
  }
};

}  // namespace

void resetNodeStylesForYAMLRecursive(const y::NodePtr& node, const yml::Config& config, bool key) {
  StyleReset reset{config, 10000 + 100 * TreeSize(node.get(), 0), {}};
  reset.Visit(node, key);
}

Error CoreModel::Marshal(const support::Context& ctx, std::ostream& out) const {
  const std::shared_ptr<yml::Config> config = yml::GetConfigFromContext(ctx);
  const bool yaml = config->OutputFormat.str() == "yaml";
  const y::NodePtr& node = yaml && DocumentNode ? DocumentNode : RootNode;
  if (config->OutputFormat.str() == "json") {
    const std::string_view unit = config->IndentationStyle.str() == "tab"     ? "\t"
                                  : config->IndentationStyle.str() == "space" ? " "
                                                                              : "";
    return json::YAMLToJSONWithConfig(node, unit, config->Indentation, config->TrailingNewline, out);
  }
  if (!yaml) return support::Errorf("unsupported output format: %s", config->OutputFormat.str());
  if (config->OriginalFormat.str() == "json") resetNodeStylesForYAMLRecursive(node, *config, false);
  y::Node none;
  support::Result<std::string> text = y::Emit(node ? *node : none, y::EmitOptions{config->Indentation});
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
