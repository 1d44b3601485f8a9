#include "openapi/jsonschema/oas3/walk.h"

#include <unordered_map>

#include "openapi/jsonpointer/jsonpointer.h"

namespace openapi::jsonschema::oas3 {

namespace rf = support::reflect;

namespace {

// The match-handler table: object kind to the matcher callback chosen for it, filled once at
// start-up and only read afterwards.
using GetSpecific = support::Error (*)(const SchemaMatcher&, void* object);
const std::unordered_map<const rf::TypeInfo*, GetSpecific>& HandlerTable() {
  static const auto* table = new std::unordered_map<const rf::TypeInfo*, GetSpecific>{
      {&rf::TypeOf<JSONSchema<Referenceable>>(),
       [](const SchemaMatcher& m, void* o) {
         return m.Schema ? m.Schema(static_cast<JSONSchema<Referenceable>*>(o)) : support::Error();
       }},
      {&rf::TypeOf<Discriminator>(),
       [](const SchemaMatcher& m, void* o) {
         return m.Discriminator ? m.Discriminator(static_cast<Discriminator*>(o)) : support::Error();
       }},
      {&rf::TypeOf<XML>(),
       [](const SchemaMatcher& m, void* o) { return m.XML ? m.XML(static_cast<XML*>(o)) : support::Error(); }},
      {&rf::TypeOf<ExternalDocumentation>(),
       [](const SchemaMatcher& m, void* o) {
         return m.ExternalDocs ? m.ExternalDocs(static_cast<ExternalDocumentation*>(o)) : support::Error();
       }},
      {&rf::TypeOf<extensions::Extensions>(),
       [](const SchemaMatcher& m, void* o) {
         return m.Extensions ? m.Extensions(static_cast<extensions::Extensions*>(o)) : support::Error();
       }},
  };
  return *table;
}
[[maybe_unused]] const bool kTableReady = (HandlerTable(), true);

struct Walker {
  const support::Context& ctx;
  JSONSchema<Referenceable>* root;
  const SchemaWalkConsumer& consumer;
  Locations location;

  bool Emit(SchemaMatchFunc match) { return consumer(SchemaWalkItem{std::move(match), location, root}); }

  // Runs `body` with one more step on the location.
  template <class F>
  bool Step(const SchemaMatchFunc& parent, std::string field, const std::string* key, const int* index, F&& body) {
    location.push_back(LocationContext{&parent, std::move(field), key, index});
    const bool ok = body();
    location.pop_back();
    return ok;
  }

  bool Extensions(const SchemaMatchFunc& parent, extensions::Extensions* ext) {
    return Step(parent, "", nullptr, nullptr, [&] { return Emit(getSchemaMatchFunc(ext)); });
  }

  bool List(const SchemaMatchFunc& parent, const char* field, const std::optional<JSONSchemaList>& list) {
    if (!list) return true;
    for (std::size_t i = 0; i < list->size(); ++i) {
      const int index = static_cast<int>(i);
      if (!Step(parent, field, nullptr, &index, [&] { return Value((*list)[i].get()); })) return false;
    }
    return true;
  }

  bool Map(const SchemaMatchFunc& parent, const char* field, const std::shared_ptr<JSONSchemaMap>& map) {
    if (!map) return true;
    bool ok = true;
    map->All()([&](const std::string& k, const JSONSchemaRef& v) {
      const std::string key = k;
      ok = Step(parent, field, &key, nullptr, [&] { return Value(v.get()); });
      return ok;
    });
    return ok;
  }

  bool Single(const SchemaMatchFunc& parent, const char* field, const JSONSchemaRef& value) {
    if (!value) return true;
    return Step(parent, field, nullptr, nullptr, [&] { return Value(value.get()); });
  }

  bool Value(JSONSchema<Referenceable>* value) {
    if (!value) return true;
    const SchemaMatchFunc match = getSchemaMatchFunc(value);
    if (!Emit(match)) return false;
    if (value->IsBool() || !value->Left) return true;
    const Schema& s = *value->Left;
    if (!List(match, "allOf", s.AllOf) || !List(match, "oneOf", s.OneOf) || !List(match, "anyOf", s.AnyOf))
      return false;
    if (s.Discriminator) {
      const SchemaMatchFunc dm = getSchemaMatchFunc(s.Discriminator.get());
      if (!Step(match, "discriminator", nullptr, nullptr,
                [&] { return Emit(dm) && Extensions(dm, s.Discriminator->Extensions.get()); }))
        return false;
    }
    if (!List(match, "prefixItems", s.PrefixItems) || !Single(match, "contains", s.Contains) ||
        !Single(match, "if", s.If) || !Single(match, "then", s.Then) || !Single(match, "else", s.Else) ||
        !Map(match, "dependentSchemas", s.DependentSchemas) || !Map(match, "patternProperties", s.PatternProperties) ||
        !Single(match, "propertyNames", s.PropertyNames) || !Single(match, "unevaluatedItems", s.UnevaluatedItems) ||
        !Single(match, "unevaluatedProperties", s.UnevaluatedProperties) || !Single(match, "items", s.Items) ||
        !Single(match, "contentSchema", s.ContentSchema) || !Single(match, "not", s.Not) ||
        !Map(match, "properties", s.Properties) || !Map(match, "$defs", s.Defs) ||
        !Single(match, "additionalProperties", s.AdditionalProperties))
      return false;
    if (s.ExternalDocs) {
      const SchemaMatchFunc em = getSchemaMatchFunc(s.ExternalDocs.get());
      if (!Step(match, "externalDocs", nullptr, nullptr,
                [&] { return Emit(em) && Extensions(em, s.ExternalDocs->Extensions.get()); }))
        return false;
    }
    if (s.XML) {
      const SchemaMatchFunc xm = getSchemaMatchFunc(s.XML.get());
      if (!Step(match, "xml", nullptr, nullptr, [&] { return Emit(xm) && Extensions(xm, s.XML->Extensions.get()); }))
        return false;
    }
    return Extensions(match, s.Extensions.get());
  }
};

}  // namespace

template <class T>
SchemaMatchFunc getSchemaMatchFunc(T* object) {
  const auto& table = HandlerTable();
  auto it = table.find(&rf::TypeOf<T>());
  const GetSpecific specific = it == table.end() ? nullptr : it->second;
  return [object, specific](const SchemaMatcher& m) -> support::Error {
    if (m.Any) {
      // An extensions item of an object without `x-` keys carries none.
      if (support::Error err = m.Any(object ? rf::AnyRef::Of(*object) : rf::AnyRef())) return err;
    }
    return specific ? specific(m, object) : support::Error();
  };
}
template SchemaMatchFunc getSchemaMatchFunc(JSONSchema<Referenceable>*);
template SchemaMatchFunc getSchemaMatchFunc(Discriminator*);
template SchemaMatchFunc getSchemaMatchFunc(XML*);
template SchemaMatchFunc getSchemaMatchFunc(ExternalDocumentation*);
template SchemaMatchFunc getSchemaMatchFunc(extensions::Extensions*);

std::string ToJSONPointer(const Locations& location) {
  std::vector<std::string> parts;
  for (const LocationContext& step : location) {
    if (!step.ParentField.empty()) parts.push_back(step.ParentField);
    if (step.ParentKey) parts.push_back(*step.ParentKey);
    if (step.ParentIndex) parts.push_back(std::to_string(*step.ParentIndex));
  }
  return jsonpointer::PartsToJSONPointer(parts);
}

bool Walk(const support::Context& ctx, JSONSchema<Referenceable>* schema, const SchemaWalkConsumer& consumer) {
  Walker w{ctx, schema, consumer, {}};
  return w.Value(schema);
}

}  // namespace openapi::jsonschema::oas3
