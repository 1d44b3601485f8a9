#include "openapi/marshaller/leaf_nodes.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "openapi/marshaller/core_model.h"
#include "support/reflect/yaml_node.h"

namespace openapi::marshaller {

namespace {

namespace rf = support::reflect;
using rf::AnyRef;
using rf::Kind;
using rf::TypeInfo;
using support::yaml::CompactNodePtr;
using support::yaml::NodePtr;

const TypeInfo& FollowReferences(const TypeInfo& t) {
  const TypeInfo* out = &t;
  for (int guard = 0; out->Kind() == Kind::Optional && out->Elem() && guard < 64; ++guard) out = out->Elem();
  return *out;
}

// A property-node type: a record (reached through references) with `KeyNode` and `ValueNode`
// of the one-word node reference type and a boolean `Present`.
bool isNodeType(const TypeInfo& type) {
  const TypeInfo& t = FollowReferences(type);
  if (t.Kind() != Kind::Record) return false;
  const rf::FieldInfo* key = t.FieldByName("KeyNode");
  const rf::FieldInfo* value = t.FieldByName("ValueNode");
  const rf::FieldInfo* present = t.FieldByName("Present");
  return key && &key->Type() == &rf::TypeOf<CompactNodePtr>() && value &&
         &value->Type() == &rf::TypeOf<CompactNodePtr>() &&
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

// What the collection reads of one property-node type, found once per type: the positions of
// its `Present`, `KeyNode` and `ValueNode` fields and whether its `Value` is a leaf value.
struct NodePlan {
  std::size_t present = 0, key = 0, value = 0;
  bool leaf = false;
};
// What it reads of one record type: its exported property nodes and embedded records.
struct FieldPlan {
  std::size_t index = 0;
  const NodePlan* node = nullptr;  // null for an embedded record
};
struct RecordPlan {
  std::vector<FieldPlan> fields;
};

// Plans are made once per type and thread (descriptions are immutable, so every thread makes the
// same plan) and kept for the thread's life; a type's plan never moves once made.
const NodePlan* nodePlanOf(const TypeInfo& type) {
  thread_local std::unordered_map<const TypeInfo*, std::unique_ptr<NodePlan>> plans;
  const TypeInfo& t = FollowReferences(type);
  auto [it, fresh] = plans.try_emplace(&t);
  if (fresh && isNodeType(t)) {
    auto plan = std::make_unique<NodePlan>();
    plan->present = t.FieldByName("Present")->Index();
    plan->key = t.FieldByName("KeyNode")->Index();
    plan->value = t.FieldByName("ValueNode")->Index();
    const rf::FieldInfo* v = t.FieldByName("Value");
    plan->leaf = v && isLeafValueType(v->Type());
    it->second = std::move(plan);
  }
  return it->second.get();
}

const RecordPlan& recordPlanOf(const TypeInfo& t) {
  thread_local std::unordered_map<const TypeInfo*, std::unique_ptr<RecordPlan>> plans;
  auto& slot = plans[&t];
  if (!slot) {
    auto plan = std::make_unique<RecordPlan>();
    for (const rf::FieldInfo& f : t.Fields()) {
      if (!f.Exported()) continue;
      if (const NodePlan* node = nodePlanOf(f.Type())) plan->fields.push_back({f.Index(), node});
      else if (f.Embedded()) plan->fields.push_back({f.Index(), nullptr});
    }
    slot = std::move(plan);
  }
  return *slot;
}

// The two kinds of result: owning handles, or the nodes' addresses alone.
void add(std::vector<NodePtr>& out, const NodePtr& n) { out.push_back(n); }
void add(std::vector<const support::yaml::Node*>& out, const NodePtr& n) { out.push_back(n.get()); }
void add(std::vector<NodePtr>& out, const CompactNodePtr& n) { out.push_back(n.shared()); }
void add(std::vector<const support::yaml::Node*>& out, const CompactNodePtr& n) { out.push_back(n.get()); }

template <class Out>
void collectFromNodeField(AnyRef property, const NodePlan& plan, Out& out) {
  AnyRef p = Deref(property);
  if (!p.Valid() || p.Kind() != Kind::Record) return;
  if (AnyRef present = p.Field(plan.present); present.Valid() && !present.Bool()) return;
  if (const CompactNodePtr* key = p.Field(plan.key).As<CompactNodePtr>(); key && *key) add(out, *key);
  const CompactNodePtr* value = p.Field(plan.value).As<CompactNodePtr>();
  if (!value || !*value) return;
  add(out, *value);
  if (!plan.leaf) return;
  for (const NodePtr& child : (*value)->Content)
    if (child) add(out, child);
}

template <class Out>
void collectLeafNodesRecursive(AnyRef v, Out& out, std::vector<const void*>& visited) {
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
  // A record embedded at the start of another shares its address and is not entered again
  // (records nest a few levels deep, so a list serves).
  if (std::find(visited.begin(), visited.end(), v.Address()) != visited.end()) return;
  visited.push_back(v.Address());
  for (const FieldPlan& f : recordPlanOf(v.Type()).fields) {
    if (f.node) collectFromNodeField(v.Field(f.index), *f.node, out);
    else collectLeafNodesRecursive(v.Field(f.index), out, visited);
  }
}

}  // namespace

std::vector<NodePtr> CollectLeafNodes(AnyRef model) {
  std::vector<NodePtr> out;
  if (!model.Valid()) return out;
  std::vector<const void*> visited;
  collectLeafNodesRecursive(model, out, visited);
  return out;
}

void AppendLeafNodeAddresses(AnyRef model, std::vector<const support::yaml::Node*>& out) {
  if (!model.Valid()) return;
  std::vector<const void*> visited;
  collectLeafNodesRecursive(model, out, visited);
}

}  // namespace openapi::marshaller
