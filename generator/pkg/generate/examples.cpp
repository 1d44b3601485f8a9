// The examples of operations: the values of the document's example objects, and the example
// sets the target's example script computes, kept in `gen.lock` and applied to the AST.
#include <memory>
#include <string>
#include <utility>

#include "generator/internal/ast/examples.h"
#include "generator/pkg/generate/ast_builder.h"
#include "openapi/openapi/example.h"
#include "support/yaml/node.h"
#include "support/yaml/yaml.h"

namespace generator::generate {

support::yaml::NodePtr resolveExampleValue(const oas::Example* example) {
  if (!example) return nullptr;
  if (example->DataValue) return example->DataValue;
  if (example->Value) return example->Value;
  if (!example->SerializedValue || example->SerializedValue->empty()) return nullptr;
  // The serialised form is data: parsed as YAML (JSON reads as YAML), never evaluated.
  auto doc = support::yaml::Parse(*example->SerializedValue);
  if (!doc || !*doc || (*doc)->Content.empty()) return nullptr;
  return (*doc)->Content.front();
}

std::shared_ptr<ast::Examples> updateExamples(std::shared_ptr<ast::Examples> list,
                                              std::shared_ptr<ast::Example> example) {
  if (!list) list = std::make_shared<ast::Examples>();
  const std::string name = example ? example->Name() : std::string();
  for (auto& existing : *list) {
    if ((existing ? existing->Name() : std::string()) == name) {
      existing = std::move(example);
      return list;
    }
  }
  list->push_back(std::move(example));
  return list;
}

}  // namespace generator::generate
