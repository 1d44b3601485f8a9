// The pieces of the transforms that work on bare node trees and texts: the key order of
// mappings by the kind of OpenAPI object they look like (`Format`), and the reading of
// operation texts (`Snip`). They depend on nothing but the YAML nodes.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/openapi/snip.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace cli::transform {

support::Error walkAndReorderNodes(const support::Context& ctx, const support::yaml::NodePtr& node);

enum class NodeType {
  RootNode,
  OperationNode,
  ComponentsNode,
  UrlNode,
  PathNode,
  SchemaNode,
  InfoNode,
  ResponseNode,
  SecurityNode,
  TagNode,
  UnknownNode,
};
std::string_view String(NodeType t);

bool containsAny(std::span<const std::string> keys, std::span<const std::string_view> list);
NodeType determineNodeType(std::span<const std::string> keys);
std::span<const std::string_view> getOrderForType(NodeType t);
// Puts the pairs of `node` whose keys are in `order` first, in that order, then the others in
// their old order. Key nodes and value nodes are kept as they are (styles, comments, anchors),
// and a key written twice keeps both its pairs. "node is not a map" for any other node.
support::Error reorderYAMLNode(const support::yaml::NodePtr& node, std::span<const std::string> keys,
                               std::span<const std::string_view> order);

// Operation ids, and `path:METHOD` texts split at the last colon (methods hold none, paths may);
// empty texts are skipped. "invalid operation format: %s (path and method cannot be empty)".
support::Result<std::vector<::openapi::openapi::OperationIdentifier>> parseOperationIdentifiers(
    std::span<const std::string> texts);

}  // namespace cli::transform
