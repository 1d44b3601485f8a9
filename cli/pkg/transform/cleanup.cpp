// Cleanup (empty paths, multi-line strings) and Format (key order per kind of object).
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "cli/internal/log/log.h"
#include "cli/pkg/transform/internal.h"
#include "cli/pkg/transform/transform.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"
#include "support/yaml/node.h"

namespace cli::transform {
namespace oa = ::openapi::openapi;
namespace y = support::yaml;
using namespace std::string_view_literals;

namespace {

// The length of the white space (Unicode's White_Space, as UTF-8) that ends `text[0, end)`, or
// 0 when it does not end in white space.
std::size_t TrailingSpaceWidth(std::string_view text) {
  if (text.empty()) return 0;
  const unsigned char last = static_cast<unsigned char>(text.back());
  if (last == ' ' || last == '\t' || last == '\r' || last == '\v' || last == '\f' || last == '\n') return 1;
  // Multi-byte forms: U+0085, U+00A0 (2 bytes), U+1680, U+2000-U+200A, U+2028, U+2029, U+202F,
  // U+205F, U+3000 (3 bytes).
  if (text.size() >= 2) {
    const std::string_view two = text.substr(text.size() - 2);
    if (two == "\xC2\x85"sv || two == "\xC2\xA0"sv) return 2;
  }
  if (text.size() >= 3) {
    const std::string_view three = text.substr(text.size() - 3);
    if (three == "\xE1\x9A\x80"sv || three == "\xE3\x80\x80"sv) return 3;
    if (three[0] == '\xE2' && three[1] == '\x80') {
      const unsigned char c = static_cast<unsigned char>(three[2]);
      if ((c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF) return 3;
    }
    if (three == "\xE2\x81\x9F"sv) return 3;
  }
  return 0;
}

std::string_view TrimRight(std::string_view line) {
  while (std::size_t w = TrailingSpaceWidth(line)) line.remove_suffix(w);
  return line;
}

void ImproveScalar(const log::Logger& logger, y::Node& n) {
  const bool block = y::HasStyle(n.Style, y::Style::Literal) || y::HasStyle(n.Style, y::Style::Folded);
  if (!block && n.Value.find('\n') == std::string::npos) return;
  std::string out;
  out.reserve(n.Value.size());
  bool shorter = false;
  std::string_view text = n.Value;
  for (std::size_t start = 0;;) {
    const std::size_t lf = text.find('\n', start);
    const std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    const std::string_view trimmed = TrimRight(line);
    if (trimmed.size() != line.size()) shorter = true;
    out += trimmed;
    if (lf == std::string_view::npos) break;
    out += '\n';
    start = lf + 1;
  }
  if (shorter) {
    logger.Printf("Removed trailing whitespace within multi-line string");
    n.Value = std::move(out);
  }
  // The literal style replaces the others; a tag written on the scalar stays.
  n.Style = y::Style::Literal | (n.Style & y::Style::Tagged);
}

constexpr std::array kOperationKeys{"operationId"sv, "requestBody"sv, "responses"sv, "parameters"sv, "tags"sv};
constexpr std::array kOperationExclusions{"schemas"sv, "securitySchemes"sv, "pathItems"sv};
constexpr std::array kComponentKeys{"schemas"sv,       "responses"sv, "parameters"sv, "examples"sv,  "requestBodies"sv,
                                    "headers"sv,       "securitySchemes"sv, "links"sv, "callbacks"sv};
constexpr std::array kMethodKeys{"get"sv, "put"sv, "post"sv, "delete"sv, "options"sv, "head"sv, "patch"sv, "trace"sv};
constexpr std::array kSchemaKeys{"$ref"sv, "type"sv, "properties"sv, "items"sv, "required"sv, "additionalProperties"sv};
constexpr std::array kSchemaExclusions{"flows"sv, "bearerFormat"sv, "openIdConnectUrl"sv};
constexpr std::array kResponseKeys{"content"sv, "headers"sv};
constexpr std::array kSecurityKeys{"type"sv, "scheme"sv, "flows"sv, "bearerFormat"sv, "openIdConnectUrl"sv};
constexpr std::array kTagKeys{"name"sv, "description"sv, "externalDocs"sv};

constexpr std::array kRootOrder{"openapi"sv, "info"sv,  "externalDocs"sv, "security"sv,
                                "servers"sv, "tags"sv,  "paths"sv,        "components"sv};
constexpr std::array kInfoOrder{"title"sv,          "version"sv, "summary"sv, "description"sv,
                                "termsOfService"sv, "contact"sv, "license"sv};
constexpr std::array kComponentsOrder{"schemas"sv,       "responses"sv, "parameters"sv, "examples"sv, "requestBodies"sv,
                                      "headers"sv,       "securitySchemes"sv, "links"sv, "callbacks"sv};
constexpr std::array kPathOrder{"summary"sv, "description"sv, "servers"sv, "parameters"sv, "get"sv,     "post"sv,
                                "put"sv,     "delete"sv,      "patch"sv,   "head"sv,       "options"sv, "trace"sv};
constexpr std::array kOperationOrder{"tags"sv,       "summary"sv,     "operationId"sv, "description"sv,
                                     "externalDocs"sv, "parameters"sv, "requestBody"sv, "responses"sv,
                                     "callbacks"sv,  "deprecated"sv,  "security"sv,    "servers"sv};
constexpr std::array kSchemaOrder{
    "name"sv,          "type"sv,          "title"sv,     "summary"sv,       "description"sv,
    "in"sv,            "$ref"sv,          "format"sv,    "enum"sv,          "default"sv,
    "multipleOf"sv,    "maximum"sv,       "exclusiveMaximum"sv, "minimum"sv, "exclusiveMinimum"sv,
    "maxLength"sv,     "minLength"sv,     "pattern"sv,   "maxItems"sv,      "minItems"sv,
    "uniqueItems"sv,   "maxProperties"sv, "minProperties"sv, "required"sv,  "properties"sv,
    "items"sv,         "anyOf"sv,         "oneOf"sv,     "allOf"sv,         "not"sv,
    "additionalProperties"sv, "example"sv, "examples"sv, "deprecated"sv};
constexpr std::array kResponseOrder{"description"sv, "headers"sv, "content"sv, "links"sv};
constexpr std::array kSecurityOrder{"type"sv,   "description"sv, "name"sv,  "in"sv,
                                    "scheme"sv, "bearerFormat"sv, "flows"sv, "openIdConnectUrl"sv};
constexpr std::array kTagOrder{"name"sv, "description"sv, "externalDocs"sv};
constexpr std::array kUrlOrder{"name"sv, "identifier"sv, "url"sv, "description"sv, "variables"sv, "email"sv};

bool Has(std::span<const std::string> keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

void improveMultilineStrings(const support::Context& ctx, const y::NodePtr& node) {
  const log::Logger logger = log::From(ctx);
  std::vector<y::Node*> stack{node.get()};
  while (!stack.empty()) {
    y::Node* n = stack.back();
    stack.pop_back();
    if (!n) continue;
    if (n->Kind == y::Kind::Scalar) {
      ImproveScalar(logger, *n);
      continue;
    }
    for (auto it = n->Content.rbegin(); it != n->Content.rend(); ++it) stack.push_back(it->get());
  }
}

support::Result<Document> Cleanup(const support::Context& ctx, Document doc, const Empty&) {
  if (!doc || !doc->Paths) return doc;
  std::vector<std::string> empty;
  doc->Paths->All()([&](const std::string& path, const std::shared_ptr<oa::ReferencedPathItem>& ref) {
    if (!ref || (!ref->Object && !ref->IsReference()) || (ref->Object && !ref->IsReference() && ref->Object->Len() == 0)) {
      empty.push_back(path);
    }
    return true;
  });
  const log::Logger logger = log::From(ctx);
  for (const std::string& path : empty) {
    logger.Printf("Dropped empty path: %s\n", path);
    doc->Paths->Delete(path);
  }
  auto root = syncDoc(ctx, *doc);
  if (!root) return std::unexpected(root.error());
  const y::NodePtr tree = treeOf(*doc);
  improveMultilineStrings(ctx, tree);
  return reloadFromYAML(ctx, tree);
}

std::string_view String(NodeType t) {
  switch (t) {
    case NodeType::RootNode: return "RootNode";
    case NodeType::OperationNode: return "OperationNode";
    case NodeType::ComponentsNode: return "ComponentsNode";
    case NodeType::UrlNode: return "UrlNode";
    case NodeType::PathNode: return "PathNode";
    case NodeType::SchemaNode: return "SchemaNode";
    case NodeType::InfoNode: return "InfoNode";
    case NodeType::ResponseNode: return "ResponseNode";
    case NodeType::SecurityNode: return "SecurityNode";
    case NodeType::TagNode: return "TagNode";
    case NodeType::UnknownNode: return "UnknownNode";
  }
  return "UnknownNode";
}

bool containsAny(std::span<const std::string> keys, std::span<const std::string_view> list) {
  for (std::string_view k : list) {
    if (Has(keys, k)) return true;
  }
  return false;
}

NodeType determineNodeType(std::span<const std::string> keys) {
  if (Has(keys, "openapi")) return NodeType::RootNode;
  if (containsAny(keys, kOperationKeys) && !containsAny(keys, kOperationExclusions)) return NodeType::OperationNode;
  if (containsAny(keys, kComponentKeys)) return NodeType::ComponentsNode;
  if (Has(keys, "url")) return NodeType::UrlNode;
  if (containsAny(keys, kMethodKeys)) return NodeType::PathNode;
  if (containsAny(keys, kSchemaKeys) && !containsAny(keys, kSchemaExclusions)) return NodeType::SchemaNode;
  if (Has(keys, "version") || Has(keys, "title")) return NodeType::InfoNode;
  if (Has(keys, "description") && containsAny(keys, kResponseKeys)) return NodeType::ResponseNode;
  if (containsAny(keys, kSecurityKeys)) return NodeType::SecurityNode;
  if (containsAny(keys, kTagKeys)) return NodeType::TagNode;
  return NodeType::UnknownNode;
}

std::span<const std::string_view> getOrderForType(NodeType t) {
  switch (t) {
    case NodeType::RootNode: return kRootOrder;
    case NodeType::InfoNode: return kInfoOrder;
    case NodeType::ComponentsNode: return kComponentsOrder;
    case NodeType::PathNode: return kPathOrder;
    case NodeType::OperationNode: return kOperationOrder;
    case NodeType::SchemaNode: return kSchemaOrder;
    case NodeType::ResponseNode: return kResponseOrder;
    case NodeType::SecurityNode: return kSecurityOrder;
    case NodeType::TagNode: return kTagOrder;
    case NodeType::UrlNode: return kUrlOrder;
    case NodeType::UnknownNode: return kRootOrder;
  }
  return kRootOrder;
}

support::Error reorderYAMLNode(const y::NodePtr& node, std::span<const std::string> keys,
                               std::span<const std::string_view> order) {
  if (!node || node->Kind != y::Kind::Mapping) return support::New("node is not a map");
  const std::size_t pairs = node->Content.size() / 2;
  // The rank of each pair: its key's place in the priority list, or after all of them.
  std::vector<std::pair<std::size_t, std::size_t>> rank;
  rank.reserve(pairs);
  for (std::size_t p = 0; p < pairs; ++p) {
    const std::string_view key = p < keys.size() ? std::string_view(keys[p]) : std::string_view();
    const auto it = std::find(order.begin(), order.end(), key);
    rank.emplace_back(static_cast<std::size_t>(it - order.begin()), p);
  }
  std::stable_sort(rank.begin(), rank.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<y::NodePtr> content;
  content.reserve(node->Content.size());
  for (const auto& [r, p] : rank) {
    content.push_back(std::move(node->Content[2 * p]));
    content.push_back(std::move(node->Content[2 * p + 1]));
  }
  // An odd trailing node (never made by the parser) stays last.
  if (node->Content.size() % 2 == 1) content.push_back(std::move(node->Content.back()));
  node->Content = std::move(content);
  return {};
}

support::Error walkAndReorderNodes(const support::Context& ctx, const y::NodePtr& node) {
  if (!node) return ctx.Err();
  std::vector<y::NodePtr> stack{node};
  std::vector<std::string> keys;
  while (!stack.empty()) {
    if (support::Error err = ctx.Err()) return err;
    y::NodePtr n = std::move(stack.back());
    stack.pop_back();
    if (!n) continue;
    if (n->Kind == y::Kind::Mapping) {
      keys.clear();
      for (std::size_t i = 0; i + 1 < n->Content.size(); i += 2) {
        const y::Node* k = n->Content[i].get();
        keys.push_back(k ? k->Value : std::string());
      }
      if (support::Error err = reorderYAMLNode(n, keys, getOrderForType(determineNodeType(keys)))) {
        return support::Errorf("failed to reorder node: %w", err);
      }
    }
    for (auto it = n->Content.rbegin(); it != n->Content.rend(); ++it) stack.push_back(*it);
  }
  return {};
}

support::Result<Document> Format(const support::Context& ctx, Document doc, const Empty&) {
  if (!doc) return doc;
  auto root = syncDoc(ctx, *doc);
  if (!root) return std::unexpected(support::Errorf("failed to sync document: %w", root.error()));
  const y::NodePtr tree = treeOf(*doc);
  if (support::Error err = walkAndReorderNodes(ctx, tree)) {
    return std::unexpected(support::Errorf("failed to reorder nodes: %w", err));
  }
  auto reloaded = reloadFromYAML(ctx, tree);
  if (!reloaded) return std::unexpected(support::Errorf("failed to reload document: %w", reloaded.error()));
  return reloaded;
}

}  // namespace cli::transform
