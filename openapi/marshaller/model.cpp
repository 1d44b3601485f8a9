#include "openapi/marshaller/model.h"

#include "support/reflect/yaml_node.h"

namespace openapi::marshaller::detail {

namespace rf = support::reflect;
using support::yaml::NodePtr;

std::int64_t LineOf(const NodePtr& node, bool column) {
  if (!node) return -1;
  return column ? node->Column : node->Line;
}

NodePtr PropertyKeyNode(const rf::TypeInfo& core_type, const void* core, std::string_view name) {
  const rf::FieldInfo* f = core_type.FieldByName(name);
  if (!f || f->Embedded()) return nullptr;
  rf::AnyRef field(const_cast<char*>(static_cast<const char*>(core)) + f->Offset(), f->Type());
  if (field.Kind() == rf::Kind::Optional) field = field.Elem();
  if (!field.Valid() || field.Kind() != rf::Kind::Record) return nullptr;
  // A property node: the record with the fields KeyNode, ValueNode and Present.
  if (!field.FieldByName("ValueNode").Valid() || !field.FieldByName("Present").Valid()) return nullptr;
  const NodePtr* key = field.FieldByName("KeyNode").As<NodePtr>();
  return key ? *key : nullptr;
}

}  // namespace openapi::marshaller::detail
