// Rendering a document's YAML node tree back to text, as YAML or as JSON.
//
// The document operations of the CLI (applying overlays, the source stage of a workflow run,
// suggestion overlays) parse a document into a node tree, edit the tree and write it out again
// in the format the user asked for. `Render` picks the output from the document's path;
// `RenderDocument` takes the source format explicitly.
//
//   auto bytes = cli::schemas::Render(tree, "openapi.json", /*yamlOut=*/true);
//   // block-style YAML with two-space indentation, ending with a line feed
//
// YAML output keeps the tree's key order, comments and scalar styles. A tree read from JSON
// first loses its flow collections and the quotes of its mapping keys (`resetJSONStyle`), so
// that it reads as YAML written by hand; string values that were quoted stay quoted. JSON
// output is indented by two spaces, in the tree's key order, and never ends with a line feed.
//
// Thread-safety: reentrant; `RenderDocument` with YAML output of a non-YAML source changes the
// styles of the tree it is given, which nothing else may use meanwhile.
#pragma once

#include <string>
#include <string_view>

#include "support/errors.h"
#include "support/yaml/node.h"

namespace cli::schemas {

// The tree as YAML (`yamlOut`) or JSON; the source counts as YAML when the last element of
// `location` ends in ".yaml" or ".yml".
support::Result<std::string> Render(const support::yaml::NodePtr& node, std::string_view location, bool yamlOut);

// The tree as YAML (`yamlOut`) or JSON. `location` names the document and does not change the
// output. Failures: "failed to encode YAML: %w", "failed to convert to JSON: %w".
support::Result<std::string> RenderDocument(const support::yaml::NodePtr& node, std::string_view location,
                                            bool sourceIsYAML, bool yamlOut);

// Clears the flow style of every mapping and sequence under `node` and the double-quoted style
// of every mapping key, in place. Aliases are not followed; a null node is ignored.
void resetJSONStyle(const support::yaml::NodePtr& node, bool isKey);

}  // namespace cli::schemas
