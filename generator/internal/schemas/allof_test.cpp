/*
 * Loads one small document of compositions, converts them one at a time through the converter, and
 * checks the field and type that come out; the later tests call the key, predicate and merge steps
 * directly. The fixture loads the document afresh before each test, because a conversion writes
 * hoisted extensions into it. A test that needs clean schemas halfway through calls Load again.
 * Several tests also look at the document after converting, to pin down what a conversion may and
 * may not change there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "generator/internal/openapi/schema.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/schemas/allof_internal.h"
#include "generator/internal/schemas/convert_test_util.h"
#include "openapi/hashing/hashing.h"

namespace generator::schemas {
namespace {

namespace oas3 = ::openapi::jsonschema::oas3;
using convert_testing::ConverterTest;
using convert_testing::Document;
using convert_testing::Finding;

// The leading four spaces are part of the data: they nest each entry as a component, as in the
// text ChainedCompositions builds. Some entries differ in a single trait, so a different result
// can be put down to it: Pet and NsPet differ only in the namespace extension, AB and BA only in
// the order of their members.
constexpr const char* kComponents = R"(    Pet: {type: string, maxLength: 3}
    NsPet: {type: string, maxLength: 3, x-vantorel-model-namespace: animals}
    A: {type: string, maxLength: 5}
    B: {minLength: 2}
    OnlyPet: {allOf: [{$ref: '#/components/schemas/Pet'}]}
    OnlyNsPet: {allOf: [{$ref: '#/components/schemas/NsPet'}]}
    DescribedPet: {allOf: [{$ref: '#/components/schemas/Pet'}, {description: A small pet}]}
    AB: {allOf: [{$ref: '#/components/schemas/A'}, {$ref: '#/components/schemas/B'}]}
    BA: {allOf: [{$ref: '#/components/schemas/B'}, {$ref: '#/components/schemas/A'}]}
    ThreeParts: {allOf: [{$ref: '#/components/schemas/A'}, {$ref: '#/components/schemas/B'}, {pattern: '^x'}]}
    Items1: {type: array, items: {type: string, maxLength: 3}}
    Items2: {items: {type: string, minLength: 1}}
    DeepItems: {allOf: [{$ref: '#/components/schemas/Items1'}, {$ref: '#/components/schemas/Items2'}]}
    Named: {type: string, x-vantorel-name-override: Better}
    Renamed: {allOf: [{$ref: '#/components/schemas/Named'}], x-vantorel-name-override: Own}
    SelfAll: {allOf: [{$ref: '#/components/schemas/SelfAll'}]}
    Dangling: {allOf: [{$ref: '#/components/schemas/A'}, {$ref: '#/components/schemas/Missing'}]}
    Cursor: {type: object, properties: {cursor: {type: string}}}
    Paged: {allOf: [{$ref: '#/components/schemas/Cursor'}, {properties: {more: {type: boolean}}}], description: Paging}
    PagedItems: {allOf: [{properties: {items: {type: array, items: {type: string}}}}, {$ref: '#/components/schemas/Paged'}], description: Wrapped}
    InlineDescribed: {allOf: [{type: object, properties: {id: {type: string}}}, {description: An inline class}]}
    InlineOnly: {allOf: [{type: object, properties: {id: {type: string}}}], description: One inline member}
    InlineOnlyPlain: {allOf: [{properties: {rollout: {type: integer}}}]}
)";

// Component hands out a reference into the loaded document, not a copy, which is how the tests see
// what a conversion has written to the schemas.
struct AllOfTest : ConverterTest {
  void SetUp() override { Load(Document(kComponents)); }
  const oas3::Schema& Component(const std::string& name) {
    return *openapi::testutil::Component(info, name)->GetSchema();
  }
};

TEST_F(AllOfTest, ASingleMemberPassesThrough) {
  // Pet has no extension to hoist and OnlyPet adds no keyword of its own, so there is nothing to
  // merge and the sole member stands in for the composition.
  ast::FieldDef* f = MustConvert(Ref("OnlyPet"));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Name, "Pet") << "the member is converted as the reference it is";
  EXPECT_EQ(f->Type->Name, "Pet");
  EXPECT_EQ(f->Type->Validations->MaxLength, 3);
  const oas3::Schema& onlyPet = Component("OnlyPet");
  ASSERT_TRUE(onlyPet.Extensions) << "the composition gets an extension set";
  EXPECT_EQ(onlyPet.Extensions->Len(), 0);
}

TEST_F(AllOfTest, AHoistedIdentifyingExtensionMerges) {
  // The same shape as OnlyPet, but the member's namespace is hoisted onto the composition. That is
  // enough to take the merging path, so the result is named OnlyNsPet and not NsPet.
  ast::FieldDef* f = MustConvert(Ref("OnlyNsPet"));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Name, "OnlyNsPet") << "the merged schema keeps the composition's reference";
  EXPECT_EQ(f->Type->Validations->MaxLength, 3);
  ASSERT_TRUE(f->Type->Extensions);
  EXPECT_EQ(f->Type->Extensions->ModelNamespace, "animals");
  const oas3::Schema& composition = Component("OnlyNsPet");
  ASSERT_TRUE(composition.Extensions);
  EXPECT_TRUE(composition.Extensions->Has("x-vantorel-model-namespace"))
      << "hoisted extensions stay on the document's schema";
  EXPECT_FALSE(composition.Extensions->Has(std::string(openapi::kReferenceOverrideExtension)))
      << "the composite key is recorded on the merged schema only";
}

TEST_F(AllOfTest, ADescriptionMemberKeepsTheReference) {
  ast::FieldDef* f = MustConvert(Ref("DescribedPet"));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Name, "Pet");
  EXPECT_EQ(f->Type->Validations->MaxLength, 3);
  // Written to Pet itself, "A small pet" would show up wherever else Pet is referenced.
  EXPECT_FALSE(Component("Pet").Description) << "the description goes on a copy";
}

TEST_F(AllOfTest, AMemberWithMembersOfItsOwnIsMergedNotTakenForADescription) {
  // Paged, the second member, has a description and no type or properties directly, only an allOf.
  // Taken for a mere description it would be dropped, and "cursor" (from Cursor) and "more" (from
  // its inline part) would be lost, leaving just "items".
  ast::FieldDef* f = MustConvert(Ref("PagedItems"));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Name, "PagedItems");
  std::vector<std::string> names;
  for (const ast::FieldDef* field : f->Type->FieldList()) names.push_back(field->Name);
  // Sorted because the order of the fields is not under test.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"cursor", "items", "more"})) << "every member's properties are kept";
}

TEST_F(AllOfTest, AnInlineDescribedMemberIsNamedAfterTheComposition) {
  ast::FieldDef* f = MustConvert(Ref("InlineDescribed"));
  ASSERT_TRUE(f);
  // An inline object has no reference to take a name from, unlike the Pet member of DescribedPet.
  EXPECT_EQ(f->Name, "InlineDescribed");
  EXPECT_EQ(f->Type->Name, "InlineDescribed");
  ASSERT_TRUE(f->Type->Comments);
  EXPECT_EQ(f->Type->Comments->Description, "An inline class");
}

TEST_F(AllOfTest, AnInlineSoleMemberIsNamedAfterTheComposition) {
  // The first has a type and a description, the second neither; having properties must be enough
  // to give a class with one field.
  for (const char* name : {"InlineOnly", "InlineOnlyPlain"}) {
    SCOPED_TRACE(name);
    ast::FieldDef* f = MustConvert(Ref(name));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Name, name);
    ASSERT_TRUE(f->Type);
    EXPECT_EQ(f->Type->Name, name);
    EXPECT_EQ(f->Type->FieldList().size(), 1u);
  }
  // The left operand guards the dereference: a member that has no extension set at all passes as
  // well.
  EXPECT_FALSE(Component("InlineOnly").AllOf->at(0)->GetSchema()->Extensions &&
               Component("InlineOnly").AllOf->at(0)->GetSchema()->Extensions->Has(
                   std::string(openapi::kReferenceOverrideExtension)))
      << "the composite key goes on a copy of the member";
}

TEST_F(AllOfTest, MembersMerge) {
  // A gives the type and maxLength 5, B gives minLength 2. No keyword is set by both, so either
  // order must give the same limits.
  for (const char* name : {"AB", "BA"}) {
    ast::FieldDef* f = MustConvert(Ref(name));
    ASSERT_TRUE(f) << name;
    EXPECT_EQ(f->Name, name);
    EXPECT_EQ(f->Type->Type.str(), "string") << name;
    EXPECT_EQ(f->Type->Validations->MaxLength, 5) << name;
    EXPECT_EQ(f->Type->Validations->MinLength, 2) << name;
  }
  ast::FieldDef* three = MustConvert(Ref("ThreeParts"));
  ASSERT_TRUE(three);
  EXPECT_EQ(three->Type->Validations->Pattern, "^x");
  // Checked after the conversions above: a merge that wrote into its inputs would have left B's
  // minLength 2 on A.
  EXPECT_EQ(Component("AB").AllOf->size(), 2u) << "the document's composition keeps its members";
  EXPECT_FALSE(Component("A").MinLength) << "members are not written to";
}

TEST_F(AllOfTest, CompositeKeys) {
  const std::string a = "#/components/schemas/A";
  const std::string b = "#/components/schemas/B";
  const oas3::JSONSchemaList& ab = *Component("AB").AllOf;
  const oas3::JSONSchemaList& ba = *Component("BA").AllOf;
  EXPECT_EQ(CompositeReferenceKey("", ab), "allOf[" + a + "," + b + "]");
  // BA lists B first, but the keys are sorted before joining, so both give
  // "allOf[#/components/schemas/A,#/components/schemas/B]". Without sorting, equal compositions
  // would get different identities.
  EXPECT_EQ(CompositeReferenceKey("", ba), CompositeReferenceKey("", ab)) << "the members' order plays no part";
  EXPECT_EQ(CompositeReferenceKey("#/components/schemas/P", ab), "#/components/schemas/P-allOf[" + a + "," + b + "]");

  const oas3::JSONSchemaList& three = *Component("ThreeParts").AllOf;
  const std::string inlineKey = ::openapi::hashing::Hash(*three[2]);
  EXPECT_NE(CompositeReferenceKey("", three).find(inlineKey), std::string::npos) << "inline members are hashed";

  const openapi::VantorelExtensions& rules = openapi::testutil::DefaultRules();
  EXPECT_EQ(buildAllOfRef(Ref("AB"), rules), "#/components/schemas/AB");
  // The two inline schemas have the same allOf. A description beside it leaves the result empty,
  // while properties beside it turn the result into the hash of the whole schema.
  JSONSchemaValue* described = Inline("{allOf: [{$ref: '#/components/schemas/A'}], description: only words}");
  EXPECT_EQ(buildAllOfRef(described, rules), "");
  JSONSchemaValue* own = Inline("{allOf: [{$ref: '#/components/schemas/A'}], properties: {a: {type: string}}}");
  EXPECT_EQ(buildAllOfRef(own, rules), ::openapi::hashing::Hash(*own));
}

TEST_F(AllOfTest, MergeStrategies) {
  // Items1's items have maxLength 3 and Items2's have minLength 1. Items2 comes later, so in a
  // shallow merge its items take the place of the earlier ones and maxLength 3 is gone.
  ast::FieldDef* shallow = MustConvert(Ref("DeepItems"));
  ASSERT_TRUE(shallow && shallow->Type->ItemType);
  EXPECT_EQ(shallow->Type->ItemType->Validations->MinLength, 1);
  EXPECT_FALSE(shallow->Type->ItemType->Validations->MaxLength) << "a shallow merge replaces the items";

  // The document is not reloaded, so the second conversion also relies on the first merge having
  // left Items1 and its maxLength untouched.
  container.Config->Generation.Schemas.AllOfMergeStrategy = config::AllOfMergeStrategy("deepMerge");
  ast::FieldDef* deep = MustConvert(Ref("DeepItems"));
  ASSERT_TRUE(deep && deep->Type->ItemType);
  EXPECT_EQ(deep->Type->ItemType->Validations->MinLength, 1);
  EXPECT_EQ(deep->Type->ItemType->Validations->MaxLength, 3) << "a deep merge merges the items";
}

TEST_F(AllOfTest, NameOverridesOfMembers) {
  EXPECT_EQ(MustConvert(Ref("Renamed"))->Name, "Better") << "the member's override replaces the composition's";

  // The first conversion left "Better" on Renamed in the document. Without a fresh load the second
  // would start from that name, and "Own" could not come back.
  Load(Document(kComponents));
  Fixes().NameOverrideFeb2026 = true;
  EXPECT_EQ(MustConvert(Ref("Renamed"))->Name, "Own") << "with nameOverrideFeb2026 a member's name stays its own";
}

TEST_F(AllOfTest, HoistingPredicate) {
  extensions::Extensions reader;
  config::FixFlags fixes;
  // Without the fix even the name override is hoisted, which is why Renamed becomes "Better" by
  // default.
  EXPECT_TRUE(hoistChildExtensionPredicate(fixes, reader)("x-vantorel-name-override"));
  fixes.NameOverrideFeb2026 = true;
  auto predicate = hoistChildExtensionPredicate(fixes, reader);
  EXPECT_FALSE(predicate("x-vantorel-name-override"));
  EXPECT_TRUE(predicate("x-vantorel-model-namespace"));

  // The rewrite makes "x-name" this document's spelling of the name override. The built-in
  // spelling then counts as an ordinary extension and is hoisted again, so the two expectations
  // swap.
  auto root = openapi::testutil::LoadSchema("{x-vantorel-extension-rewrite: {x-vantorel-name-override: x-name}}");
  // A returned error converts to true, so false means the rewrite was accepted.
  ASSERT_FALSE(reader.HandleRewriteExtension({extensions::WithDocumentExtensions(root->GetExtensions())}));
  auto rewritten = hoistChildExtensionPredicate(fixes, reader);
  EXPECT_FALSE(rewritten("x-name"));
  EXPECT_TRUE(rewritten("x-vantorel-name-override"));
}

TEST_F(AllOfTest, MergedSchemasPointAtTheComposition) {
  const oas3::Schema& ab = Component("AB");
  for (const oas3::JSONSchemaRef& member : *ab.AllOf) ASSERT_TRUE(resolution::Resolve(ctx, member.get(), &info));
  auto merged = mergeAllOfSchemas(ctx, ab, *ab.AllOf, &info, openapi::testutil::DefaultRules(), "shallowMerge");
  ASSERT_TRUE(merged.has_value()) << merged.error().Message();
  // Compares node identity, not content: the merged schema has to report the composition's own
  // place in the document. MaxLength 5 then shows that A's keywords did arrive.
  EXPECT_EQ((*merged)->GetRootNode(), ab.GetRootNode());
  EXPECT_FALSE((*merged)->AllOf);
  EXPECT_EQ(oas3::GetMaxLength(merged->get()), 5);

  // AB has no keyword besides allOf, so an empty member list leaves nothing to merge; that must be
  // a success, not an error.
  auto alone = mergeAllOfSchemas(ctx, ab, {}, &info, openapi::testutil::DefaultRules(), "shallowMerge");
  ASSERT_TRUE(alone.has_value());
  EXPECT_FALSE((*alone)->AllOf) << "without members: the schema's copy without allOf";
}

TEST_F(AllOfTest, Failures) {
  // The only member of SelfAll is SelfAll, so following it would go on forever; the cycle has to
  // end as a validation finding.
  auto self = Convert(Ref("SelfAll"));
  ASSERT_FALSE(self.has_value());
  const errors::ValidationError* v = Finding(self.error());
  ASSERT_TRUE(v) << self.error().Message();
  EXPECT_EQ(v->Message, "circular reference");

  // A resolves and Missing does not. One bad member fails the whole conversion, with no partial
  // result built from A.
  auto dangling = Convert(Ref("Dangling"));
  ASSERT_FALSE(dangling.has_value());
  EXPECT_NE(dangling.error().Message().find("error resolving schema"), std::string::npos) << dangling.error().Message();
}

}  // namespace
}  // namespace generator::schemas

namespace generator::schemas {
namespace {

// Components C0 ... C<n-1>, each an allOf of a reference to the next, ending in a string.
std::string ChainedCompositions(int levels) {
  std::string components;
  // With 2 levels this gives C0 to C1 and C1 to C2, and the line after the loop adds C2 as the
  // string: one component more than there are levels. Without that last one the chain would end in
  // a dangling reference.
  for (int i = 0; i < levels; ++i) {
    components += "    C" + std::to_string(i) + ": {allOf: [{$ref: '#/components/schemas/C" + std::to_string(i + 1) +
                  "'}]}\n";
  }
  components += "    C" + std::to_string(levels) + ": {type: string}\n";
  return convert_testing::Document(components);
}

TEST_F(AllOfTest, DeeplyChainedCompositions) {
  // The two lengths lie on either side of the limit of 256: 1000 must fail with a finding instead
  // of exhausting the stack, and 100 must still reach the string at the end.
  Load(ChainedCompositions(1000));
  auto deep = Convert(Ref("C0"));
  ASSERT_FALSE(deep.has_value());
  ASSERT_TRUE(convert_testing::Finding(deep.error())) << deep.error().Message();
  EXPECT_EQ(convert_testing::Finding(deep.error())->Message, "schema nested more than 256 levels deep");

  Load(ChainedCompositions(100));
  ast::FieldDef* f = MustConvert(Ref("C0"));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Type->Type.str(), "string");
}

}  // namespace
}  // namespace generator::schemas
