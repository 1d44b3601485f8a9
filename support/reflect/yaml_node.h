// The description of the YAML node record, so that model fields holding nodes
// (`yaml::Node`, `yaml::NodePtr`) are described like any other field.
#pragma once

#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace support::reflect::detail {
// The node's compact texts read and print as strings.
template <>
struct Describer<yaml::CompactText> {
  static const TypeInfo& Get();
};
}  // namespace support::reflect::detail

namespace support::yaml {
VANTOREL_DECLARE(Node);
}  // namespace support::yaml
