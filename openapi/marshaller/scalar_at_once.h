// A shortcut for readers that try several readings of one node (the either-values of
// openapi/values/core): reading a plain scalar node into a property node of a plain scalar
// value, done at once when nothing can go wrong, without setting up a whole read.
#pragma once

#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace openapi::marshaller::detail {

// Reads `value` into the property node `self` (a Node<T> of a text, boolean or number T, with
// no key node) when the read is certain to give no finding: a scalar node, not an alias, whose
// tag fits T and whose text decodes by the fast rules. Then records what that read records
// (the value node, the value, present) and gives true; else changes nothing that a read would
// not set again and gives false. Reads under an alias and near the depth bound are never
// decided here (false), so their budgets and errors stay the full read's.
bool ReadsScalarAtOnce(support::reflect::AnyRef self, const support::yaml::NodePtr& value);

}  // namespace openapi::marshaller::detail
