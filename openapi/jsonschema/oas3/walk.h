// The depth-first walk of a schema tree, parents before children, in a fixed keyword order.
//
// Each visited object (a schema value, a discriminator, an XML object, an external
// documentation object, an extension set) comes as a `SchemaWalkItem` whose match function
// calls the `SchemaMatcher` callback for the object's kind (`Any` first). The walk never
// follows a `$ref`. The consumer returns false to stop the walk at once.
//
//   SchemaMatcher m;
//   m.Schema = [&](JSONSchema<Referenceable>* s) -> support::Error { ...; return {}; };
//   Walk(ctx, schema, [&](const SchemaWalkItem& item) { (void)item.Match(m); return true; });
//
// Thread-safety: the walk reads the tree without locks; it must not change meanwhile.
#pragma once

#include <any>
#include <functional>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "support/context.h"
#include "support/errors.h"

namespace openapi::jsonschema::oas3 {

struct SchemaMatcher {
  std::function<support::Error(JSONSchema<Referenceable>*)> Schema;
  std::function<support::Error(oas3::Discriminator*)> Discriminator;
  std::function<support::Error(oas3::XML*)> XML;
  std::function<support::Error(ExternalDocumentation*)> ExternalDocs;
  std::function<support::Error(extensions::Extensions*)> Extensions;
  // Every visited object; an invalid handle for the extensions of an object without `x-` keys.
  std::function<support::Error(support::reflect::AnyRef)> Any;
};

using SchemaMatchFunc = std::function<support::Error(const SchemaMatcher&)>;

// The match function of an object of a walked kind (the table is filled at start-up).
template <class T>
SchemaMatchFunc getSchemaMatchFunc(T* object);

struct LocationContext {
  const SchemaMatchFunc* ParentMatchFunc = nullptr;
  std::string ParentField;
  const std::string* ParentKey = nullptr;
  const int* ParentIndex = nullptr;
};
using Locations = std::vector<LocationContext>;

// The location's JSON pointer ("/properties/name").
std::string ToJSONPointer(const Locations& location);

struct SchemaWalkItem {
  SchemaMatchFunc Match;
  // Valid only while the item is handed over; copy it to keep it.
  const Locations& Location;
  JSONSchema<Referenceable>* Schema;
};

using SchemaWalkConsumer = std::function<bool(const SchemaWalkItem&)>;

// Walks `schema` (nothing for none); false when the consumer stopped it.
bool Walk(const support::Context& ctx, JSONSchema<Referenceable>* schema, const SchemaWalkConsumer& consumer);

}  // namespace openapi::jsonschema::oas3
