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
// A match function is a small value (the object's kind and a pointer to it); a location is an
// immutable chain shared with its parent's (openapi/walk/locations.h). Both refer to objects of
// the tree without owning them: they stay usable after the walk while the tree lives, and a
// location kept by the consumer never changes.
//
// Thread-safety: the walk reads the tree without locks; it must not change meanwhile from
// another thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/walk/locations.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace openapi::jsonschema::oas3 {

struct SchemaMatcher {
  std::function<support::Error(JSONSchema<Referenceable>*)> Schema;
  std::function<support::Error(oas3::Discriminator*)> Discriminator;
  std::function<support::Error(oas3::XML*)> XML;
  std::function<support::Error(ExternalDocumentation*)> ExternalDocs;
  std::function<support::Error(extensions::Extensions*)> Extensions;
  // Every visited object, as a handle of the object's type whose address is null for the
  // extensions of an object without `x-` keys.
  std::function<support::Error(support::reflect::AnyRef)> Any;
};

// The kinds of object the schema walk visits.
enum class SchemaObjectKind : std::uint8_t { None, Schema, Discriminator, XML, ExternalDocs, Extensions };

// The match function bound to one visited object: `Any` first (its error ends the call), then
// the callback of the object's kind when it is set.
class SchemaMatchFunc {
 public:
  SchemaMatchFunc() = default;
  static SchemaMatchFunc Of(JSONSchema<Referenceable>* o) { return {SchemaObjectKind::Schema, o}; }
  static SchemaMatchFunc Of(oas3::Discriminator* o) { return {SchemaObjectKind::Discriminator, o}; }
  static SchemaMatchFunc Of(oas3::XML* o) { return {SchemaObjectKind::XML, o}; }
  static SchemaMatchFunc Of(ExternalDocumentation* o) { return {SchemaObjectKind::ExternalDocs, o}; }
  static SchemaMatchFunc Of(extensions::Extensions* o) { return {SchemaObjectKind::Extensions, o}; }

  support::Error operator()(const SchemaMatcher& m) const;

  SchemaObjectKind Kind() const { return kind_; }
  void* Object() const { return object_; }
  // The object as a handle of its type (null address for an absent object).
  support::reflect::AnyRef AsAny() const;

 private:
  SchemaMatchFunc(SchemaObjectKind k, void* o) : kind_(k), object_(o) {}
  SchemaObjectKind kind_ = SchemaObjectKind::None;
  void* object_ = nullptr;
};

template <class T>
SchemaMatchFunc getSchemaMatchFunc(T* object) {
  return SchemaMatchFunc::Of(object);
}

using LocationContext = walk::LocationContext<SchemaMatchFunc>;
using Locations = walk::Locations<SchemaMatchFunc>;

// The location's JSON pointer ("/properties/name").
inline std::string ToJSONPointer(const Locations& location) { return location.ToJSONPointer(); }

struct SchemaWalkItem {
  SchemaMatchFunc Match;
  Locations Location;
  // The schema at which the walk began (null for a walk of external documentation).
  JSONSchema<Referenceable>* Schema = nullptr;
};

using SchemaWalkConsumer = std::function<bool(const SchemaWalkItem&)>;

// Walks `schema` (nothing for none); false when the consumer stopped it.
bool Walk(const support::Context& ctx, JSONSchema<Referenceable>* schema, const SchemaWalkConsumer& consumer);
// Every schema value of the tree at `schema` (itself first, nothing for none) in the walk's
// order, without locations or items: for passes that need only the schemas. `visit` returns
// false to stop; false when it did. The walk holds no count on the tree: `visit` may change
// what it is given but must not release schemas of the tree while the walk goes on.
bool ForEachSchema(JSONSchema<Referenceable>* schema, interfaces::FunctionRef<bool(JSONSchema<Referenceable>*)> visit);
// Walks an external documentation object and then its extensions; false when stopped.
bool WalkExternalDocs(const support::Context& ctx, ExternalDocumentation* docs, const SchemaWalkConsumer& consumer);

}  // namespace openapi::jsonschema::oas3
