// The schema walk's traversal, shared by the schema walk itself and by walks of documents that
// hold schemas (which build their own locations and items from the same traversal).
//
// `SchemaWalkEngine<MF>` walks a schema tree depth-first in the fixed keyword order and, for
// every object, calls `visit(match, location)` with the object's `SchemaMatchFunc` and its
// location node. Location nodes are chains of `walk::LocationNode<MF>` allocated in the given
// arena, each child one node below its parent; `convert` turns the schema walk's match
// function of a step's owner into the `MF` stored in the node. Fields of an object are read
// only after its visit, so what the visitor changes in the object is what is walked; a list is
// walked up to the length it had when its step began. With `Located` false no location is
// made: `visit` gets null for every location and the arena is never used, for the library's
// own passes that need only the objects; nor does the walk then hold a count on what it is in
// (unless `Counted`), so such a visitor must not release parts of the tree while the walk goes
// on.
#pragma once

#include <algorithm>
#include <optional>
#include <string_view>
#include <type_traits>

#include "openapi/jsonschema/oas3/walk.h"

namespace openapi::jsonschema::oas3 {

template <class MF, class Convert, class Visit, bool Located = true, bool Counted = Located>
class SchemaWalkEngine {
  // What the walk holds while it is in a part: a counted copy, or the reference.
  template <class P>
  using Held = std::conditional_t<Counted, const P, const P&>;

 public:
  using Node = walk::LocationNode<MF>;

  SchemaWalkEngine(walk::Arena& arena, Convert convert, Visit visit)
      : arena_(arena), convert_(std::move(convert)), visit_(std::move(visit)) {}

  // Visits `value` at `at`, then its parts; false when the visitor stopped.
  bool Value(JSONSchema<Referenceable>* value, const Node* at) {
    if (!value) return true;
    const SchemaMatchFunc match = SchemaMatchFunc::Of(value);
    if (!visit_(match, at)) return false;
    if (value->IsBool() || !value->Left) return true;
    Held<std::shared_ptr<Schema>> keep = value->Left;
    const Schema& s = *keep;
    if (!List(match, at, "allOf", s.AllOf) || !List(match, at, "oneOf", s.OneOf) ||
        !List(match, at, "anyOf", s.AnyOf))
      return false;
    if (Held<std::shared_ptr<oas3::Discriminator>> d = s.Discriminator) {
      const Node* loc = Push(at, match, "discriminator");
      const SchemaMatchFunc dm = SchemaMatchFunc::Of(d.get());
      if (!visit_(dm, loc) || !Extensions(dm, loc, d->Extensions)) return false;
    }
    if (!List(match, at, "prefixItems", s.PrefixItems) || !Single(match, at, "contains", s.Contains) ||
        !Single(match, at, "if", s.If) || !Single(match, at, "then", s.Then) || !Single(match, at, "else", s.Else) ||
        !Map(match, at, "dependentSchemas", s.DependentSchemas) ||
        !Map(match, at, "patternProperties", s.PatternProperties) ||
        !Single(match, at, "propertyNames", s.PropertyNames) ||
        !Single(match, at, "unevaluatedItems", s.UnevaluatedItems) ||
        !Single(match, at, "unevaluatedProperties", s.UnevaluatedProperties) ||
        !Single(match, at, "items", s.Items) || !Single(match, at, "contentSchema", s.ContentSchema) ||
        !Single(match, at, "not", s.Not) || !Map(match, at, "properties", s.Properties) ||
        !Map(match, at, "$defs", s.Defs) || !Single(match, at, "additionalProperties", s.AdditionalProperties))
      return false;
    if (Held<std::shared_ptr<ExternalDocumentation>> e = s.ExternalDocs;
        e && !ExternalDocs(e.get(), Push(at, match, "externalDocs")))
      return false;
    if (Held<std::shared_ptr<oas3::XML>> x = s.XML) {
      const Node* loc = Push(at, match, "xml");
      const SchemaMatchFunc xm = SchemaMatchFunc::Of(x.get());
      if (!visit_(xm, loc) || !Extensions(xm, loc, x->Extensions)) return false;
    }
    return Extensions(match, at, s.Extensions);
  }

  // Visits external documentation at `at`, then its extensions; nothing for none.
  bool ExternalDocs(ExternalDocumentation* docs, const Node* at) {
    if (!docs) return true;
    const SchemaMatchFunc em = SchemaMatchFunc::Of(docs);
    return visit_(em, at) && Extensions(em, at, docs->Extensions);
  }

 private:
  const Node* Push(const Node* at, const SchemaMatchFunc& owner, std::string_view field,
                   std::optional<std::string_view> key = std::nullopt, std::optional<int> index = std::nullopt) {
    if constexpr (Located)
      return arena_.New<Node>(walk::LocationContext<MF>{convert_(owner), field, key, index}, at,
                              at ? at->Depth + 1 : 1u);
    else
      return nullptr;
  }

  bool Extensions(const SchemaMatchFunc& owner, const Node* at, const std::shared_ptr<extensions::Extensions>& ext) {
    Held<std::shared_ptr<extensions::Extensions>> keep = ext;
    return visit_(SchemaMatchFunc::Of(keep.get()), Push(at, owner, ""));
  }

  bool List(const SchemaMatchFunc& owner, const Node* at, std::string_view field,
            const values::Box<JSONSchemaList>& list) {
    if (!list) return true;
    const std::size_t n = list->size();
    for (std::size_t i = 0; i < n && list && i < list->size(); ++i) {
      Held<JSONSchemaRef> child = (*list)[i];
      if (!child) continue;
      if (!Value(child.get(), Push(at, owner, field, std::nullopt, static_cast<int>(i)))) return false;
    }
    return true;
  }

  bool Map(const SchemaMatchFunc& owner, const Node* at, std::string_view field,
           const std::shared_ptr<JSONSchemaMap>& map) {
    Held<std::shared_ptr<JSONSchemaMap>> keep = map;
    if (!keep) return true;
    bool ok = true;
    keep->All()([&](const std::string& key, const JSONSchemaRef& v) {
      Held<JSONSchemaRef> child = v;
      if (!child) return true;
      if constexpr (Located) ok = Value(child.get(), Push(at, owner, field, arena_.Copy(key)));
      else ok = Value(child.get(), nullptr);
      return ok;
    });
    return ok;
  }

  bool Single(const SchemaMatchFunc& owner, const Node* at, std::string_view field, const JSONSchemaRef& value) {
    Held<JSONSchemaRef> child = value;
    if (!child) return true;
    return Value(child.get(), Push(at, owner, field));
  }

  walk::Arena& arena_;
  Convert convert_;
  Visit visit_;
};

}  // namespace openapi::jsonschema::oas3
