#include "support/reflect/yaml_node.h"

namespace support::reflect::detail {
const TypeInfo& Describer<yaml::CompactText>::Get() {
  static const TypeInfo& t = DescribeText<yaml::CompactText>("string");
  return t;
}
}  // namespace support::reflect::detail

namespace support::yaml {

VANTOREL_RECORD(Node, "yaml.Node", VANTOREL_FIELD(Kind, ""), VANTOREL_FIELD(Style, ""), VANTOREL_FIELD(Tag, ""),
                VANTOREL_FIELD(Value, ""), VANTOREL_FIELD(Anchor, ""), VANTOREL_FIELD(Alias, ""),
                VANTOREL_FIELD(Content, ""), VANTOREL_FIELD(HeadComment, ""), VANTOREL_FIELD(LineComment, ""),
                VANTOREL_FIELD(FootComment, ""), VANTOREL_FIELD(Line, ""), VANTOREL_FIELD(Column, ""));

}  // namespace support::yaml
