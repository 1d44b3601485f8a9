#include <gtest/gtest.h>

#include "openapi/jsonschema/oas3/registry.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/jsonschema/oas3/walk.h"
#include "openapi/marshaller/load.h"

namespace openapi::jsonschema::oas3 {
namespace {

JSONSchemaRef Load(std::string_view yaml) {
  auto value = std::make_shared<JSONSchema<Referenceable>>();
  auto r = marshaller::UnmarshalBytes(support::Context(), yaml, support::reflect::AnyRef::Of(*value));
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
  return value;
}

TEST(SchemaTest, ReadsSchemasAndBooleans) {
  auto s = Load("type: string\nminLength: 2\n");
  ASSERT_TRUE(s->GetSchema());
  EXPECT_EQ(s->GetSchema()->GetType(), std::vector<SchemaType>{"string"});
  EXPECT_EQ(s->GetSchema()->MinLength, 2);
  EXPECT_EQ(s->GetSchema()->GetMinItems(), 0);
  EXPECT_FALSE(s->GetSchema()->MaxItems);
  EXPECT_EQ(GetExtensions(s->GetSchema().get())->Len(), 0);
  EXPECT_FALSE(s->GetSchema()->Extensions);

  auto list = Load("type: [string, \"null\"]\n");
  EXPECT_EQ(list->GetSchema()->GetType(), (std::vector<SchemaType>{"string", "null"}));
  EXPECT_TRUE(Load("{}")->GetSchema()->GetType().empty());

  auto b = Load("false");
  EXPECT_TRUE(b->IsBool());
  EXPECT_FALSE(b->IsSchema());
  EXPECT_FALSE(b->IsReference());
  EXPECT_EQ(b->GetRef(), "");
  EXPECT_EQ(b->GetExtensions()->Len(), 0);
}

TEST(SchemaTest, IsReferenceOnly) {
  struct Case {
    std::string yaml;
    bool want;
  };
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
  EXPECT_EQ(pet->GetEnclosingSchema(), s);
  EXPECT_EQ(pet->GetSchema()->GetParent(), pet);
  EXPECT_EQ(pet->GetSchema()->GetEffectiveBaseURI(), "https://example.com/pet.json");
  JSONSchema<Referenceable>* name = pet->GetSchema()->Properties->GetOrZero("name").get();
  EXPECT_EQ(name->GetSchema()->GetEffectiveBaseURI(), "https://example.com/pet.json");

  SchemaRegistry* registry = root->GetSchemaRegistry();
  ASSERT_TRUE(registry);
  EXPECT_EQ(registry->LookupByID("https://example.com/root.json#/x"), root.get());
  EXPECT_EQ(registry->LookupByID("https://example.com/pet.json"), pet);
  EXPECT_EQ(registry->LookupByAnchor("https://example.com/pet.json", "pet"), pet);
  // The duplicate `$id` keeps the first registration.
  EXPECT_EQ(registry->LookupByID("https://example.com/root.json"), root.get());
}

TEST(SchemaTest, URIHelpers) {
  EXPECT_EQ(ResolveURI("", "x.json"), "x.json");
  EXPECT_EQ(ResolveURI("a/b.json", ""), "a/b.json");
  EXPECT_EQ(ResolveURI("/specs/openapi.yaml", "pet.json"), "/specs/pet.json");
  EXPECT_EQ(ExtractAnchor("#pet"), "pet");
  EXPECT_EQ(ExtractAnchor("other.json#pet"), "pet");
  EXPECT_EQ(ExtractAnchor("#/$defs/pet"), "");
  EXPECT_EQ(ExtractAnchor("#"), "");
  EXPECT_EQ(ExtractAnchor("other.json"), "");
  EXPECT_EQ(getParentJSONPointer("/a/b/c"), "/a/b");
  EXPECT_EQ(getParentJSONPointer("/a"), "");
  EXPECT_EQ(getParentJSONPointer("/"), "");
  EXPECT_TRUE(IsAbsoluteURI("https://x/y"));
  EXPECT_FALSE(IsAbsoluteURI("y.json"));
}

TEST(SchemaTest, WalkOrderAndStop) {
  auto root = Load(R"(
properties:
  name: {type: string}
discriminator: {propertyName: kind}
anyOf: [true]
)");
  std::vector<std::string> seen;
  Walk(support::Context(), root.get(), [&](const SchemaWalkItem& item) {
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
  const std::vector<std::string> want = {"schema ",
                                         "schema /anyOf/0",
                                         "discriminator /discriminator",
                                         "extensions /discriminator",
                                         "schema /properties/name",
                                         "extensions /properties/name",
                                         "extensions "};
  EXPECT_EQ(seen, want);

  int items = 0;
  EXPECT_FALSE(Walk(support::Context(), root.get(), [&](const SchemaWalkItem&) { return ++items < 2; }));
  EXPECT_EQ(items, 2);
}

TEST(SchemaTest, EqualityAndShallowCopy) {
  struct Case {
    std::string a, b;
    bool equal;
  };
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
  EXPECT_FALSE(IsEqual(Load("true").get(), Load("{}").get()));
  EXPECT_TRUE(IsEqual(static_cast<JSONSchema<Referenceable>*>(nullptr), nullptr));

  auto source = Load("properties: {a: {description: x}, b: {}}");
  auto copy = source->ShallowCopy();
  copy->GetSchema()->Properties->Delete("b");
  EXPECT_EQ(source->GetSchema()->Properties->Len(), 2);
  copy->GetSchema()->Properties->GetOrZero("a")->GetSchema()->Description = "y";
  EXPECT_EQ(source->GetSchema()->Properties->GetOrZero("a")->GetSchema()->Description, "y");
}

}  // namespace
}  // namespace openapi::jsonschema::oas3
