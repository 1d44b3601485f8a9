// The description of the YAML node record, so that model fields holding nodes
// (`yaml::Node`, `yaml::NodePtr`, `yaml::CompactNodePtr`) are described like any other field.
//
// The record "yaml.Node" has the fields Kind, Style, Tag, Value, Extras, Content, Line and
// Column; Extras is an owning optional of the record "yaml.NodeExtras" (Anchor, HeadComment,
// LineComment, FootComment, Alias), absent on a node that has none of them.
#pragma once

#include "support/reflect/reflect.h"
#include "support/yaml/compact_node.h"
#include "support/yaml/node.h"

namespace support::reflect::detail {
// The node's compact texts read and print as strings.
template <>
struct Describer<yaml::CompactText> {
  static const TypeInfo& Get();
};
// A one-word node reference: an owning optional of the node, as a `yaml::NodePtr` is;
// copies share the node.
template <>
struct Describer<yaml::CompactNodePtr> {
  static const TypeInfo& Get();
};
// A node's extras: an owning optional of its record; copies copy the record.
template <>
struct Describer<yaml::NodeExtrasBox> {
  static const TypeInfo& Get();
};
}  // namespace support::reflect::detail

namespace support::yaml {
VANTOREL_DECLARE(NodeExtras);
VANTOREL_DECLARE(Node);
}  // namespace support::yaml
