/*
 * Connects the schema walk engine to its callers. Each entry point gives the engine a starting
 * object and a callback, which either wraps every visited object with its location for the
 * consumer or passes on the schemas alone. A match function keeps an object as a kind and an
 * untyped pointer, and the kind selects the type to restore when a matcher is applied.
 */
#include "openapi/jsonschema/oas3/walk.h"

#include <memory>

#include "openapi/jsonschema/oas3/walk_engine.h"

namespace openapi::jsonschema::oas3 {

namespace rf = support::reflect;

namespace {

// An unset callback counts as success. The cast is sound because each `Of` overload pairs the kind
// with the pointer's own type, and callers choose `T` by that kind.
template <class T>
support::Error Call(const std::function<support::Error(T*)>& callback, void* object) {
  return callback ? callback(static_cast<T*>(object)) : support::Error();
}

// The engine's match functions are already the type the consumer takes, so they pass through
// unchanged.
struct Identity {
  SchemaMatchFunc operator()(const SchemaMatchFunc& f) const { return f; }
};

template <class Start>
bool Run(const support::Context& ctx, JSONSchema<Referenceable>* root, const SchemaWalkConsumer& consumer,
         Start&& start) {
  (void)ctx;  // the walk has no cancellation points
  // Shared, because every `Locations` handed out is given the arena too: a consumer may keep one
  // after this function has returned.
  auto arena = std::make_shared<walk::Arena>();
  auto visit = [&](const SchemaMatchFunc& match, const walk::LocationNode<SchemaMatchFunc>* at) {
    return consumer(SchemaWalkItem{match, Locations(arena, at), root});
  };
  SchemaWalkEngine<SchemaMatchFunc, Identity, decltype(visit)> engine(*arena, Identity{}, visit);
  return start(engine);
}

}  // namespace

// The type given for each kind must be the one its `Of` overload took, since the pointer itself
// carries none.
rf::AnyRef SchemaMatchFunc::AsAny() const {
  switch (kind_) {
    case SchemaObjectKind::Schema: return rf::AnyRef(object_, rf::TypeOf<JSONSchema<Referenceable>>());
    case SchemaObjectKind::Discriminator: return rf::AnyRef(object_, rf::TypeOf<oas3::Discriminator>());
    case SchemaObjectKind::XML: return rf::AnyRef(object_, rf::TypeOf<oas3::XML>());
    case SchemaObjectKind::ExternalDocs: return rf::AnyRef(object_, rf::TypeOf<ExternalDocumentation>());
    case SchemaObjectKind::Extensions: return rf::AnyRef(object_, rf::TypeOf<extensions::Extensions>());
    case SchemaObjectKind::None: break;
  }
  return {};
}

support::Error SchemaMatchFunc::operator()(const SchemaMatcher& m) const {
  if (m.Any) {
    if (support::Error err = m.Any(AsAny())) return err;
  }
  switch (kind_) {
    case SchemaObjectKind::Schema: return Call(m.Schema, object_);
    case SchemaObjectKind::Discriminator: return Call(m.Discriminator, object_);
    case SchemaObjectKind::XML: return Call(m.XML, object_);
    case SchemaObjectKind::ExternalDocs: return Call(m.ExternalDocs, object_);
    case SchemaObjectKind::Extensions: return Call(m.Extensions, object_);
    case SchemaObjectKind::None: break;
  }
  return {};
}

bool Walk(const support::Context& ctx, JSONSchema<Referenceable>* schema, const SchemaWalkConsumer& consumer) {
  if (!schema) return true;
  return Run(ctx, schema, consumer, [&](auto& engine) { return engine.Value(schema, nullptr); });
}

bool ForEachSchema(JSONSchema<Referenceable>* schema, interfaces::FunctionRef<bool(JSONSchema<Referenceable>*)> visit) {
  if (!schema) return true;
  walk::Arena unused;  // no location is made: the arena stays empty
  auto each = [&](const SchemaMatchFunc& match, const walk::LocationNode<SchemaMatchFunc>*) {
    // Other kinds answer true without a call to `visit`, so the walk goes on past them.
    return match.Kind() != SchemaObjectKind::Schema || visit(static_cast<JSONSchema<Referenceable>*>(match.Object()));
  };
  SchemaWalkEngine<SchemaMatchFunc, Identity, decltype(each), false> engine(unused, Identity{}, each);
  return engine.Value(schema, nullptr);
}

bool WalkExternalDocs(const support::Context& ctx, ExternalDocumentation* docs, const SchemaWalkConsumer& consumer) {
  if (!docs) return true;
  // There is no root schema here, so the items carry null for it.
  return Run(ctx, nullptr, consumer, [&](auto& engine) { return engine.ExternalDocs(docs, nullptr); });
}

}  // namespace openapi::jsonschema::oas3
