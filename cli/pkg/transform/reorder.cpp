// Key order of mappings by the kind of OpenAPI object they look like.
#include "cli/pkg/transform/reorder.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli::transform {
namespace y = support::yaml;
using namespace std::string_view_literals;

namespace {

// One of these keys is enough to make a mapping an operation, unless it also has a key from the
// exclusions below.
constexpr std::array kOperationKeys{"operationId"sv, "requestBody"sv, "responses"sv, "parameters"sv, "tags"sv};
// Components share `responses` and `parameters` with operations. These keys tell them apart:
// {responses, schemas} is not an operation and goes on to the components test.
constexpr std::array kOperationExclusions{"schemas"sv, "securitySchemes"sv, "pathItems"sv};
constexpr std::array kComponentKeys{"schemas"sv,       "responses"sv, "parameters"sv, "examples"sv,  "requestBodies"sv,
                                    "headers"sv,       "securitySchemes"sv, "links"sv, "callbacks"sv};
constexpr std::array kMethodKeys{"get"sv, "put"sv, "post"sv, "delete"sv, "options"sv, "head"sv, "patch"sv, "trace"sv};
constexpr std::array kSchemaKeys{"$ref"sv, "type"sv, "properties"sv, "items"sv, "required"sv, "additionalProperties"sv};
// Security schemes have `type` in common with schemas. {type, flows} is turned away by this list
// and reaches the security test.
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
// Also orders parameters that are recognised by a key such as `required`, which is why `name` and
// `in` have a rank here.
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
// Used for any mapping recognised by its `url` key, be it a server, a license, a contact or
// external documentation, so it mixes the keys of several objects.
constexpr std::array kUrlOrder{"name"sv, "identifier"sv, "url"sv, "description"sv, "variables"sv, "email"sv};

bool Has(std::span<const std::string> keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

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
  // Reached only by a value that is not one of the enumerators.
  return "UnknownNode";
}

// True as soon as one entry of `list` is among the keys, and false when either side is empty.
bool containsAny(std::span<const std::string> keys, std::span<const std::string_view> list) {
  for (std::string_view k : list) {
    if (Has(keys, k)) return true;
  }
  return false;
}

// Guesses the kind from the keys alone, without the mapping's position. The first match wins, so
// the tests with telling keys have to stand before those with common ones.
NodeType determineNodeType(std::span<const std::string> keys) {
  // Must come first: a root with `tags` would otherwise pass as an operation.
  if (Has(keys, "openapi")) return NodeType::RootNode;
  if (containsAny(keys, kOperationKeys) && !containsAny(keys, kOperationExclusions)) return NodeType::OperationNode;
  if (containsAny(keys, kComponentKeys)) return NodeType::ComponentsNode;
  // Stands before the tag test, which would claim {url, description} because of `description`.
  if (Has(keys, "url")) return NodeType::UrlNode;
  if (containsAny(keys, kMethodKeys)) return NodeType::PathNode;
  if (containsAny(keys, kSchemaKeys) && !containsAny(keys, kSchemaExclusions)) return NodeType::SchemaNode;
  if (Has(keys, "version") || Has(keys, "title")) return NodeType::InfoNode;
  // {description, content} is a response only because this test precedes the tag test, where
  // `description` alone is enough.
  if (Has(keys, "description") && containsAny(keys, kResponseKeys)) return NodeType::ResponseNode;
  if (containsAny(keys, kSecurityKeys)) return NodeType::SecurityNode;
  if (containsAny(keys, kTagKeys)) return NodeType::TagNode;
  return NodeType::UnknownNode;
}

// The spans view constant arrays of static storage, so callers may keep them.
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
    // A mapping of unknown kind gets the root order. Keys that are not in it keep their written
    // order, after those that are.
    case NodeType::UnknownNode: return kRootOrder;
  }
  return kRootOrder;
}

// `keys[p]` must be the key of pair `p`, as walkAndReorderNodes collects them. Sorts pair
// positions by rank and then moves the nodes, so each value stays with its key.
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
    // An unlisted key is not found and gets the list's length as its rank. For an operation with
    // {responses, x-a, tags} the ranks are 7, 12 and 0, which gives tags, responses, x-a.
    rank.emplace_back(static_cast<std::size_t>(it - order.begin()), p);
  }
  // The sort must be stable: unlisted keys share one rank, and only stability keeps them in the
  // order they were written.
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

// Visits parents before children and reorders each mapping in place. The stack shares ownership of
// the nodes it holds.
support::Error walkAndReorderNodes(const support::Context& ctx, const y::NodePtr& node) {
  if (!node) return ctx.Err();
  std::vector<y::NodePtr> stack{node};
  std::vector<std::string> keys;
  while (!stack.empty()) {
    // Checked for each node, so a cancelled context stops the walk midway. The mappings reordered
    // up to then stay that way.
    if (support::Error err = ctx.Err()) return err;
    y::NodePtr n = std::move(stack.back());
    stack.pop_back();
    if (!n) continue;
    if (n->Kind == y::Kind::Mapping) {
      keys.clear();
      for (std::size_t i = 0; i + 1 < n->Content.size(); i += 2) {
        const y::Node* k = n->Content[i].get();
        // A null key still adds an empty string, so `keys` stays in step with the pairs.
        keys.push_back(k ? k->Value : std::string());
      }
      if (support::Error err = reorderYAMLNode(n, keys, getOrderForType(determineNodeType(keys)))) {
        return support::Errorf("failed to reorder node: %w", err);
      }
    }
    // Children are read after the reorder, so the walk follows the new order. Pushing them in
    // reverse makes the first child the next one popped.
    for (auto it = n->Content.rbegin(); it != n->Content.rend(); ++it) stack.push_back(*it);
  }
  return {};
}

}  // namespace cli::transform
