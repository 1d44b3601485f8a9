/*
 * Writes a YAML node tree out as text through one of two encoders: the YAML emitter, or a JSON
 * writer that fills a string stream. The extension of the location decides whether the tree counts
 * as YAML; when it does not and YAML is wanted, the styles left over from JSON are first cleared
 * in the caller's own tree. Encoder errors come back wrapped with a prefix naming the output
 * format.
 */
#include "cli/internal/schemas/render.h"

#include <sstream>

#include "cli/internal/utils/utils.h"
#include "openapi/json/json.h"
#include "support/yaml/yaml.h"

namespace cli::schemas {
namespace yaml = support::yaml;

namespace {

// Style is a set of bits, so masking with the complement drops one flag and leaves the others on
// the node as they were.
void ClearStyle(yaml::Node& n, yaml::Style flag) {
  n.Style = static_cast<yaml::Style>(static_cast<std::uint32_t>(n.Style) & ~static_cast<std::uint32_t>(flag));
}

}  // namespace

void resetJSONStyle(const yaml::NodePtr& node, bool isKey) {
  if (!node) return;
  // An explicit stack: a deeply nested document must not exhaust the call stack.
  struct Item {
    yaml::Node* node;
    bool isKey;
  };
  std::vector<Item> stack{{node.get(), isKey}};
  while (!stack.empty()) {
    // Copied, not referenced: pop_back ends the element's life, and the pushes below may move the
    // stack's storage.
    const Item it = stack.back();
    stack.pop_back();
    yaml::Node& n = *it.node;
    switch (n.Kind) {
      case yaml::Kind::Document:
        for (const yaml::NodePtr& c : n.Content) {
          if (c) stack.push_back({c.get(), false});
        }
        break;
      case yaml::Kind::Sequence:
        ClearStyle(n, yaml::Style::Flow);
        for (const yaml::NodePtr& c : n.Content) {
          if (c) stack.push_back({c.get(), false});
        }
        break;
      case yaml::Kind::Mapping:
        ClearStyle(n, yaml::Style::Flow);
        for (std::size_t i = 0; i < n.Content.size(); ++i) {
          // Content alternates key and value, so in {"a": 1, "b": 2} indexes 0 and 2 are keys.
          // Counting by index keeps that pairing even when a null child is skipped.
          if (n.Content[i]) stack.push_back({n.Content[i].get(), i % 2 == 0});
        }
        break;
      case yaml::Kind::Scalar:
        if (it.isKey) ClearStyle(n, yaml::Style::DoubleQuoted);
        break;
      default:  // aliases repeat a node visited where it stands
        break;
    }
  }
}

support::Result<std::string> RenderDocument(const yaml::NodePtr& node, std::string_view /*location*/,
                                            bool sourceIsYAML, bool yamlOut) {
  if (yamlOut) {
    // Runs before the null check below, which works because resetJSONStyle returns at once on a
    // null node.
    if (!sourceIsYAML) resetJSONStyle(node, false);
    if (!node) return std::string();
    auto text = yaml::Emit(*node, yaml::EmitOptions{.Indent = 2});
    if (!text) return std::unexpected(support::Errorf("failed to encode YAML: %w", text.error()));
    return std::move(*text);
  }
  std::ostringstream out;
  if (support::Error err = openapi::json::YAMLToJSONWithConfig(node, " ", 2, true, out)) {
    return std::unexpected(support::Errorf("failed to convert to JSON: %w", err));
  }
  // Every trailing line feed goes, not just one, so callers that need a final line feed must add
  // it.
  std::string text = std::move(out).str();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

support::Result<std::string> Render(const yaml::NodePtr& node, std::string_view location, bool yamlOut) {
  return RenderDocument(node, location, utils::HasYAMLExt(location), yamlOut);
}

}  // namespace cli::schemas
