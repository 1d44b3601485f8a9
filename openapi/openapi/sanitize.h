// Model accessors over untyped values: the core model and the root YAML node of whatever a
// walk hands over (a high-level model, a reference wrapper, a schema-or-boolean value, an
// either-value), found through the capabilities of the value's type description.
//
//   support::reflect::AnyRef core = getCoreModelFromAny(support::reflect::AnyRef::Of(*op));
//   support::yaml::NodePtr root = getRootNodeFromAny(support::reflect::AnyRef::Of(schema));
//
// A value's own core model wins when it records unknown keys; otherwise the core found by
// looking through the value (`GetNavigableNode`: the schema object of a schema value, the
// object of a wrapper) wins; otherwise the value's own core. So a schema value yields the core
// of its schema object, where unknown keywords are recorded.
//
// Thread-safety: reads only (a high-level model without a core is given an empty one).
#pragma once

#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace openapi::openapi {

// True for no value, an invalid handle and an empty reference; false for any other value (zero
// numbers and empty texts included).
bool isNilAny(support::reflect::AnyRef value);
// The value's core model, or an invalid handle.
support::reflect::AnyRef getCoreModelFromAny(support::reflect::AnyRef value);
// The value's root YAML node, or null.
support::yaml::NodePtr getRootNodeFromAny(support::reflect::AnyRef value);

}  // namespace openapi::openapi
