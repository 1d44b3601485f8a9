// The bridge from the schema walk: every item of a schema walk becomes an item of the document
// walk, its location the document location of the schema followed by the schema walk's own
// steps, its match function the document walk's for the same object.
#include "openapi/jsonschema/oas3/walk_engine.h"
#include "openapi/openapi/walk_internal.h"

namespace openapi::openapi::walkimpl {

namespace {

namespace oas3 = jsonschema::oas3;

// The document walk's match function of an object the schema walk visits: it calls the
// matcher's `Any`, then its `Schema`, `Discriminator`, `XML`, `ExternalDocs` or `Extensions`.
MatchFunc convertSchemaMatchFunc(const oas3::SchemaMatchFunc& f) {
  switch (f.Kind()) {
    case oas3::SchemaObjectKind::Schema: return getMatchFunc(static_cast<WalkSchema*>(f.Object()));
    case oas3::SchemaObjectKind::Discriminator: return getMatchFunc(static_cast<Discriminator*>(f.Object()));
    case oas3::SchemaObjectKind::XML: return getMatchFunc(static_cast<XML*>(f.Object()));
    case oas3::SchemaObjectKind::ExternalDocs: return getMatchFunc(static_cast<ExternalDocumentation*>(f.Object()));
    case oas3::SchemaObjectKind::Extensions: return getMatchFunc(static_cast<extensions::Extensions*>(f.Object()));
    case oas3::SchemaObjectKind::None: break;
  }
  return {};
}

struct Convert {
  MatchFunc operator()(const oas3::SchemaMatchFunc& f) const { return convertSchemaMatchFunc(f); }
};

template <class Start>
bool Bridge(Walker& w, Start&& start) {
  // The schema walk's locations continue the document location: its nodes hang below `at` in
  // the same arena, so each item costs one node, as in the rest of the walk.
  auto visit = [&](const oas3::SchemaMatchFunc& f, Loc loc) { return w.Emit(convertSchemaMatchFunc(f), loc); };
  if (!w.Located()) {
    // No nodes, but the parts walked are held as in the located walk.
    walk::Arena unused(nullptr, 0);
    oas3::SchemaWalkEngine<MatchFunc, Convert, decltype(visit), false, true> engine(unused, Convert{}, visit);
    return start(engine);
  }
  oas3::SchemaWalkEngine<MatchFunc, Convert, decltype(visit)> engine(w.GetArena(), Convert{}, visit);
  return start(engine);
}

}  // namespace

bool Walker::walkSchema(WalkSchema* schema, Loc at) {
  if (!schema || skip_schemas_) return true;
  return Bridge(*this, [&](auto& engine) { return engine.Value(schema, at); });
}

bool Walker::walkExternalDocs(ExternalDocumentation* docs, Loc at) {
  if (!docs) return true;
  return Bridge(*this, [&](auto& engine) { return engine.ExternalDocs(docs, at); });
}

}  // namespace openapi::openapi::walkimpl
