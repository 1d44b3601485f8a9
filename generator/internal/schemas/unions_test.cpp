#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/schemas/convert_test_util.h"
#include "generator/internal/schemas/schemas.h"

namespace generator::schemas {
namespace {

namespace dt = ast::datatypes;
namespace oas3 = ::openapi::jsonschema::oas3;

constexpr const char* kUnions = R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths: {}
components:
  schemas:
    Pet: {type: string, enum: [cat, dog]}
    Other: {type: string, enum: [x]}
    First: {type: string, title: First}
    Second: {type: string, title: Second}
    NullablePet:
      anyOf: [{$ref: '#/components/schemas/Pet'}, {type: 'null'}]
    DescribedPet:
      description: a pet or nothing
      anyOf: [{$ref: '#/components/schemas/Pet'}, {type: 'null'}]
    ReadOnlyPet:
      readOnly: true
      anyOf: [{$ref: '#/components/schemas/Pet'}, {type: 'null'}]
    Lengths:
      oneOf: [{type: string, maxLength: 5, minLength: 1}, {type: string, maxLength: 10, minLength: 2}]
    OpenLength:
      oneOf: [{type: string, maxLength: 5}, {type: string}]
    Patterns:
      description: own words
      oneOf: [{type: string, pattern: '^a', description: member words}, {type: string, pattern: '^b'}]
    TwoRefs:
      oneOf: [{$ref: '#/components/schemas/First'}, {$ref: '#/components/schemas/Second'}]
    Constants:
      title: Choice
      oneOf: [{type: string, const: a}, {type: string, const: b}]
    IntsOrText:
      type: [string, integer]
      enum: [1, 2]
    MixedValues:
      type: [string, integer]
      enum: [a, 1]
    OneSimple:
      oneOf: [{type: string}]
    Mixed:
      oneOf: [{type: string}, {type: integer}]
    Positions:
      oneOf: [{type: 'null'}, {type: string, enum: [a]}, {type: string, enum: [b]}]
    SamePet:
      oneOf: [{$ref: '#/components/schemas/Pet'}, {$ref: '#/components/schemas/Pet'}]
    MissingMapping:
      oneOf: [{$ref: '#/components/schemas/Pet'}, {$ref: '#/components/schemas/Other'}]
      discriminator:
        propertyName: kind
        mapping: {pet: '#/components/schemas/Missing'}
    InlineImplicit:
      oneOf: [{type: string, enum: [a]}, {type: string, enum: [b]}]
      discriminator: {propertyName: kind}
    AllNull:
      oneOf: [{type: 'null'}, {type: 'null'}]
    Anything: {description: whatever}
    Yes: true
)";

struct UnionTest : convert_testing::ConverterTest {
  void SetUp() override { Reload(); }
  void Reload() {
    Load(kUnions);
    features->supported = {"constsAndDefaults", "nullables", "unions", "enums"};
  }
  support::Result<ast::FieldDef*> TryConvert(const std::string& name) { return convert_testing::ConverterTest::Convert(Ref(name)); }
  ast::FieldDef* Convert(const std::string& name) { return MustConvert(Ref(name)); }
  bool Warned(std::string_view part) const {
    for (const std::string& w : Warnings())
      if (w.find(part) != std::string::npos) return true;
    return false;
  }
  static std::vector<std::string> Frames(const ast::TypeDef* t) {
    std::vector<std::string> out;
    if (t && t->ContextStack)
      for (const ast::ContextFrame& f : *t->ContextStack) out.push_back(f.Type.str() + ":" + f.Identifier);
    return out;
  }
  static bool HasFrame(const ast::TypeDef* t, const std::string& frame) {
    const auto frames = Frames(t);
    return std::find(frames.begin(), frames.end(), frame) != frames.end();
  }
};

TEST_F(UnionTest, NullableWrapperKeepsTheComponent) {
  for (const std::string name : {"NullablePet", "DescribedPet"}) {
    ast::FieldDef* f = Convert(name);
    ASSERT_TRUE(f && f->Type) << name;
    EXPECT_EQ(f->Type->Type, dt::EnumT) << name;
    EXPECT_EQ(f->Type->Name, "Pet") << name;
    EXPECT_TRUE(f->Nullable) << name;
    EXPECT_TRUE(HasFrame(f->Type, "refName:Pet")) << name << ": " << ::testing::PrintToString(Frames(f->Type));
  }
  EXPECT_TRUE(Warnings().empty()) << ::testing::PrintToString(Warnings());
}

TEST_F(UnionTest, NullableWrapperMergedWithTheParentIsNamedAfterTheReference) {
  Fixes().NameResolutionDec2023 = true;
  ast::FieldDef* f = Convert("ReadOnlyPet");
  ASSERT_TRUE(f && f->Type);
  EXPECT_EQ(f->Type->Type, dt::EnumT);
  EXPECT_TRUE(f->Nullable);
  EXPECT_EQ(f->Type->Name, "Pet") << "named after the reference";
  EXPECT_TRUE(HasFrame(f->Type, "refName:ReadOnlyPet")) << "converted inline under the union, not as the component";
  ast::FieldDef* pet = Convert("Pet");
  ASSERT_TRUE(pet);
  EXPECT_NE(pet->Type, f->Type);
}

TEST_F(UnionTest, FoldedPrimitivesTakeTheLoosestBounds) {
  ast::FieldDef* lengths = Convert("Lengths");
  ASSERT_TRUE(lengths && lengths->Type);
  EXPECT_EQ(lengths->Type->Type, dt::String);
  ASSERT_TRUE(lengths->Type->Validations);
  EXPECT_EQ(lengths->Type->Validations->MaxLength, std::optional<std::int64_t>(10));
  EXPECT_EQ(lengths->Type->Validations->MinLength, std::optional<std::int64_t>(1));

  ast::FieldDef* open = Convert("OpenLength");
  ASSERT_TRUE(open && open->Type);
  EXPECT_EQ(open->Type->Type, dt::String);
  EXPECT_FALSE(open->Type->Validations && open->Type->Validations->MaxLength) << "a member without a bound";

  ast::FieldDef* patterns = Convert("Patterns");
  ASSERT_TRUE(patterns && patterns->Type && patterns->Type->Validations);
  EXPECT_EQ(patterns->Type->Validations->Pattern, std::optional<std::string>("(^a|^b)"));
  ASSERT_TRUE(patterns->Type->Comments);
  EXPECT_EQ(patterns->Type->Comments->Description, "own words") << "the parent's description wins";
}

TEST_F(UnionTest, ReferencedMembersContributeOnlyTheirReference) {
  ast::FieldDef* f = Convert("TwoRefs");
  ASSERT_TRUE(f && f->Type);
  EXPECT_EQ(f->Type->Type, dt::String);
  EXPECT_EQ(f->Type->Name, "First") << "the first component's own type";
}

TEST_F(UnionTest, ConstantsBecomeAnEnum) {
  ast::FieldDef* f = Convert("Constants");
  ASSERT_TRUE(f && f->Type && f->Type->Enum);
  EXPECT_EQ(f->Type->Enum->Values, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(f->Type->Name, "Choice");
}

TEST_F(UnionTest, TypeListsShareTheEnumOut) {
  ast::FieldDef* ints = Convert("IntsOrText");
  ASSERT_TRUE(ints && ints->Type);
  ASSERT_EQ(ints->Type->Type, dt::Union);
  ASSERT_EQ(ints->Type->Members().size(), 2u);
  EXPECT_EQ(ints->Type->Members()[0]->Type, dt::String);
  ASSERT_EQ(ints->Type->Members()[1]->Type, dt::EnumT);
  EXPECT_EQ(ints->Type->Members()[1]->Enum->Values, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(ints->Type->Members()[1]->Enum->Type->Type, dt::Integer);
  EXPECT_TRUE(features->used.contains("unions"));

  ast::FieldDef* mixed = Convert("MixedValues");
  ASSERT_TRUE(mixed && mixed->Type && mixed->Type->Members().size() == 2);
  ASSERT_EQ(mixed->Type->Members()[0]->Type, dt::EnumT);
  EXPECT_EQ(mixed->Type->Members()[0]->Enum->Values, (std::vector<std::string>{"a", "1"}));
  EXPECT_EQ(mixed->Type->Members()[1]->Type, dt::Integer);
  EXPECT_FALSE(mixed->Type->Location) << "a type list has no oneOf key to point at";
}

TEST_F(UnionTest, UnionShape) {
  ast::FieldDef* simple = Convert("OneSimple");
  ASSERT_TRUE(simple && simple->Type);
  EXPECT_EQ(simple->Type->Type, dt::String);

  ast::FieldDef* mixed = Convert("Mixed");
  ASSERT_TRUE(mixed && mixed->Type);
  ASSERT_EQ(mixed->Type->Type, dt::Union);
  EXPECT_EQ(mixed->Type->Name, "Mixed");
  EXPECT_TRUE(mixed->Type->IsComponent);
  EXPECT_FALSE(mixed->Type->Discriminator);
  EXPECT_TRUE(container.Register->IsTypeRegistered(mixed->Type));
  ASSERT_TRUE(mixed->Type->Location && mixed->Type->Location->Node);
  EXPECT_GT(mixed->Type->Location->Node->Line, 0);
  EXPECT_EQ(mixed->Name, "Mixed");
}

TEST_F(UnionTest, InlineMembersAreNumberedWithoutNulls) {
  ast::FieldDef* f = Convert("Positions");
  ASSERT_TRUE(f && f->Type && f->Type->Type == dt::Union);
  ASSERT_EQ(f->Type->Members().size(), 2u);
  EXPECT_TRUE(f->Nullable);
  EXPECT_TRUE(f->Type->IsNullableUnion);
  EXPECT_EQ(f->Type->Members()[0]->Name, "1") << ::testing::PrintToString(Frames(f->Type->Members()[0]));
  EXPECT_EQ(f->Type->Members()[1]->Name, "2") << ::testing::PrintToString(Frames(f->Type->Members()[1]));
  EXPECT_TRUE(features->used.contains("nullables"));
}

TEST_F(UnionTest, IndistinctMembersWithoutDiscriminatorAreAny) {
  ast::FieldDef* f = Convert("SamePet");
  ASSERT_TRUE(f && f->Type);
  EXPECT_EQ(f->Type->Type, dt::Any);
  EXPECT_EQ(f->Type->Members().size(), 2u);
  EXPECT_FALSE(f->Type->Registered);
  EXPECT_TRUE(Warned("oneOf schemas must be unique or have a discriminator, treating as any type"));
}

TEST_F(UnionTest, DiscriminatorProblemsDropOnlyTheDiscriminator) {
  ast::FieldDef* missing = Convert("MissingMapping");
  ASSERT_TRUE(missing && missing->Type);
  EXPECT_EQ(missing->Type->Type, dt::Union);
  EXPECT_FALSE(missing->Type->Discriminator);
  EXPECT_EQ(missing->Type->Members().size(), 2u);
  EXPECT_TRUE(Warned("discriminator mapping ref \"#/components/schemas/Missing\" not found in oneOf, ignoring "
                     "discriminator"))
      << ::testing::PrintToString(Warnings());

  ast::FieldDef* inlined = Convert("InlineImplicit");
  ASSERT_TRUE(inlined && inlined->Type);
  EXPECT_EQ(inlined->Type->Type, dt::Union);
  EXPECT_FALSE(inlined->Type->Discriminator);
  EXPECT_TRUE(Warned("object in oneOf array must be a reference when using discriminator"))
      << ::testing::PrintToString(Warnings());
}

TEST_F(UnionTest, TargetsWithoutUnionsGetAny) {
  features->supported.erase("unions");
  ast::FieldDef* f = Convert("Mixed");
  ASSERT_TRUE(f && f->Type);
  EXPECT_EQ(f->Type->Type, dt::Any);
  EXPECT_TRUE(f->Type->ComplexAny);
  EXPECT_TRUE(f->Type->Extensions);
  EXPECT_TRUE(Warned("oneOf/anyOf or multiple types in type property not supported by 'typescript' - a generic any "
                     "type will be generated"));
  EXPECT_FALSE(features->used.contains("unions"));
}

TEST_F(UnionTest, OnlyNullMembersGiveANullableAny) {
  ast::FieldDef* f = Convert("AllNull");
  ASSERT_TRUE(f && f->Type);
  EXPECT_EQ(f->Type->Type, dt::Any);
  EXPECT_TRUE(f->Nullable);
  EXPECT_TRUE(f->Optional);
  EXPECT_TRUE(Warned("oneOf/anyOf members are all null, treating as a nullable any type"));
}

TEST_F(UnionTest, AnyType) {
  for (const std::string name : {"Anything", "Yes"}) {
    ast::FieldDef* f = Convert(name);
    ASSERT_TRUE(f && f->Type) << name;
    EXPECT_EQ(f->Type->Type, dt::Any) << name;
    EXPECT_FALSE(f->Nullable) << name;
    EXPECT_TRUE(f->Type->Extensions) << name;
  }
}

}  // namespace
}  // namespace generator::schemas
