/*
 * Checks the schema helpers on small YAML snippets, and on whole documents where references have
 * to be resolved. The query tests are mostly tables, with the YAML text printed on failure to tell
 * which row broke. Documents with loops, missing targets and a very long chain show that the walks
 * end, report or skip failures as intended, and do not depend on call stack depth. The tests on
 * copying and on the reference override change schemas after the fact, to show which objects are
 * shared.
 */
#include "generator/internal/openapi/schema.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/internal/openapi/test_util.h"
#include "openapi/jsonschema/oas3/schema.h"

namespace generator::openapi {
namespace {

using testutil::Component;
using testutil::DefaultRules;
using testutil::LoadDocument;
using testutil::LoadSchema;
using testutil::PropertyNames;
using testutil::TypeNames;
namespace oas3 = ::openapi::jsonschema::oas3;

TEST(SchemaCopyTest, CopyOwnsItsContainersAndSharesNestedSchemas) {
  auto source = LoadSchema(R"(type: [object, "null"]
title: T
required: [a]
properties:
  a: {type: string}
x-vantorel-reference-override: '#/components/schemas/X'
x-vantorel-retries: {}
)");
  const Schema& s = *source->GetSchema();
  auto copy = Copy(s);
  // The mark is dropped from the copy alone; the source must still carry it, so copying may not
  // erase it in place.
  EXPECT_FALSE(copy->Extensions->Has(std::string(kReferenceOverrideExtension)));
  EXPECT_TRUE(copy->Extensions->Has("x-vantorel-retries"));
  EXPECT_TRUE(s.Extensions->Has(std::string(kReferenceOverrideExtension)));

  // Each container of the copy is changed in turn and the source is compared afterwards. A
  // container still shared would show the added entry in both.
  copy->Properties->Set("b", LoadSchema("type: integer\n"));
  copy->Required->push_back("b");
  copy->Type->Left->push_back("string");
  copy->Title = "U";
  copy->Extensions->Set("x-vantorel-new", nullptr);
  EXPECT_EQ(PropertyNames(s), (std::vector<std::string>{"a"}));
  EXPECT_EQ(*s.Required, (std::vector<std::string>{"a"}));
  EXPECT_EQ(TypeNames(s).first, (std::vector<std::string>{"object", "null"}));
  EXPECT_EQ(s.Title, "T");
  EXPECT_FALSE(s.Extensions->Has("x-vantorel-new"));

  // A nested schema is the same object in both.
  copy->Properties->GetOrZero("a")->GetSchema()->MinLength = 2;
  // The write went through the copy's property map, yet the source sees it: the maps are separate
  // but their schemas are not.
  EXPECT_EQ(s.Properties->GetOrZero("a")->GetSchema()->MinLength, 2);
}

TEST(SchemaQueriesTest, IsEmpty) {
  // The two flags are the answers with `structuralOnly` off and on. The structural keywords are
  // part of the full check, so a row with `empty` true must have `structuralEmpty` true as well.
  struct Case {
    std::string yaml;
    bool empty;
    bool structuralEmpty;
  };
  // Rows that look alike can differ: `required: []` has no entries and does not count, while
  // `type: []` counts by being present. Of the extensions, just x-vantorel-retries is identifying
  // under the default rules, so the other two leave the schema empty.
  const std::vector<Case> cases = {
      {"{}", true, true},
      {"description: ''\n", false, true},
      {"properties: {}\n", true, true},
      {"required: []\n", true, true},
      {"nullable: false\n", false, false},
      {"type: []\n", false, false},
      {"x-vantorel-include: true\n", true, true},
      {"x-vantorel-retries: {}\n", false, false},
      {"x-other: 1\n", true, true},
      {"$ref: '#/components/schemas/A'\n", false, true},
      {"minimum: 0\n", false, true},
      {"items: {}\n", false, false},
  };
  for (const Case& c : cases) {
    auto value = LoadSchema(c.yaml);
    EXPECT_EQ(IsEmpty(value->GetSchema().get(), false, DefaultRules()), c.empty) << c.yaml;
    EXPECT_EQ(IsEmpty(value->GetSchema().get(), true, DefaultRules()), c.structuralEmpty) << c.yaml;
  }
  EXPECT_TRUE(IsEmpty(nullptr, false, DefaultRules()));
}

TEST(SchemaQueriesTest, GetResolvedType) {
  struct Case {
    std::string yaml;
    std::string type;
    std::vector<std::string> types;
    bool nullable;
  };
  // Several rows hold two candidates to pin down the order of the rules, such as allOf beside a
  // type and anyOf beside oneOf. `types` is filled just for [integer, string], since [string,
  // "null"] keeps a single name. An empty type name turns into "any".
  const std::vector<Case> cases = {
      {"true", "any", {}, false},
      {"type: [string, \"null\"]\n", "string", {}, true},
      {"type: [integer, string]\n", "oneOf", {"integer", "string"}, false},
      {"type: object\nallOf: [{}]\n", "allOf", {}, false},
      {"anyOf: [{}]\noneOf: [{}]\nnullable: true\n", "anyOf", {}, true},
      {"const: 3\n", "integer", {}, false},
      {"const: 3.5\n", "number", {}, false},
      {"const: true\n", "boolean", {}, false},
      {"const: abc\n", "string", {}, false},
      {"const: null\n", "any", {}, false},
      {"enum: [1, 2]\n", "string", {}, false},
      {"properties: {a: {}}\n", "object", {}, false},
      {"additionalProperties: false\n", "object", {}, false},
      {"items: {}\n", "array", {}, false},
      {"type: \"\"\n", "any", {}, false},
      {"{}", "any", {}, false},
  };
  for (const Case& c : cases) {
    // The loaded schema is a temporary that is gone after this statement; the result holds strings
    // of its own and can be read below.
    const ResolvedType got = GetResolvedType(*LoadSchema(c.yaml));
    EXPECT_EQ(got.Type, c.type) << c.yaml;
    EXPECT_EQ(got.Types, c.types) << c.yaml;
    EXPECT_EQ(got.Nullable, c.nullable) << c.yaml;
  }
}

// Each schema drives one branch of the complexity check. Loop is an array whose items lead back to
// it through a oneOf, and Broken refers to a schema that the document does not define.
constexpr std::string_view kComplexDoc = R"(openapi: 3.1.0
info: {title: t, version: "1"}
components:
  schemas:
    Obj: {type: object}
    Strings: {type: array, items: {type: string}}
    Objects: {type: array, items: {$ref: '#/components/schemas/Obj'}}
    Mixed: {type: [string, integer]}
    Union: {oneOf: [{type: string}, {$ref: '#/components/schemas/Obj'}]}
    Loop:
      type: array
      items:
        oneOf:
          - {type: string}
          - $ref: '#/components/schemas/Loop'
    Broken: {anyOf: [{$ref: '#/components/schemas/Missing'}]}
)";

TEST(SchemaQueriesTest, IsComplex) {
  auto info = LoadDocument(kComplexDoc);
  const support::Context ctx;
  // Mixed is complex for having two types, and Union because its second member is an object. For
  // Loop, the string member is not complex and the reference meets Loop again on the current path,
  // which counts as false, so the whole is false.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Obj", true}, {"Strings", false}, {"Objects", true}, {"Mixed", true}, {"Union", true}, {"Loop", false}};
  for (const auto& [name, complex] : cases) {
    auto got = IsComplex(ctx, *Component(info, name), &info);
    ASSERT_TRUE(got.has_value()) << name << ": " << got.error().Message();
    EXPECT_EQ(*got, complex) << name;
  }
  // The failure comes from resolving the anyOf member and must reach the caller, not be turned
  // into "not complex".
  auto broken = IsComplex(ctx, *Component(info, "Broken"), &info);
  ASSERT_FALSE(broken.has_value());
  EXPECT_NE(broken.error().Message().find("error resolving schema"), std::string::npos) << broken.error().Message();
  EXPECT_FALSE(*IsComplex(ctx, *LoadSchema("false"), &info));
}

TEST(SchemaQueriesTest, GetTypePropertyNode) {
  auto typed = LoadSchema("description: d\ntype: string\n");
  auto node = GetTypePropertyNode(*typed);
  ASSERT_TRUE(node);
  // The node is the key and not its value "string", and its line is that of the key within the
  // snippet.
  EXPECT_EQ(node->Value, "type");
  EXPECT_EQ(node->Line, 2);
  auto untyped = LoadSchema("description: d\n");
  // Without a type the finding falls back to the schema's root node. The boolean below has no
  // schema record at all, so there the root node of the value itself is used.
  EXPECT_EQ(GetTypePropertyNode(*untyped), untyped->GetSchema()->GetRootNode());
  auto boolean = LoadSchema("true");
  EXPECT_EQ(GetTypePropertyNode(*boolean), boolean->GetRootNode());
}

// Lists the extensions as "key=value" in iteration order, so the comparisons check order as well
// as content. A null set gives an empty list, which is why a null result is compared directly
// elsewhere. The nodes must not be null.
std::vector<std::string> Entries(const std::shared_ptr<::openapi::extensions::Extensions>& ext) {
  std::vector<std::string> out;
  if (ext)
    ext->All()([&](const std::string& k, const support::yaml::NodePtr& v) {
      out.push_back(k + "=" + v->Value);
      return true;
    });
  return out;
}

TEST(SchemaQueriesTest, HoistAllOfExtensions) {
  auto info = LoadDocument(R"(openapi: 3.1.0
info: {title: t, version: "1"}
components:
  schemas:
    S:
      x-vantorel-a: 1
      allOf:
        - {x-vantorel-a: 2, x-vantorel-b: 3, x-vantorel-name-override: N}
        - $ref: '#/components/schemas/Missing'
        - $ref: '#/components/schemas/Base'
    Base:
      x-vantorel-c: 4
      allOf:
        - $ref: '#/components/schemas/Loop'
    Loop:
      x-vantorel-d: 5
      allOf:
        - $ref: '#/components/schemas/Base'
)");
  const support::Context ctx;
  // S starts with a=1, and its first member replaces that in place and adds b and the name
  // override. The missing member is skipped. Base then gives c, and Loop below it gives d. Loop
  // leads back to Base, which is already visited and yields just c=4 again, so the walk ends and
  // the order stays a, b, name override, c, d.
  auto all = HoistAllOfExtensions(ctx, Component(info, "S").get(), &info, nullptr, nullptr);
  EXPECT_EQ(Entries(all), (std::vector<std::string>{"x-vantorel-a=2", "x-vantorel-b=3",
                                                    "x-vantorel-name-override=N", "x-vantorel-c=4",
                                                    "x-vantorel-d=5"}));
  // The predicate refuses a single name and the other entries keep their places.
  auto some = HoistAllOfExtensions(ctx, Component(info, "S").get(), &info, nullptr,
                                   [](std::string_view name) { return name != "x-vantorel-name-override"; });
  EXPECT_EQ(Entries(some),
            (std::vector<std::string>{"x-vantorel-a=2", "x-vantorel-b=3", "x-vantorel-c=4", "x-vantorel-d=5"}));
  // The member that does not resolve gives nothing, asked alone.
  EXPECT_EQ(HoistAllOfExtensions(ctx, (*Component(info, "S")->GetSchema()->AllOf)[1].get(), &info, nullptr, nullptr),
            nullptr);
}

TEST(SchemaQueriesTest, HoistingFollowsLongChains) {
  // C0 is an allOf of C1, C1 of C2, ...: far deeper than the call stack would go.
  std::string doc = "openapi: 3.1.0\ninfo: {title: t, version: '1'}\ncomponents:\n  schemas:\n";
  constexpr int kLevels = 20000;
  // C0 to C19999 each refer to the next schema, so the last reference needs C20000, which is added
  // after the loop to end the chain.
  for (int i = 0; i < kLevels; ++i) {
    doc += "    C" + std::to_string(i) + ": {x-vantorel-level: " + std::to_string(i) +
           ", allOf: [{$ref: '#/components/schemas/C" + std::to_string(i + 1) + "'}]}\n";
  }
  doc += "    C" + std::to_string(kLevels) + ": {x-vantorel-last: true}\n";
  auto info = LoadDocument(doc);
  auto hoisted = HoistAllOfExtensions(support::Context(), Component(info, "C0").get(), &info, nullptr, nullptr);
  // Values are merged from the bottom up. C19999 passes level 19999 to C19998, where it replaces
  // 19998, and so on up to C0. The level key stays first because each schema starts with its own.
  EXPECT_EQ(Entries(hoisted), (std::vector<std::string>{"x-vantorel-level=" + std::to_string(kLevels - 1),
                                                        "x-vantorel-last=true"}))
      << "the deepest member's values come last and win";
}

TEST(SchemaQueriesTest, ReferenceOverride) {
  auto info = LoadDocument(R"(openapi: 3.1.0
info: {title: t, version: "1"}
components:
  schemas:
    A: {type: string}
    B: {$ref: '#/components/schemas/A'}
)");
  auto b = Component(info, "B");
  // RefForCircularReferences reads the stored resolution, so B has to be resolved before it is
  // asked.
  ASSERT_TRUE(Resolve(support::Context(), b.get(), &info).has_value());
  // A carries no mark yet, so B answers with its own reference. A schema with neither mark nor
  // reference answers with empty text.
  EXPECT_EQ(RefForCircularReferences(*b), "#/components/schemas/A");
  EXPECT_EQ(RefForCircularReferences(*LoadSchema("type: string\n")), "");

  auto merged = std::make_shared<Schema>();
  // The new schema has no extensions at this point, so marking it must also create the set.
  TrackRefForCircularReferences(*merged, "#/components/schemas/Merged");
  auto value = oas3::NewJSONSchemaFromSchema(merged);
  EXPECT_EQ(RefForCircularReferences(*value), "#/components/schemas/Merged");
  // A reference whose target carries the mark answers the mark.
  TrackRefForCircularReferences(*Component(info, "A")->GetSchema(), "#/x");
  // B was resolved before A was marked. It still answers the new mark, because its stored
  // resolution leads to the same schema object and not to a snapshot.
  EXPECT_EQ(RefForCircularReferences(*b), "#/x");
  EXPECT_EQ(merged->Extensions->GetOrZero(std::string(kReferenceOverrideExtension))->Tag, "!!str");
}

}  // namespace
}  // namespace generator::openapi
