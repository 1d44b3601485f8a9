#include "openapi/marshaller/writer.h"

#include <ostream>

#include "openapi/json/json.h"
#include "openapi/marshaller/alias_walk.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/model.h"
#include "openapi/marshaller/syncer.h"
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
    if (node->Kind == y::Kind::Alias && node->Alias) Visit(node->Alias, key, true);
    walk.Leave();
  }
};

}  // namespace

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
