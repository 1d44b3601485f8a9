#include "openapi/marshaller/leaf_nodes.h"

#include <unordered_set>

#include "openapi/marshaller/core_model.h"
#include "support/reflect/yaml_node.h"

namespace openapi::marshaller {

namespace {

namespace rf = support::reflect;
using rf::AnyRef;
using rf::Kind;
using rf::TypeInfo;
using support::yaml::NodePtr;

const TypeInfo& FollowReferences(const TypeInfo& t) {
  const TypeInfo* out = &t;
  for (int guard = 0; out->Kind() == Kind::Optional && out->Elem() && guard < 64; ++guard) out = out->Elem();
  return *out;
}

// A property-node type: a record (reached through references) with `KeyNode` and `ValueNode`
// of the reference-to-YAML-node type and a boolean `Present`.
bool isNodeType(const TypeInfo& type) {
  const TypeInfo& t = FollowReferences(type);
  if (t.Kind() != Kind::Record) return false;
  const rf::FieldInfo* key = t.FieldByName("KeyNode");
  const rf::FieldInfo* value = t.FieldByName("ValueNode");
  const rf::FieldInfo* present = t.FieldByName("Present");
  return key && &key->Type() == &rf::TypeOf<NodePtr>() && value && &value->Type() == &rf::TypeOf<NodePtr>() &&
         present && present->Type().Kind() == Kind::Bool;
}

// A model type: one that offers `GetRootNode`, itself or through a reference to it.
bool hasCoreModelerMethod(const TypeInfo& t) {
  if (t.Offers<RootNodeAccessor>()) return true;
  if (t.Kind() == Kind::Optional) return false;
  return t.OffersByReference<RootNodeAccessor>() || t.OffersByReference<CoreModeler>();
}

bool isLeafValueType(const TypeInfo& type) {
  const TypeInfo& t = FollowReferences(type);
  const Kind k = t.Kind();
  if (k == Kind::Bool || k == Kind::String || rf::IsSignedInt(k) || rf::IsUnsignedInt(k) || rf::IsFloat(k)) return true;
  switch (k) {
    case Kind::Map: return t.Key() && t.Elem() && isLeafValueType(*t.Key()) && isLeafValueType(*t.Elem());
    case Kind::List: return t.Elem() && isLeafValueType(*t.Elem());
    case Kind::Record: {
      if (hasCoreModelerMethod(t)) return false;
      if (isNodeType(t))
        if (const rf::FieldInfo* value = t.FieldByName("Value")) return isLeafValueType(value->Type());
      return true;
    }
    default: return false;  // fixed arrays, complex numbers, any-values
  }
}

// Follows references; invalid at an empty one.
AnyRef Deref(AnyRef v) {
  for (int guard = 0; v.Valid() && v.Kind() == Kind::Optional && guard < 64; ++guard) v = v.IsNil() ? AnyRef() : v.Elem();
  return v.Kind() == Kind::Optional ? AnyRef() : v;
}

const NodePtr* NodeField(const AnyRef& record, std::string_view name) {
  return record.FieldByName(name).As<NodePtr>();
}

void collectFromNodeField(AnyRef property, std::vector<NodePtr>& out) {
  AnyRef p = Deref(property);
  if (!p.Valid() || p.Kind() != Kind::Record) return;
  if (AnyRef present = p.FieldByName("Present"); present.Valid() && present.Kind() == Kind::Bool && !present.Bool())
    return;
  if (const NodePtr* key = NodeField(p, "KeyNode"); key && *key) out.push_back(*key);
  const NodePtr* value = NodeField(p, "ValueNode");
  if (!value || !*value) return;
  out.push_back(*value);
  const rf::FieldInfo* v = p.Type().FieldByName("Value");
  if (!v || !isLeafValueType(v->Type())) return;
  for (const NodePtr& child : (*value)->Content)
    if (child) out.push_back(child);
}

void collectLeafNodesRecursive(AnyRef v, std::vector<NodePtr>& out, std::unordered_set<const void*>& visited) {
  for (int guard = 0; v.Valid() && guard < 64; ++guard) {
    if (v.Kind() == Kind::Optional) {
      if (v.IsNil()) return;
      v = v.Elem();
    } else if (v.Kind() == Kind::Any) {
      rf::AnyValue* held = v.HeldAny();
      if (!held || held->Empty()) return;
      v = held->Ref();
    } else {
      break;
    }
  }
  if (!v.Valid() || v.Kind() != Kind::Record) return;
  // A record embedded at the start of another shares its address and is not entered again.
  if (!visited.insert(v.Address()).second) return;
  const TypeInfo& t = v.Type();
  for (const rf::FieldInfo& f : t.Fields()) {
    if (!f.Exported()) continue;
    if (isNodeType(f.Type())) collectFromNodeField(v.Field(f.Index()), out);
    else if (f.Embedded()) collectLeafNodesRecursive(v.Field(f.Index()), out, visited);
  }
}

}  // namespace

std::vector<NodePtr> CollectLeafNodes(AnyRef model) {
  std::vector<NodePtr> out;
  if (!model.Valid()) return out;
  std::unordered_set<const void*> visited;
  collectLeafNodesRecursive(model, out, visited);
  return out;
}

}  // namespace openapi::marshaller
