/*
 * Loads small YAML texts into schema-or-boolean values and checks what the model makes of them:
 * what the getters answer, which links and registrations loading leaves behind, and what walking,
 * comparing, copying, refilling and marshalling do. Most cases start at one helper that parses a
 * text, then reach nested schemas through `Properties`, `Items` or `AllOf`. Addresses are compared
 * to tell a shared object from a copied one, and values to tell equal from different. The refill
 * cases go one layer lower: they take the core record of a loaded value and populate a second
 * schema from it. The cases keep no state in common.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <utility>

#include "openapi/jsonschema/oas3/registry.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/jsonschema/oas3/walk.h"
#include "openapi/marshaller/load.h"
#include "openapi/marshaller/writer.h"

namespace openapi::jsonschema::oas3 {
namespace {

// Parses the text with an empty context into a new value that the caller then owns. A failed load
// is recorded as a test failure, but the value is still returned. Findings carried inside a
// successful result are not looked at here; `EitherSidesAndPositions` calls the unmarshaller
// itself to see them.
JSONSchemaRef Load(std::string_view yaml) {
  auto value = std::make_shared<JSONSchema<Referenceable>>();
  auto r = marshaller::UnmarshalBytes(support::Context(), yaml, support::reflect::AnyRef::Of(*value));
  // A fatal ASSERT would return without a value, which GoogleTest allows only in functions
  // returning void, so the failure is recorded and the function goes on.
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
  return value;
}

// Covers the forms a schema value can take: a mapping with a single type, one with a type list, an
// empty mapping and a plain boolean.
TEST(SchemaTest, ReadsSchemasAndBooleans) {
  auto s = Load("type: string\nminLength: 2\n");
  ASSERT_TRUE(s->GetSchema());
  // A single `type` is handed out as a list of one, so callers need not tell the two spellings
  // apart.
  EXPECT_EQ(s->GetSchema()->GetType(), std::vector<SchemaType>{"string"});
  EXPECT_EQ(s->GetSchema()->MinLength, 2);
  // The getter turns an absent count into 0, while the `MaxItems` field itself stays empty and so
  // still tells absent from zero.
  EXPECT_EQ(s->GetSchema()->GetMinItems(), 0);
  EXPECT_FALSE(s->GetSchema()->MaxItems);
  // The free getter answers an absent set with a new empty one; the field checked next is still
  // null, so reading does not change the schema.
  EXPECT_EQ(GetExtensions(s->GetSchema().get())->Len(), 0);
  EXPECT_FALSE(s->GetSchema()->Extensions);

  // The quotes matter: an unquoted null in YAML is the null value, not the type name. The order of
  // the list is kept.
  auto list = Load("type: [string, \"null\"]\n");
  EXPECT_EQ(list->GetSchema()->GetType(), (std::vector<SchemaType>{"string", "null"}));
  EXPECT_TRUE(Load("{}")->GetSchema()->GetType().empty());

  auto b = Load("false");
  EXPECT_TRUE(b->IsBool());
  EXPECT_FALSE(b->IsSchema());
  // A boolean schema has no keywords, yet the reference and extension getters may still be called
  // on the value and give empty text and an empty set.
  EXPECT_FALSE(b->IsReference());
  EXPECT_EQ(b->GetRef(), "");
  EXPECT_EQ(b->GetExtensions()->Len(), 0);
}

// Every keyword's null-safe getter: the value of a schema that has the keyword, and the zero
// value for one without it and for no schema at all.
TEST(SchemaTest, GettersOfEveryKeyword) {
  // The list keywords differ in length, 1 for `allOf`, 2 for `oneOf` and 3 for `anyOf`, so a
  // getter reading one of the others would show. `unevaluatedItems: false` is a boolean schema,
  // not a missing keyword.
  auto filled = Load(R"(
$ref: '#/r'
$id: https://example.com/s
$anchor: a
$schema: https://json-schema.org/draft/2020-12/schema
title: T
description: D
type: [object, "null"]
exclusiveMaximum: 10
exclusiveMinimum: true
allOf: [{type: string}]
oneOf: [{}, {}]
anyOf: [true, false, {}]
prefixItems: [{}]
discriminator: {propertyName: kind}
xml: {name: n}
externalDocs: {url: https://example.com/docs}
examples: [1, 2]
enum: [a, b, c]
contains: {}
minContains: 1
maxContains: 2
if: {}
then: {}
else: {}
dependentSchemas: {a: {}}
patternProperties: {"^x": {}, "^y": {}}
propertyNames: {}
unevaluatedItems: false
unevaluatedProperties: false
items: {}
not: {}
properties: {p: {}, q: {}, r: {}}
$defs: {d: {}}
multipleOf: 2.5
maximum: 9
minimum: -1
maxLength: 8
minLength: 3
pattern: ^a
contentEncoding: base64
contentMediaType: image/png
contentSchema: {}
format: date
maxItems: 5
minItems: 4
uniqueItems: true
maxProperties: 7
minProperties: 6
required: [p, q]
additionalProperties: {}
default: dv
const: cv
nullable: true
readOnly: true
writeOnly: true
example: ev
deprecated: true
x-a: 1
)");
  const Schema* full = filled->GetSchema().get();
  const Schema* none = Load("{}")->GetSchema().get();
  ASSERT_TRUE(full);
  ASSERT_TRUE(none);

  // These helpers turn each kind of result into text, so that one table of strings can cover
  // lists, pointers, numbers, flags, maps and nodes.
  auto count = [](const auto& list) { return std::to_string(list.size()); };
  auto ptr = [](const auto& p) { return std::string(p ? "set" : "null"); };
  // Prints the number when there is one and `none` otherwise, which keeps an absent keyword apart
  // from a real 0.
  auto num = [](const auto& o) { return o ? support::Sprintf("%v", *o) : std::string("none"); };
  auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  auto size = [](const auto& m) { return m ? std::to_string(m->Len()) : std::string("null"); };
  auto node = [](const NodePtr& n) { return n ? n->Value : std::string("null"); };
  struct Case {
    const char* name;
    std::function<std::string(const Schema*)> get;
    std::string want, zero;
  };
  // Each row holds the getter, its text for the filled schema and its zero text. The lambdas
  // capture by reference where they use the helpers above, which outlive the table. In the
  // `UnevaluatedItems` row a null result counts as `other`, so `bool` proves a boolean schema was
  // found.
  const Case cases[] = {
      {"Ref", [](auto* s) { return GetRef(s); }, "#/r", ""},
      {"ExclusiveMaximum", [&](auto* s) { return ptr(GetExclusiveMaximum(s)); }, "set", "null"},
      {"ExclusiveMinimum", [&](auto* s) { return ptr(GetExclusiveMinimum(s)); }, "set", "null"},
      {"Type", [&](auto* s) { return count(GetType(s)); }, "2", "0"},
      {"AllOf", [&](auto* s) { return count(GetAllOf(s)); }, "1", "0"},
      {"OneOf", [&](auto* s) { return count(GetOneOf(s)); }, "2", "0"},
      {"AnyOf", [&](auto* s) { return count(GetAnyOf(s)); }, "3", "0"},
      {"PrefixItems", [&](auto* s) { return count(GetPrefixItems(s)); }, "1", "0"},
      {"Discriminator", [](auto* s) { return GetPropertyName(GetDiscriminator(s).get()); }, "kind", ""},
      {"XML", [](auto* s) { return GetName(GetXML(s).get()); }, "n", ""},
      {"ExternalDocs", [](auto* s) { return GetURL(GetExternalDocs(s).get()); }, "https://example.com/docs", ""},
      {"Examples", [&](auto* s) { return count(GetExamples(s)); }, "2", "0"},
      {"Enum", [&](auto* s) { return count(GetEnum(s)); }, "3", "0"},
      {"Contains", [&](auto* s) { return ptr(GetContains(s)); }, "set", "null"},
      {"If", [&](auto* s) { return ptr(GetIf(s)); }, "set", "null"},
      {"Else", [&](auto* s) { return ptr(GetElse(s)); }, "set", "null"},
      {"Then", [&](auto* s) { return ptr(GetThen(s)); }, "set", "null"},
      {"PropertyNames", [&](auto* s) { return ptr(GetPropertyNames(s)); }, "set", "null"},
      {"UnevaluatedItems", [](auto* s) { return std::string(GetUnevaluatedItems(s) && GetUnevaluatedItems(s)->IsBool() ? "bool" : "other"); }, "bool", "other"},
      {"UnevaluatedProperties", [&](auto* s) { return ptr(GetUnevaluatedProperties(s)); }, "set", "null"},
      {"Items", [&](auto* s) { return ptr(GetItems(s)); }, "set", "null"},
      {"Not", [&](auto* s) { return ptr(GetNot(s)); }, "set", "null"},
      {"ContentSchema", [&](auto* s) { return ptr(GetContentSchema(s)); }, "set", "null"},
      {"AdditionalProperties", [&](auto* s) { return ptr(GetAdditionalProperties(s)); }, "set", "null"},
      {"DependentSchemas", [&](auto* s) { return size(GetDependentSchemas(s)); }, "1", "null"},
      {"PatternProperties", [&](auto* s) { return size(GetPatternProperties(s)); }, "2", "null"},
      {"Properties", [&](auto* s) { return size(GetProperties(s)); }, "3", "null"},
      {"Defs", [&](auto* s) { return size(GetDefs(s)); }, "1", "null"},
      {"MinContains", [&](auto* s) { return num(GetMinContains(s)); }, "1", "none"},
      {"MaxContains", [&](auto* s) { return num(GetMaxContains(s)); }, "2", "none"},
      {"MaxLength", [&](auto* s) { return num(GetMaxLength(s)); }, "8", "none"},
      {"MinLength", [&](auto* s) { return num(GetMinLength(s)); }, "3", "none"},
      {"MaxItems", [&](auto* s) { return num(GetMaxItems(s)); }, "5", "none"},
      {"MaxProperties", [&](auto* s) { return num(GetMaxProperties(s)); }, "7", "none"},
      {"MinProperties", [&](auto* s) { return num(GetMinProperties(s)); }, "6", "none"},
      {"MultipleOf", [&](auto* s) { return num(GetMultipleOf(s)); }, "2.5", "none"},
      {"Maximum", [&](auto* s) { return num(GetMaximum(s)); }, "9", "none"},
      {"Minimum", [&](auto* s) { return num(GetMinimum(s)); }, "-1", "none"},
      {"MinItems", [](auto* s) { return std::to_string(GetMinItems(s)); }, "4", "0"},
      {"UniqueItems", [&](auto* s) { return flag(GetUniqueItems(s)); }, "true", "false"},
      {"Nullable", [&](auto* s) { return flag(GetNullable(s)); }, "true", "false"},
      {"ReadOnly", [&](auto* s) { return flag(GetReadOnly(s)); }, "true", "false"},
      {"WriteOnly", [&](auto* s) { return flag(GetWriteOnly(s)); }, "true", "false"},
      {"Deprecated", [&](auto* s) { return flag(GetDeprecated(s)); }, "true", "false"},
      {"Anchor", [](auto* s) { return GetAnchor(s); }, "a", ""},
      {"ID", [](auto* s) { return GetID(s); }, "https://example.com/s", ""},
      {"Title", [](auto* s) { return GetTitle(s); }, "T", ""},
      {"Pattern", [](auto* s) { return GetPattern(s); }, "^a", ""},
      {"ContentEncoding", [](auto* s) { return GetContentEncoding(s); }, "base64", ""},
      {"ContentMediaType", [](auto* s) { return GetContentMediaType(s); }, "image/png", ""},
      {"Format", [](auto* s) { return GetFormat(s); }, "date", ""},
      {"Description", [](auto* s) { return GetDescription(s); }, "D", ""},
      {"Schema", [](auto* s) { return GetSchema(s); }, "https://json-schema.org/draft/2020-12/schema", ""},
      {"Required", [](auto* s) { return support::Sprintf("%v", GetRequired(s)); }, "[p q]", "[]"},
      {"Default", [&](auto* s) { return node(GetDefault(s)); }, "dv", "null"},
      {"Const", [&](auto* s) { return node(GetConst(s)); }, "cv", "null"},
      {"Example", [&](auto* s) { return node(GetExample(s)); }, "ev", "null"},
      {"Extensions", [](auto* s) { return std::to_string(GetExtensions(s)->Len()); }, "1", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.get(full), c.want);
    EXPECT_EQ(c.get(none), c.zero);
    EXPECT_EQ(c.get(nullptr), c.zero);
  }
  // Lists and texts come by reference into the schema: no copy per read.
  EXPECT_EQ(&GetAllOf(full), &*full->AllOf);
  EXPECT_EQ(&GetTitle(full), &*full->Title);
  EXPECT_FALSE(none->Extensions) << "GetExtensions stores nothing";
}

// Pins which neighbours of a `$ref` stop a schema from being a bare reference.
TEST(SchemaTest, IsReferenceOnly) {
  struct Case {
    std::string yaml;
    bool want;
  };
  // Presence decides for `description`: even an empty text counts as a keyword. An empty
  // `properties` map does not count, an extension does, and an empty `$ref` is no reference at
  // all.
  const Case cases[] = {
      {"$ref: '#/a'", true},
      {"$ref: '#/a'\ndescription: ''", false},
      {"$ref: '#/a'\nproperties: {}", true},
      {"$ref: '#/a'\nexclusiveMinimum: 1", true},
      {"$ref: ''", false},
      {"$ref: '#/a'\nx-a: 1", false},
      {"type: object", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(IsReferenceOnly(Load(c.yaml)->GetSchema().get()), c.want);
  }
  EXPECT_FALSE(IsReferenceOnly(nullptr));
}

// Follows the links and base URIs that loading sets on nested schemas, then looks the same schemas
// up in the root's registry.
TEST(SchemaTest, PopulationLinksAndBaseURIs) {
  auto root = Load(R"(
$id: https://example.com/root.json
properties:
  pet:
    $id: pet.json
    $anchor: pet
    properties:
      name: {type: string}
  other:
    $id: https://example.com/root.json
)");
  Schema* s = root->GetSchema().get();
  JSONSchema<Referenceable>* pet = s->Properties->GetOrZero("pet").get();
  ASSERT_TRUE(pet);
  // The two links climb different steps: `GetEnclosingSchema` goes from a value to the schema
  // whose keyword holds it, `GetParent` from a schema to the value wrapping it.
  EXPECT_EQ(pet->GetEnclosingSchema(), s);
  EXPECT_EQ(pet->GetSchema()->GetParent(), pet);
  // The relative `pet.json` replaces the last segment of the root's `$id`, `root.json`, giving an
  // absolute address.
  EXPECT_EQ(pet->GetSchema()->GetEffectiveBaseURI(), "https://example.com/pet.json");
  JSONSchema<Referenceable>* name = pet->GetSchema()->Properties->GetOrZero("name").get();
  // `name` has no `$id`, so it takes the base of `pet`, its nearest ancestor with one, and not
  // that of the root.
  EXPECT_EQ(name->GetSchema()->GetEffectiveBaseURI(), "https://example.com/pet.json");

  SchemaRegistry* registry = root->GetSchemaRegistry();
  ASSERT_TRUE(registry);
  // The fragment `#/x` is ignored by the lookup, so an address pointing into a document still
  // finds the schema registered for the document.
  EXPECT_EQ(registry->LookupByID("https://example.com/root.json#/x"), root.get());
  EXPECT_EQ(registry->LookupByID("https://example.com/pet.json"), pet);
  // An anchor is found by base URI and name together; the base is the one that `pet` sets with its
  // own `$id`.
  EXPECT_EQ(registry->LookupByAnchor("https://example.com/pet.json", "pet"), pet);
  // The duplicate `$id` keeps the first registration.
  EXPECT_EQ(registry->LookupByID("https://example.com/root.json"), root.get());
}

// Checks the text helpers behind `$id` and `$anchor` at their edges: empty input, plain file paths
// and fragments that are not anchors.
TEST(SchemaTest, URIHelpers) {
  // With an empty base the reference comes back as it is, and with an empty reference the base
  // does.
  EXPECT_EQ(ResolveURI("", "x.json"), "x.json");
  EXPECT_EQ(ResolveURI("a/b.json", ""), "a/b.json");
  // File paths resolve as URLs do: the last segment of the base, `openapi.yaml`, gives way to the
  // reference.
  EXPECT_EQ(ResolveURI("/specs/openapi.yaml", "pet.json"), "/specs/pet.json");
  EXPECT_EQ(ExtractAnchor("#pet"), "pet");
  EXPECT_EQ(ExtractAnchor("other.json#pet"), "pet");
  // A fragment starting with a slash is a JSON pointer, not an anchor, and gives empty text, as do
  // a bare `#` and an address without a fragment.
  EXPECT_EQ(ExtractAnchor("#/$defs/pet"), "");
  EXPECT_EQ(ExtractAnchor("#"), "");
  EXPECT_EQ(ExtractAnchor("other.json"), "");
  EXPECT_EQ(getParentJSONPointer("/a/b/c"), "/a/b");
  // A pointer of one segment has the root as its parent, which is written as empty text. The root
  // pointer `/` gives the same, so climbing ends there.
  EXPECT_EQ(getParentJSONPointer("/a"), "");
  EXPECT_EQ(getParentJSONPointer("/"), "");
  EXPECT_TRUE(IsAbsoluteURI("https://x/y"));
  EXPECT_FALSE(IsAbsoluteURI("y.json"));
}

// Fixes the order in which the walk reports items and checks that a visitor can end it early.
TEST(SchemaTest, WalkOrderAndStop) {
  auto root = Load(R"(
properties:
  name: {type: string}
discriminator: {propertyName: kind}
anyOf: [true]
)");
  std::vector<std::string> seen;
  Walk(support::Context(), root.get(), [&](const SchemaWalkItem& item) {
    // The matcher is built anew for each item because its callbacks capture that item to read its
    // location.
    SchemaMatcher m;
    m.Schema = [&](JSONSchema<Referenceable>*) -> support::Error {
      seen.push_back("schema " + ToJSONPointer(item.Location));
      return {};
    };
    m.Discriminator = [&](Discriminator*) -> support::Error {
      seen.push_back("discriminator " + ToJSONPointer(item.Location));
      return {};
    };
    m.Extensions = [&](extensions::Extensions*) -> support::Error {
      seen.push_back("extensions " + ToJSONPointer(item.Location));
      return {};
    };
    (void)item.Match(m);
    return true;
  });
  // The order follows the model, not the text: `anyOf` comes before `discriminator` and
  // `properties`, though the YAML has `properties` first. An object is reported before its
  // children and its extensions after them, which puts the root's extensions last. The boolean at
  // `/anyOf/0` has no extensions item.
  const std::vector<std::string> want = {"schema /",
                                         "schema /anyOf/0",
                                         "discriminator /discriminator",
                                         "extensions /discriminator",
                                         "schema /properties/name",
                                         "extensions /properties/name",
                                         "extensions /"};
  EXPECT_EQ(seen, want);

  int items = 0;
  // The visitor returns true at the first item and false at the second, so the walk ends after 2
  // items and itself returns false.
  EXPECT_FALSE(Walk(support::Context(), root.get(), [&](const SchemaWalkItem&) { return ++items < 2; }));
  EXPECT_EQ(items, 2);
}

// The walk without locations meets exactly the schemas the full walk meets, in its order, and
// stops where its visitor says so.
TEST(SchemaTest, ForEachSchemaMeetsTheWalksSchemasInOrder) {
  // Mixes booleans, a reference, several depths and parts that are not schemas, such as `xml` and
  // `x-note`, which must not appear in either list.
  auto root = Load(R"(
allOf: [{type: string}, false]
discriminator: {propertyName: kind}
items: {not: {type: integer}}
properties:
  a: {properties: {deep: {}}}
  b: {$ref: "#/$defs/x"}
$defs:
  x: {additionalProperties: {type: number}}
xml: {name: n}
x-note: 1
)");
  std::vector<JSONSchema<Referenceable>*> walked;
  SchemaMatcher m;
  m.Schema = [&](JSONSchema<Referenceable>* s) -> support::Error {
    walked.push_back(s);
    return {};
  };
  Walk(support::Context(), root.get(), [&](const SchemaWalkItem& item) {
    (void)item.Match(m);
    return true;
  });
  std::vector<JSONSchema<Referenceable>*> each;
  EXPECT_TRUE(ForEachSchema(root.get(), [&](JSONSchema<Referenceable>* s) {
    each.push_back(s);
    return true;
  }));
  // The ten are the root, two under `allOf`, `items` and its `not`, `a` and its `deep`, `b`, and
  // `x` with its `additionalProperties`. The reference in `b` counts as one schema and is not
  // followed to `x`.
  ASSERT_EQ(walked.size(), 10u);
  EXPECT_EQ(each, walked);

  int visits = 0;
  EXPECT_FALSE(ForEachSchema(root.get(), [&](JSONSchema<Referenceable>*) { return ++visits < 4; }));
  EXPECT_EQ(visits, 4);
  // With no root the visitor is not called: it would answer false, and the result is true.
  EXPECT_TRUE(ForEachSchema(nullptr, [&](JSONSchema<Referenceable>*) { return false; }));
}

// Equality compares meaning rather than spelling, with a few limits shown in the table; the second
// half shows how far a shallow copy goes.
TEST(SchemaTest, EqualityAndShallowCopy) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  // A single type equals a list of one, and the order of properties is free while that of
  // `required` counts. An empty map or `allOf` equals an absent one, but an empty `type` list does
  // not equal an absent type. NaN differs from itself, as floating-point comparison has it.
  const Case cases[] = {
      {"type: object", "type: [object]", true},
      {"{}", "type: []", false},
      {"properties: {a: {}, b: {}}", "properties: {b: {}, a: {}}", true},
      {"required: [a, b]", "required: [b, a]", false},
      {"{}", "properties: {}", true},
      {"{}", "allOf: []", true},
      {"properties: {a: {description: x}}", "properties: {a: {description: y}}", false},
      {"$ref: '#/a'", "$ref: '#/a'", true},
      {"{}", "x-a: 1", false},
      {"xml: {name: a}", "xml: {name: a, x-b: 1}", false},
      {"maximum: .nan", "maximum: .nan", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    EXPECT_EQ(IsEqual(Load(c.a).get(), Load(c.b).get()), c.equal);
  }
  // `true` and `{}` both accept any instance in JSON Schema, yet they compare as different because
  // one is a boolean and the other an object.
  EXPECT_FALSE(IsEqual(Load("true").get(), Load("{}").get()));
  EXPECT_TRUE(IsEqual(static_cast<JSONSchema<Referenceable>*>(nullptr), nullptr));

  auto source = Load("properties: {a: {description: x}, b: {}}");
  auto copy = source->ShallowCopy();
  // The copy has a property map of its own, so removing an entry from it leaves the source with
  // both.
  copy->GetSchema()->Properties->Delete("b");
  EXPECT_EQ(source->GetSchema()->Properties->Len(), 2);
  // The entries in the two maps are the same objects, so a change made inside `a` through the copy
  // shows in the source.
  copy->GetSchema()->Properties->GetOrZero("a")->GetSchema()->Description = "y";
  EXPECT_EQ(source->GetSchema()->Properties->GetOrZero("a")->GetSchema()->Description, "y");
}

// The keywords held out of line (texts, numbers and lists) are values of their schema: a copy's
// lists and texts are its own, equality and hashing see the values, and copies through the
// description agree with C++ copies.
TEST(SchemaTest, OutOfLineKeywordsAreValuesOfTheirSchema) {
  auto source = Load("title: T\npattern: ^a\nmaximum: 3\nminLength: 1\nrequired: [a]\nenum: [x, y]\nallOf: [{type: string}]\n");
  Schema& s = *source->GetSchema();
  // Stops the test before the dereferences below if a keyword was not loaded.
  ASSERT_TRUE(s.Title && s.Pattern && s.Maximum && s.MinLength && s.Required && s.Enum && s.AllOf);
  EXPECT_EQ(*s.Title, "T");
  EXPECT_EQ(s.Maximum, 3.0);
  EXPECT_EQ(s.MinLength, 1);
  EXPECT_FALSE(s.MaxLength);

  auto copy = source->ShallowCopy();
  Schema& c = *copy->GetSchema();
  EXPECT_TRUE(IsEqual(source.get(), copy.get()));
  // The copy's list, text and number are changed in place, and the source is read afterwards to
  // show that none of them is shared.
  c.Required->push_back("b");
  c.AllOf->clear();
  *c.Title = "U";
  c.Maximum.reset();
  EXPECT_EQ(*s.Required, std::vector<std::string>{"a"});
  EXPECT_EQ(s.AllOf->size(), 1u);
  EXPECT_EQ(*s.Title, "T");
  EXPECT_EQ(s.Maximum, 3.0);
  EXPECT_FALSE(IsEqual(source.get(), copy.get()));

  // A copy through the description is deep as well and equal to its source.
  support::reflect::AnyValue described = support::reflect::AnyRef::Of(s).Copy();
  Schema& d = *described.Ref().As<Schema>();
  EXPECT_TRUE(s.IsEqual(&d));
  // The texts are equal but stored at different addresses, so the copy holds its own.
  EXPECT_NE(d.Title.get(), s.Title.get());
  d.Enum->pop_back();
  EXPECT_EQ(s.Enum->size(), 2u);

  // The reflection layer reaches the keyword as an optional text.
  const support::reflect::AnyRef title = support::reflect::AnyRef::Of(s).FieldByName("Title");
  ASSERT_EQ(title.Kind(), support::reflect::Kind::Optional);
  EXPECT_EQ(title.Elem().Text(), "T");
  // Resetting through the reflected reference empties the real field, as the reference points into
  // `s` and not at a copy. `EnsureElem` then makes the text again before it is set.
  title.Reset();
  EXPECT_FALSE(s.Title);
  EXPECT_FALSE(title.EnsureElem().SetText("V"));
  EXPECT_EQ(s.Title, "V");
}

TEST(SchemaTest, EditsAreWrittenBack) {
  auto root = Load("type: object\nproperties:\n  name:\n    type: string\n  flag: true\n");
  // Both edits touch only the model; marshalling has to carry them over to the YAML.
  root->GetSchema()->Properties->GetOrZero("name")->GetSchema()->Description = "the name";
  root->GetSchema()->Title = "Pet";
  std::ostringstream out;
  // Existing keys keep their places and new ones follow them: `description` after `type`, and
  // `title` after the whole `properties` block. The boolean schema `flag` stays a plain `true`.
  ASSERT_FALSE(marshaller::Marshal(support::Context(), support::reflect::AnyRef::Of(*root), out));
  EXPECT_EQ(out.str(),
            "type: object\nproperties:\n  name:\n    type: string\n    description: the name\n  flag: true\ntitle: Pet\n");

  // An invalid reference is not an error for the marshaller; it just writes nothing.
  std::ostringstream none;
  EXPECT_FALSE(marshaller::Marshal(support::Context(), support::reflect::AnyRef(), none));
  EXPECT_EQ(none.str(), "");
}

// A nested schema shares its record with the node layer instead of copying it; the first
// write through `GetCore()` copies, and the node layer keeps what it read.
TEST(SchemaTest, NestedSchemasShareTheirCoreUntilWritten) {
  auto root = Load("properties:\n  name:\n    type: string\n");
  // `as_const` picks the read-only `GetCore`. The other overload is the one that copies a shared
  // record, which would spoil the address check below.
  const core::SchemaOrBool* root_core = std::as_const(*root).GetCore();
  ASSERT_TRUE(root_core && root_core->Left.Value.Properties && root_core->Left.Value.Properties->Value);
  const core::SchemaRef read = root_core->Left.Value.Properties->Value->GetOrZero("name");
  ASSERT_TRUE(read);
  const std::shared_ptr<Schema> name = root->GetSchema()->Properties->GetOrZero("name")->GetSchema();
  ASSERT_TRUE(name);
  // The same address shows that the nested schema reads the very record the node layer holds.
  EXPECT_EQ(std::as_const(*name).GetCore(), &read->Left.Value);
  EXPECT_EQ(name->GetType(), std::vector<SchemaType>{"string"});

  core::Schema* written = name->GetCore();
  EXPECT_NE(written, &read->Left.Value) << "a shared core is copied before it is written";
  // Clearing the type in the copied record leaves the record that the node layer holds as it was
  // read.
  written->Type.reset();
  ASSERT_TRUE(read->Left.Value.Type);
  EXPECT_TRUE(read->Left.Value.Type->Present);
}

// Populating walks a plan made once per pair of types; a record filled through its hook is
// told whether it was just made, so only a record filled again has its absent keywords reset.
TEST(SchemaTest, RefillingASchemaEmptiesWhatTheSourceLacks) {
  // `example` stands on the sixth line of this text, which the position check below relies on; its
  // trailing comment is there to be compared too.
  auto first = Load("title: T\nformat: uuid\nminimum: 1.5\nrequired: [a]\n"
                    "properties: {a: {type: string, maxLength: 3}}\nexample: {id: 1} # the id\n");
  auto second = Load("description: D\nproperties: {b: {maxLength: 4}}\n");
  const core::SchemaOrBool* first_core = std::as_const(*first).GetCore();
  const core::SchemaOrBool* second_core = std::as_const(*second).GetCore();
  ASSERT_TRUE(first_core && second_core);

  Schema held;  // held by value: filled through its hook, not made fresh
  // The null context hands down neither a parent nor a document.
  ASSERT_FALSE(marshaller::PopulateWithContext(support::reflect::AnyRef::Of(first_core->Left.Value),
                                               support::reflect::AnyRef::Of(held), nullptr));
  EXPECT_EQ(held.Title, "T");
  EXPECT_EQ(held.Format, "uuid");
  EXPECT_EQ(held.Minimum, 1.5);
  ASSERT_TRUE(held.Properties && held.Properties->GetOrZero("a"));
  EXPECT_EQ(held.Properties->GetOrZero("a")->GetSchema()->MaxLength, 3);
  EXPECT_EQ(held.Properties->GetOrZero("a")->GetSchema()->GetType(), std::vector<SchemaType>{"string"});
  // A YAML node value is a node of the model's own, equal to the one read.
  ASSERT_TRUE(held.Example && first_core->Left.Value.Example);
  const NodePtr& read = first_core->Left.Value.Example->Value;
  EXPECT_NE(held.Example, read);
  EXPECT_EQ(held.Example->Kind, read->Kind);
  EXPECT_EQ(held.Example->Line, 6);
  EXPECT_EQ(held.Example->LineComment(), read->LineComment());
  // A YAML mapping keeps its keys and values in one flat list, so `{id: 1}` has two entries, and
  // entry 1 is the value.
  ASSERT_EQ(held.Example->Content.size(), 2u);
  EXPECT_EQ(held.Example->Content[1], read->Content[1]) << "the entries below it are shared";

  // Fills the same object a second time, so what is left from the first source has to go.
  ASSERT_FALSE(marshaller::PopulateWithContext(support::reflect::AnyRef::Of(second_core->Left.Value),
                                               support::reflect::AnyRef::Of(held), nullptr));
  EXPECT_FALSE(held.Title) << "absent from the second source";
  EXPECT_FALSE(held.Format);
  EXPECT_FALSE(held.Minimum);
  EXPECT_FALSE(held.Required);
  EXPECT_FALSE(held.Example);
  EXPECT_EQ(held.Description, "D");
  ASSERT_TRUE(held.Properties);
  // The property map is replaced, not merged: `a` from the first source is gone and only `b` is
  // there.
  EXPECT_FALSE(held.Properties->GetOrZero("a"));
  ASSERT_TRUE(held.Properties->GetOrZero("b"));
  const std::shared_ptr<Schema> b = held.Properties->GetOrZero("b")->GetSchema();
  EXPECT_EQ(b->MaxLength, 4);
  EXPECT_FALSE(b->Type) << "a fresh nested schema holds only its own keywords";
  // The nested schema links to the value in the new map, even though the outer schema is held by
  // value and has no parent here.
  EXPECT_EQ(b->GetParent(), held.Properties->GetOrZero("b").get());
}

// A schema just made is filled by visiting only the keywords its core holds; one filled again
// visits every keyword. Both must give the same schema, whatever keywords are present.
TEST(SchemaTest, FreshAndRefilledSchemasAgree) {
  // The texts run from an empty schema to the last one, which holds every keyword; they include a
  // lone extension and a reference followed by an extension, so gaps between present keywords are
  // covered.
  const char* cases[] = {
      "{}",
      "$ref: '#/a'",
      "x-last: 1",
      "$ref: '#/a'\nx-last: [1]",
      "title: T\nformat: uuid\nminimum: 1.5\nmaximum: 1e21\nmaxLength: 3\nuniqueItems: true\nnullable: false",
      "type: [string, 'null']\nenum: [a, b]\nrequired: [a]\nexamples: [1]\ndefault: {a: 1}\nconst: 2\nexample: x",
      "properties: {a: {type: string, maxLength: 3}}\nitems: {minItems: 1}\nallOf: [{title: A}, true]",
      "$ref: '#/a'\nexclusiveMaximum: 1\nexclusiveMinimum: true\ntype: object\nallOf: [{}]\noneOf: [{}]\n"
      "anyOf: [{}]\ndiscriminator: {propertyName: k}\nexamples: [1]\nprefixItems: [{}]\ncontains: {}\n"
      "minContains: 1\nmaxContains: 2\nif: {}\nelse: {}\nthen: {}\ndependentSchemas: {a: {}}\n"
      "patternProperties: {'^a': {}}\npropertyNames: {}\nunevaluatedItems: false\nunevaluatedProperties: {}\n"
      "items: {}\n$anchor: an\n$id: 'https://x/s'\nnot: {}\nproperties: {p: {}}\n$defs: {d: {}}\ntitle: T\n"
      "multipleOf: 2\nmaximum: 9\nminimum: 1\nmaxLength: 5\nminLength: 1\npattern: '^a'\n"
      "contentEncoding: base64\ncontentMediaType: text/plain\ncontentSchema: {}\nformat: f\nmaxItems: 3\n"
      "minItems: 1\nuniqueItems: true\nmaxProperties: 4\nminProperties: 1\nrequired: [p]\nenum: [1]\n"
      "additionalProperties: false\ndescription: D\ndefault: 1\nconst: 1\nnullable: true\nreadOnly: true\n"
      "writeOnly: false\nexternalDocs: {url: 'https://x'}\nexample: 1\ndeprecated: true\n"
      "$schema: 'https://json-schema.org/draft/2020-12/schema'\nxml: {name: n}\nx-a: 1",
  };
  for (const char* yaml : cases) {
    SCOPED_TRACE(yaml);
    auto fresh = Load(yaml);
    ASSERT_TRUE(fresh->GetSchema());
    const core::SchemaOrBool* c = std::as_const(*fresh).GetCore();
    ASSERT_TRUE(c);
    Schema held;  // held by value: filled through its hook, keyword by keyword
    // Stale values make the refill prove itself: for `{}` both must vanish, while the last case
    // has to overwrite them with `T` and 3.
    held.Title = "stale";
    held.MaxItems = 99;
    ASSERT_FALSE(marshaller::PopulateWithContext(support::reflect::AnyRef::Of(c->Left.Value),
                                                 support::reflect::AnyRef::Of(held), nullptr));
    // Compared in both directions, so that a difference noticed from one side only would still
    // fail.
    EXPECT_TRUE(fresh->GetSchema()->IsEqual(&held));
    EXPECT_TRUE(held.IsEqual(fresh->GetSchema().get()));
  }
  // Takes the last entry, the one with every keyword, so a case added after it would break the
  // checks below.
  auto all = Load(cases[std::size(cases) - 1]);
  const Schema& s = *all->GetSchema();
  EXPECT_EQ(s.Title, "T");
  EXPECT_EQ(s.MaxLength, 5);
  EXPECT_EQ(s.MultipleOf, 2.0);
  EXPECT_EQ(s.UniqueItems, true);
  // An optional equals false only when it holds false, so this also proves that `writeOnly: false`
  // was not taken for absent.
  EXPECT_EQ(s.WriteOnly, false);
  EXPECT_EQ(s.SchemaKeyword, "https://json-schema.org/draft/2020-12/schema");
  ASSERT_TRUE(s.Extensions);
  EXPECT_EQ(s.Extensions->Len(), 1);
  ASSERT_TRUE(s.XML);
  EXPECT_EQ(s.XML->Name, "n");
}

// Every schema below a value under no document links to that value, whose registry they share;
// the link is borrowed, set only to what offers a registry, and cleared by a null document.
TEST(SchemaTest, OwningDocumentLinks) {
  auto top = Load("properties: {a: {items: {title: I}}}\nallOf: [{title: B}]\n");
  const std::shared_ptr<Schema> a = top->GetSchema()->Properties->GetOrZero("a")->GetSchema();
  const std::shared_ptr<Schema> items = a->Items->GetSchema();
  const std::shared_ptr<Schema> b = (*top->GetSchema()->AllOf)[0]->GetSchema();
  // Nested schemas at both depths and the root's own schema link straight to the outermost value,
  // not to the value that wraps each of them.
  for (const Schema* s : {top->GetSchema().get(), a.get(), items.get(), b.get()}) {
    EXPECT_EQ(s->GetOwningDocument().object, top.get());
    EXPECT_EQ(s->GetSchemaRegistry(), top->GetSchemaRegistry());
  }

  Schema s;
  EXPECT_FALSE(s.GetOwningDocument());
  s.SetOwningDocument(support::reflect::AnyValue(top.get()));
  EXPECT_EQ(s.GetOwningDocument().object, top.get());
  s.SetOwningDocument(support::reflect::AnyValue(42));
  EXPECT_EQ(s.GetOwningDocument().object, top.get()) << "no registry: nothing changes";
  // A schema filled again with no document handed down keeps its link and hands it on.
  const core::SchemaOrBool* c = std::as_const(*top).GetCore();
  ASSERT_FALSE(marshaller::PopulateWithContext(support::reflect::AnyRef::Of(c->Left.Value),
                                               support::reflect::AnyRef::Of(s), nullptr));
  EXPECT_EQ(s.GetOwningDocument().object, top.get());
  // The properties are new objects made by this refill, so their link can only have been handed on
  // by `s`.
  EXPECT_EQ(s.Properties->GetOrZero("a")->GetSchema()->GetOwningDocument().object, top.get());
  s.SetOwningDocument(support::reflect::AnyValue());
  EXPECT_FALSE(s.GetOwningDocument());
}

// The registry a value makes while it is loaded is the one its schemas register in, and stays
// sound for whoever still shares it once the value and its schemas are gone.
TEST(SchemaTest, RegistryMadeWhileLoadingOutlivesTheValue) {
  auto top = Load("$id: https://example.com/s.json\nproperties: {a: {$anchor: here}}\n");
  // Shares ownership of the registry, so that it is still there after the value is reset.
  std::shared_ptr<SchemaRegistryImpl> kept = top->schemaRegistry;
  ASSERT_TRUE(kept) << "made while loading";
  EXPECT_EQ(kept.get(), top->GetSchemaRegistry());
  EXPECT_EQ(kept->LookupByAnchor("https://example.com/s.json", "here"),
            top->GetSchema()->Properties->GetOrZero("a").get());
  // Drops the last owner of the value and with it the schemas below it. The base URI is still
  // answered afterwards, so the registry keeps that text itself.
  top.reset();
  EXPECT_EQ(kept->GetDocumentBaseURI(), "https://example.com/s.json");
  // This anchor was never registered, so the lookup gives null.
  EXPECT_EQ(kept->LookupByAnchor("https://example.com/s.json", "elsewhere"), nullptr);
  EXPECT_FALSE(kept->RegisterSchema(nullptr, ""));
}

// Covers the boolean side, a text that fits neither side, a schema without a source and a source
// of the wrong type.
TEST(SchemaTest, EitherSidesAndPositions) {
  auto b = Load("true");
  EXPECT_TRUE(b->IsRight());
  EXPECT_TRUE(b->RightValue());
  // Calls the unmarshaller directly because the findings are wanted, which the helper does not
  // return.
  auto word = std::make_shared<JSONSchema<Referenceable>>();
  auto findings = marshaller::UnmarshalBytes(support::Context(), "hello", support::reflect::AnyRef::Of(*word));
  // The load succeeds although the word is neither a mapping nor a boolean; the mismatch comes as
  // a single finding whose text names both alternatives.
  ASSERT_TRUE(findings);
  ASSERT_EQ(findings->size(), 1u);
  EXPECT_NE((*findings)[0].Message().find("failed to validate either Schema"), std::string::npos)
      << (*findings)[0].Message();
  EXPECT_NE((*findings)[0].Message().find("or bool"), std::string::npos);

  // A schema made in code has no position.
  auto made = NewJSONSchemaFromSchema(std::make_shared<Schema>());
  EXPECT_EQ(made->GetRootNode(), nullptr);
  // Without a node the line is -1, and so is the line of a property the schema does not have.
  EXPECT_EQ(made->GetRootNodeLine(), -1);
  EXPECT_EQ(made->GetSchema()->GetPropertyLine("NoSuchField"), -1);
  EXPECT_EQ(support::Sprintf("%T", *made), "oas3.JSONSchema[oas3.Referenceable]");

  // A source that is not a core schema is refused with its type.
  Schema s;
  int wrong = 0;
  EXPECT_EQ(s.PopulateWithContext(support::reflect::AnyRef::Of(wrong), nullptr).Message(),
            "expected *core.Schema or core.Schema, got int");
}

TEST(SchemaTest, RecursiveDocumentsLoadWalkAndCopyCleanly) {
  // Aliases make a tree that refers to one node many times; the model stays a tree of values.
  auto root = Load("$defs:\n  a: &a {type: object, properties: {x: {type: string}}}\n  b: {properties: {y: *a, z: *a}}\n");
  int items = 0;
  Walk(support::Context(), root.get(), [&](const SchemaWalkItem&) { return ++items > 0; });
  // Without the aliased parts there would be 4 schemas, the root, `a`, its `x` and `b`, each with
  // one extensions item, so 8 items. More than 8 means the walk also entered `y` or `z`.
  EXPECT_GT(items, 8);
  auto copy = root->ShallowCopy();
  EXPECT_TRUE(IsEqual(root.get(), copy.get()));
  // The pointer passes through an alias, and the schema found there has the type written at the
  // anchor.
  auto y = navigateJSONPointer(support::Context(), root, "/$defs/b/properties/y");
  ASSERT_TRUE(y);
  EXPECT_EQ((*y)->GetSchema()->GetType(), std::vector<SchemaType>{"object"});
}

// Shows how the callbacks of a matcher combine: `Any` runs first for every kind of item, and its
// error ends the match.
TEST(SchemaTest, MatchFunctions) {
  auto root = Load("discriminator: {propertyName: k}\nitems: true\n");
  std::vector<std::string> calls;
  SchemaMatcher any_only;
  any_only.Any = [&](support::reflect::AnyRef o) -> support::Error {
    // An extensions item hands over an invalid reference here, as neither the discriminator nor
    // the root has extensions; it is recorded as `none`.
    calls.push_back(o.Valid() ? o.Type().Name() : "none");
    return {};
  };
  SchemaMatcher failing;
  failing.Any = [](support::reflect::AnyRef) -> support::Error { return support::New("stop"); };
  failing.Schema = [&](JSONSchema<Referenceable>*) -> support::Error {
    calls.push_back("schema");
    return {};
  };
  std::vector<std::string> errors;
  Walk(support::Context(), root.get(), [&](const SchemaWalkItem& item) {
    (void)item.Match(any_only);
    errors.push_back(item.Match(failing).Message());
    // A matcher with no callbacks set is allowed and reports no error.
    EXPECT_FALSE(item.Match(SchemaMatcher{}));
    return true;
  });
  // The five items are the root, the discriminator, its extensions, the boolean under `items` and
  // the root's extensions. No `schema` entry appears, since the failing `Any` comes before it.
  const std::vector<std::string> want = {"oas3.JSONSchema[oas3.Referenceable]", "oas3.Discriminator", "none",
                                         "oas3.JSONSchema[oas3.Referenceable]", "none"};
  EXPECT_EQ(calls, want) << "Any sees every kind; an error from Any keeps Schema from running";
  EXPECT_EQ(errors, std::vector<std::string>(5, "stop"));
}

// Checks how a root value gets its base URI and registry, and what a shallow copy shares with it.
TEST(SchemaTest, ValueLinksRegistryAndBaseURI) {
  auto root = Load("$id: 'https://example.com/a.json#frag'\nproperties: {p: {type: string}}\n");
  // The fragment of the `$id` is cut off: a base URI names the document, not a place in it.
  EXPECT_EQ(root->GetDocumentBaseURI(), "https://example.com/a.json");
  EXPECT_EQ(root->GetSchemaRegistry()->GetDocumentBaseURI(), "https://example.com/a.json");
  // Repeated calls give the same registry, so registrations made through one call are seen by the
  // next.
  EXPECT_EQ(root->GetSchemaRegistry(), root->GetSchemaRegistry());
  auto plain = Load("{}");
  EXPECT_EQ(plain->GetDocumentBaseURI(), "");
  EXPECT_EQ(plain->GetSchemaRegistry()->GetDocumentBaseURI(), "");
  // A loaded root owns the registry of its schemas.
  Schema* p = root->GetSchema()->Properties->GetOrZero("p")->GetSchema().get();
  EXPECT_EQ(p->GetSchemaRegistry(), root->GetSchemaRegistry());

  auto copy = root->ShallowCopy();
  EXPECT_EQ(copy->GetSchemaRegistry(), root->GetSchemaRegistry());
  // The copy stands on a new `Schema` but refers to the same registry and the same property
  // values, so only the top level is separate.
  EXPECT_NE(copy->GetSchema(), root->GetSchema());
  EXPECT_EQ(copy->GetSchema()->Properties->GetOrZero("p"), root->GetSchema()->Properties->GetOrZero("p"));
  EXPECT_EQ(copy->GetRootNode(), nullptr) << "the copy's model part starts empty";
  EXPECT_TRUE(IsEqual(copy.get(), root.get()));

  // An empty `$ref` is kept as text but does not make the value a reference.
  auto empty_ref = Load("$ref: ''");
  EXPECT_FALSE(empty_ref->IsReference());
  EXPECT_EQ(empty_ref->GetRef(), "");
  EXPECT_TRUE(Load("$ref: '#/a'")->IsReference());
}

}  // namespace
}  // namespace openapi::jsonschema::oas3
