#include "openapi/marshaller/core_model.h"

#include "openapi/validation/validation.h"
#include "support/reflect/yaml_node.h"

namespace openapi::yml {

const support::reflect::TypeInfo& VantorelTypeOf(const Config*) {
  static const support::reflect::TypeInfo& t = support::reflect::detail::DescribeOpaque<Config>("yml.Config");
  return t;
}

}  // namespace openapi::yml

namespace openapi::marshaller {

VANTOREL_RECORD(CoreModel, "marshaller.CoreModel", VANTOREL_FIELD(RootNode, ""), VANTOREL_FIELD(DocumentNode, ""),
                VANTOREL_FIELD(Valid, ""), VANTOREL_FIELD(ValidYaml, ""), VANTOREL_FIELD(Config, ""),
                VANTOREL_FIELD(UnknownProperties, ""));

void CoreModel::SetRootNode(NodePtr node) {
  RootNode = std::move(node);
  if (DocumentNode && DocumentNode->Kind == support::yaml::Kind::Document) DocumentNode->Content = {RootNode};
}

bool IsTypeMismatch(const support::Error& finding) {
  return support::As<validation::TypeMismatchError>(finding) != nullptr;
}

void CoreModel::DetermineValidity(std::span<const support::Error> findings) {
  bool valid_yaml = true;
  for (const support::Error& f : findings) {
    if (IsTypeMismatch(f)) {
      valid_yaml = false;
      break;
    }
  }
  SetValid(findings.empty(), valid_yaml);
}

}  // namespace openapi::marshaller
