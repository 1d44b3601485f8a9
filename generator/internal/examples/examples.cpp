/*
 * Makes the empty ordered maps and records that examples are stored in, builds AST examples and
 * YAML nodes, and handles default example names. Nothing is kept between calls, so each map or
 * record is a new object. Default names are built and recognised with the same prefix constant,
 * which keeps the two in agreement.
 */
#include "generator/internal/examples/examples.h"

#include <utility>

#include "generator/internal/casing/casing.h"
#include "support/yaml/yaml.h"

namespace generator::examples {

namespace seq = openapi::sequencedmap;
namespace lock = config::lockfile;
namespace y = support::yaml;

std::shared_ptr<ExamplesMap> Examples::NewExamplesMap() const {
  return seq::New<std::string, std::shared_ptr<OperationExamplesMap>>();
}

std::shared_ptr<OperationExamplesMap> Examples::NewOperationExamplesMap() const {
  return seq::New<std::string, lock::OperationExamples>();
}

std::shared_ptr<lock::ParameterExamples> Examples::NewParameterExamples() const {
  return std::make_shared<lock::ParameterExamples>();
}

std::shared_ptr<ResponsesExamplesMap> Examples::NewResponsesExamplesMap() const {
  return seq::New<std::string, std::shared_ptr<YamlNodeMap>>();
}

std::shared_ptr<YamlNodeMap> Examples::NewYamlNodeMap() const { return seq::New<std::string, y::NodePtr>(); }

std::shared_ptr<ast::Example> Examples::NewExample(std::string name, const y::NodePtr& value) const {
  // Only the top node is duplicated; its Content holds pointers, so the children stay shared with
  // the node passed in. A null value gives an example without one.
  return ast::NewExample(std::move(name), "", value ? std::make_shared<y::Node>(*value) : nullptr);
}

support::Error Examples::YamlNodeFromString(std::string_view text, y::Node& node) const {
  auto parsed = y::Parse(text);
  // Returning before node is assigned keeps the caller's old content when parsing fails.
  if (!parsed) return parsed.error();
  y::NodePtr top = *parsed;
  if (top && top->Kind == y::Kind::Document) {
    if (top->Content.empty()) {
      node = y::Node();
      return {};
    }
    top = top->Content.front();
  }
  node = top ? *top : y::Node();
  return {};
}

std::string Examples::GetDefaultExampleName(const ast::Operation& operation) const {
  // An empty ID leaves the prefix alone, which IsDefaultExample still accepts.
  return std::string(kDefaultExamplePrefix) + casing::Casing().ToKebab(operation.ID);
}

bool Examples::IsDefaultExample(std::string_view name) const { return name.starts_with(kDefaultExamplePrefix); }

}  // namespace generator::examples
