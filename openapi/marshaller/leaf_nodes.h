// Leaf-node collection: the YAML nodes that belong to one core model's own properties.
//
// `CollectLeafNodes` gives, for every present property of a core model in field order, its key
// node and value node and, where the property holds plain data (texts, numbers, lists and maps
// of them, ordered maps of anything, raw YAML nodes) rather than further models, the direct
// children of its value node. It does not descend into nested models: a caller that walks a
// whole document (the document index) asks again for each model it meets. The model's own root
// node and its extensions are not part of the result.
//
//   for (const NodePtr& n : marshaller::CollectLeafNodes(support::reflect::AnyRef::Of(*op.GetCore()))) ...
//
// It works on any value through its type description and recognises property nodes by their
// fields `KeyNode`, `ValueNode` (references to YAML nodes) and `Present` (a flag), not by type.
//
// Thread-safety: reads the model only; any number of calls may run at once while nobody changes
// the model.
#pragma once

#include <vector>

#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace openapi::marshaller {

// The nodes of the core model `model` (a handle to it or to a reference to it), in field order;
// empty for no value or a value that is not a record. Never holds an absent entry.
std::vector<support::yaml::NodePtr> CollectLeafNodes(support::reflect::AnyRef model);

// The same nodes, in the same order, appended to `out` by address alone, for a caller that keeps
// the tree alive itself and only needs the nodes' identities.
void AppendLeafNodeAddresses(support::reflect::AnyRef model, std::vector<const support::yaml::Node*>& out);

}  // namespace openapi::marshaller
