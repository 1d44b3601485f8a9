// The example structures of the lock file and the AST, made for the target scripts.
//
// A template function hands every script one `Examples` value; through it the script makes
// the empty ordered maps that `gen.lock` records examples in (per operation id, per example
// name, per status code and content type), empty parameter-example records, AST examples and
// YAML nodes parsed from text, and asks whether an example name is an operation's default.
//
//   examples::Examples ex;
//   auto byOperation = ex.NewExamplesMap();       // operation id -> example name -> examples
//   auto node = std::make_shared<support::yaml::Node>();
//   ex.YamlNodeFromString("a: 1", *node);          // node is now the mapping a: 1
//   ex.IsDefaultExample("vantorel-default-list-pets");  // true
//
// Thread-safety: `Examples` keeps no state; the maps it makes belong to the caller.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "config/lockfile/lockfile.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/operation.h"
#include "openapi/sequencedmap/sequencedmap.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace generator::examples {

// Names of default examples begin with this.
inline constexpr std::string_view kDefaultExamplePrefix = "vantorel-default-";

using ExamplesMap = config::lockfile::Examples;             // operation id -> example name -> ...
using OperationExamplesMap = config::lockfile::ExampleMap;  // example name -> OperationExamples
using YamlNodeMap = config::lockfile::ValueMap;             // name -> YAML node
using ResponsesExamplesMap = openapi::sequencedmap::Map<std::string, std::shared_ptr<YamlNodeMap>>;

struct Examples {
  std::shared_ptr<ExamplesMap> NewExamplesMap() const;
  std::shared_ptr<OperationExamplesMap> NewOperationExamplesMap() const;
  // A record whose three maps are absent.
  std::shared_ptr<config::lockfile::ParameterExamples> NewParameterExamples() const;
  // Status code -> content type -> YAML node.
  std::shared_ptr<ResponsesExamplesMap> NewResponsesExamplesMap() const;
  std::shared_ptr<YamlNodeMap> NewYamlNodeMap() const;

  // An AST example with that name and a copy of the node (its top node copied, so later
  // changes to the node passed in do not reach the example); no description.
  std::shared_ptr<ast::Example> NewExample(std::string name, const support::yaml::NodePtr& value) const;

  // Fills `node` with the YAML parsed from `text`: the document's top node, not the document
  // node; a document without content (only comments) gives an empty node. Fails with the
  // parser's error and leaves `node` unchanged on text that is not YAML.
  support::Error YamlNodeFromString(std::string_view text, support::yaml::Node& node) const;

  // The default-example prefix followed by the operation's id in kebab case ("listPets" gives
  // "vantorel-default-list-pets").
  std::string GetDefaultExampleName(const ast::Operation& operation) const;

  // Whether the name begins with the default-example prefix (the prefix alone counts).
  bool IsDefaultExample(std::string_view name) const;
};

}  // namespace generator::examples
