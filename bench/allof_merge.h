// What `make corpus` and bench_generator_names share about the merge of allOf schemas: every
// allOf of a loaded document, merged as the schema conversion flattens one (each member
// resolved and merged into a new schema in member order, then the schema's own keywords), and
// the JSON value of a schema record built in memory, for checking it against the schema
// meta-schema.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/document/document.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/openapi/merge.h"
#include "generator/internal/openapi/schema.h"
#include "openapi/json/json.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/walk.h"
#include "support/context.h"
#include "support/errors.h"

namespace bench {

namespace allof {

namespace oas3 = ::openapi::jsonschema::oas3;
namespace gopenapi = ::generator::openapi;

// The schema values of the document that hold a non-empty allOf, in walk order.
inline std::vector<oas3::JSONSchema<oas3::Referenceable>*> CollectAllOfs(::openapi::openapi::OpenAPI& doc) {
  // The pointers lead into `doc` itself, so they stay usable only while the document lives and its
  // schemas are not replaced.
  std::vector<oas3::JSONSchema<oas3::Referenceable>*> out;
  ::openapi::openapi::Matcher m;
  // The handler reports no error of its own, which is why the walk below can drop what `Match`
  // returns.
  m.Schema = [&](::openapi::openapi::WalkSchema* s) -> support::Error {
    // The object check comes first because `Left` is dereferenced right after it. This filter is
    // also what `MergeAllOf` relies on: it reads `parent.Left->AllOf` without testing either.
    if (gopenapi::IsObjectSchema(s) && s->Left->AllOf && !s->Left->AllOf->empty()) out.push_back(s);
    return {};
  };
  ::openapi::openapi::Walk(support::Context(), &doc, [&](const ::openapi::openapi::WalkItem& item) {
    (void)item.Match(m);
    return true;
  });
  return out;
}

// One rule set serves every merge. `reader` is declared before `rules` because the rules are
// constructed from it; as function statics they are destroyed in reverse order, so the reader
// outlives them.
inline const gopenapi::VantorelExtensions& Rules() {
  static const generator::extensions::Extensions reader;
  static const gopenapi::ExtensionRules rules(reader);
  return rules;
}

// The allOf of `parent` flattened with `strategy` ("deepMerge" or "shallowMerge"); the
// resolution failure when a member or nested reference does not resolve. A context in
// embedded mode (`generator::document::WithEmbedded`) keeps references inside the document.
inline support::Result<std::shared_ptr<oas3::Schema>> MergeAllOf(const support::Context& ctx,
                                                                  const generator::document::DocumentInfo& info,
                                                                  oas3::JSONSchema<oas3::Referenceable>& parent,
                                                                  std::string_view strategy) {
  // Merging starts from an empty schema, so the first member is merged in like the others and no
  // member serves as the target.
  auto merged = std::make_shared<oas3::Schema>();
  for (const auto& member : *parent.Left->AllOf) {
    auto resolved = gopenapi::Resolve(ctx, member.get(), &info);
    if (!resolved) return std::unexpected(resolved.error());
    // A member that resolves to nothing, or to a boolean schema (no `Left`), has no keywords to
    // contribute and is passed over without failing the merge.
    if (!*resolved || !(*resolved)->Left) continue;
    if (support::Error err = gopenapi::Merge(ctx, merged.get(), (*resolved)->Left.get(), true, true, Rules(), &info,
                                             strategy))
      return std::unexpected(err);
  }
  // The parent's own keywords come from a copy, so that clearing `allOf` leaves the document as it
  // was. Without the clearing, the result would take the `allOf` back in. For {allOf: [A, B],
  // title: T} the merges run A, B, then {title: T}.
  auto own = gopenapi::Copy(*parent.Left);
  own->AllOf = std::nullopt;
  if (support::Error err = gopenapi::Merge(ctx, merged.get(), own.get(), true, true, Rules(), &info, strategy))
    return std::unexpected(err);
  return merged;
}

// ---- The JSON value of a schema record, from its high-level fields (never its nodes, which a
// merge result shares with the document it came from).

inline nlohmann::json NodeJSON(const support::yaml::NodePtr& node) {
  // An absent node, a failed conversion and text that does not parse all give JSON null, so a
  // caller cannot tell them from an explicit null. The parse is told not to throw and marks bad
  // text as discarded instead.
  if (!node) return nullptr;
  std::ostringstream out;
  if (::openapi::json::YAMLToJSONWithConfig(node, "", 0, false, out)) return nullptr;
  auto value = nlohmann::json::parse(out.str(), nullptr, false);
  return value.is_discarded() ? nlohmann::json(nullptr) : value;
}

// Declared ahead because `ValueJSON` and `SchemaJSON` call each other.
nlohmann::json SchemaJSON(const oas3::Schema& s, int depth);

// A schema position holds either an object schema (`Left`) or a boolean (`Right`).
// `additionalProperties: false` thus comes out as plain false, while a value with neither side
// becomes {}, the schema that accepts anything.
inline nlohmann::json ValueJSON(const oas3::JSONSchemaRef& v, int depth) {
  if (!v) return nullptr;
  if (v->Right && !v->Left) return *v->Right;
  if (!v->Left) return nlohmann::json::object();
  return SchemaJSON(*v->Left, depth + 1);
}

// Callers start at depth 0. A keyword whose field is unset is left out rather than written as
// null, as null would be a wrong type to the meta-schema for most keywords.
inline nlohmann::json SchemaJSON(const oas3::Schema& s, int depth) {
  nlohmann::json j = nlohmann::json::object();
  // Bounds the recursion for a schema that contains itself in memory: depths 0 to 256 are written,
  // and a schema at depth 257 becomes {}. A `$ref` adds no depth, since it is written as text and
  // not followed.
  if (depth > 256) return j;
  // Only an absent list drops the key; a list that is present but empty is still written as [].
  auto list = [&](const char* key, const auto& box) {
    if (!box) return;
    nlohmann::json a = nlohmann::json::array();
    for (const auto& e : *box) a.push_back(ValueJSON(e, depth));
    j[key] = std::move(a);
  };
  auto nodes = [&](const char* key, const auto& box) {
    if (!box) return;
    nlohmann::json a = nlohmann::json::array();
    for (const auto& n : *box) a.push_back(NodeJSON(n));
    j[key] = std::move(a);
  };
  // The JSON object sorts its keys, so the order of the map's entries is not carried over. That
  // does not matter for validation.
  auto map = [&](const char* key, const std::shared_ptr<oas3::JSONSchemaMap>& m) {
    if (!m) return;
    nlohmann::json o = nlohmann::json::object();
    m->All()([&](const std::string& k, const oas3::JSONSchemaRef& v) {
      o[k] = ValueJSON(v, depth);
      return true;
    });
    j[key] = std::move(o);
  };
  auto sub = [&](const char* key, const oas3::JSONSchemaRef& v) {
    if (v) j[key] = ValueJSON(v, depth);
  };
  // Tests whether the field is set, not its value, so `nullable: false` or `minLength: 0` is still
  // written.
  auto scalar = [&](const char* key, const auto& box) {
    if (box) j[key] = *box;
  };
  // Keeps whichever form the schema used: the boolean of OpenAPI 3.0 (`exclusiveMaximum: true`) or
  // the number of 3.1 (`exclusiveMaximum: 100`).
  auto bound = [&](const char* key, const std::shared_ptr<::openapi::values::BoolOrNumber>& b) {
    if (!b) return;
    if (b->Left) j[key] = *b->Left;
    else if (b->Right) j[key] = *b->Right;
  };
  if (s.Ref) j["$ref"] = s.Ref->str();
  bound("exclusiveMaximum", s.ExclusiveMaximum);
  bound("exclusiveMinimum", s.ExclusiveMinimum);
  // A list of types stays an array, such as ["string", "null"], and a single type stays a plain
  // string; a one-element list is not collapsed.
  if (s.Type) {
    if (s.Type->Left) {
      nlohmann::json a = nlohmann::json::array();
      for (const auto& t : *s.Type->Left) a.push_back(t.str());
      j["type"] = std::move(a);
    } else if (s.Type->Right) {
      j["type"] = s.Type->Right->str();
    }
  }
  list("allOf", s.AllOf);
  list("oneOf", s.OneOf);
  list("anyOf", s.AnyOf);
  if (s.Discriminator) {
    // The nested braces make an object with one member, not an array. `propertyName` is written
    // even when empty, unlike the two optional members below.
    nlohmann::json d = {{"propertyName", s.Discriminator->PropertyName}};
    if (s.Discriminator->Mapping) {
      nlohmann::json m = nlohmann::json::object();
      s.Discriminator->Mapping->All()([&](const std::string& k, const std::string& v) {
        m[k] = v;
        return true;
      });
      d["mapping"] = std::move(m);
    }
    if (s.Discriminator->DefaultMapping) d["defaultMapping"] = *s.Discriminator->DefaultMapping;
    j["discriminator"] = std::move(d);
  }
  nodes("examples", s.Examples);
  list("prefixItems", s.PrefixItems);
  sub("contains", s.Contains);
  scalar("minContains", s.MinContains);
  scalar("maxContains", s.MaxContains);
  sub("if", s.If);
  sub("else", s.Else);
  sub("then", s.Then);
  map("dependentSchemas", s.DependentSchemas);
  map("patternProperties", s.PatternProperties);
  sub("propertyNames", s.PropertyNames);
  sub("unevaluatedItems", s.UnevaluatedItems);
  sub("unevaluatedProperties", s.UnevaluatedProperties);
  sub("items", s.Items);
  scalar("$anchor", s.Anchor);
  scalar("$id", s.ID);
  sub("not", s.Not);
  map("properties", s.Properties);
  map("$defs", s.Defs);
  scalar("title", s.Title);
  scalar("multipleOf", s.MultipleOf);
  scalar("maximum", s.Maximum);
  scalar("minimum", s.Minimum);
  scalar("maxLength", s.MaxLength);
  scalar("minLength", s.MinLength);
  scalar("pattern", s.Pattern);
  scalar("contentEncoding", s.ContentEncoding);
  scalar("contentMediaType", s.ContentMediaType);
  sub("contentSchema", s.ContentSchema);
  scalar("format", s.Format);
  scalar("maxItems", s.MaxItems);
  scalar("minItems", s.MinItems);
  scalar("uniqueItems", s.UniqueItems);
  scalar("maxProperties", s.MaxProperties);
  scalar("minProperties", s.MinProperties);
  // Goes through `scalar` although it is a list: its entries are property names, not schemas, so
  // the JSON library converts the whole value at once.
  scalar("required", s.Required);
  nodes("enum", s.Enum);
  sub("additionalProperties", s.AdditionalProperties);
  scalar("description", s.Description);
  // Presence of the node decides, so an explicit null default is written as null while a missing
  // one leaves no key. The same holds for `const`.
  if (s.Default) j["default"] = NodeJSON(s.Default);
  if (s.Const) j["const"] = NodeJSON(s.Const);
  scalar("nullable", s.Nullable);
  scalar("readOnly", s.ReadOnly);
  scalar("writeOnly", s.WriteOnly);
  // Converted whole from the object's own node instead of field by field; `xml` below is handled
  // the same way.
  if (s.ExternalDocs) j["externalDocs"] = NodeJSON(s.ExternalDocs->GetRootNode());
  if (s.Example) j["example"] = NodeJSON(s.Example);
  scalar("deprecated", s.Deprecated);
  scalar("$schema", s.SchemaKeyword);
  if (s.XML) j["xml"] = NodeJSON(s.XML->GetRootNode());
  // Extensions sit beside the keywords at the top level of the schema. They are written last, so
  // an equal key would replace what is already there.
  if (s.Extensions) {
    s.Extensions->All()([&](const std::string& k, const support::yaml::NodePtr& n) {
      j[k] = NodeJSON(n);
      return true;
    });
  }
  return j;
}

}  // namespace allof

}  // namespace bench
