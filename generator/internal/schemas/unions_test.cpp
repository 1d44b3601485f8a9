/*
 * Checks how the converter turns schemas with oneOf, anyOf, a list of types or no type at all into
 * a single type, a union or an any type. The schemas are named components of two YAML documents. A
 * fixture loads one document and sets the supported features, and its Convert then runs the
 * converter on a reference to the named component. The tests read the returned field, and also the
 * warnings, the used features and the type register, which the fixture keeps between conversions.
 * Features and config therefore have to be set after a load and before the first conversion that
 * depends on them.
 */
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

// Each test picks its schemas by component name. The type 'null' is quoted because a bare null in
// YAML is the null value and not a string. Yes is a boolean schema, which OpenAPI 3.1 allows in
// place of an object.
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
    Owner:
      type: object
      properties: {name: {type: string}}
    ExtendedOwner:
      properties: {age: {type: integer}}
      anyOf: [{$ref: '#/components/schemas/Owner'}, {type: 'null'}]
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
    Lists:
      oneOf: [{type: array, items: {type: string}}, {type: array, items: {type: integer}}]
    Anything: {description: whatever}
    ArrayOrWrapped:
      type: array
      items: {type: string}
      oneOf:
        - {type: object, properties: {names: {type: array, items: {type: string}}}, required: [names]}
        - {type: array, items: {type: string}}
    Yes: true
)";

// Fixture for the first document. gtest builds a new fixture object and calls SetUp for each test,
// so changes a test makes to the features do not reach the next one.
struct UnionTest : convert_testing::ConverterTest {
  void SetUp() override { Reload(); }
  // The supported set is assigned after the load and leaves out sliceUnions. A test that needs
  // another set changes it after this call, because a later Reload assigns it again.
  void Reload() {
    Load(kUnions);
    features->supported = {"constsAndDefaults", "nullables", "unions", "enums"};
  }
  support::Result<ast::FieldDef*> TryConvert(const std::string& name) { return convert_testing::ConverterTest::Convert(Ref(name)); }
  // This name hides the base class's Convert, since C++ lookup stops at the first class that
  // declares a name. A call to the base version has to be qualified.
  ast::FieldDef* Convert(const std::string& name) { return MustConvert(Ref(name)); }
  // Matches a part of the text, so a test can leave out the start or end of a message, and other
  // warnings beside it do not matter.
  bool Warned(std::string_view part) const {
    for (const std::string& w : Warnings())
      if (w.find(part) != std::string::npos) return true;
    return false;
  }
  // Writes each frame as type, colon and identifier, in stack order, for example "refName:Pet". A
  // null type or one without a stack gives an empty list, so failure messages can call it on
  // either.
  static std::vector<std::string> Frames(const ast::TypeDef* t) {
    std::vector<std::string> out;
    if (t && t->ContextStack)
      for (const ast::ContextFrame& f : *t->ContextStack) out.push_back(f.Type.str() + ":" + f.Identifier);
    return out;
  }
  // Frames returns a new vector on each call. The local copy makes begin and end belong to the
  // same one.
  static bool HasFrame(const ast::TypeDef* t, const std::string& frame) {
    const auto frames = Frames(t);
    return std::find(frames.begin(), frames.end(), frame) != frames.end();
  }
};

// An anyOf of one reference and null is no union: the null only makes the field nullable, and the
// other member supplies the type.
TEST_F(UnionTest, NullableWrapperKeepsTheComponent) {
  // Annotations of the wrapper (a description, read-only) belong to the field: the type is the
  // component's own.
  for (const std::string name : {"NullablePet", "DescribedPet", "ReadOnlyPet"}) {
    ast::FieldDef* f = Convert(name);
    ASSERT_TRUE(f && f->Type) << name;
    EXPECT_EQ(f->Type->Type, dt::EnumT) << name;
    EXPECT_EQ(f->Type->Name, "Pet") << name;
    EXPECT_TRUE(f->Nullable) << name;
    // The frame names the component Pet, not the wrapper, so the type was converted in the
    // component's own place.
    EXPECT_TRUE(HasFrame(f->Type, "refName:Pet")) << name << ": " << ::testing::PrintToString(Frames(f->Type));
  }
  // Checked after the loop, so one assertion covers the conversions of all three wrappers.
  EXPECT_TRUE(Warnings().empty()) << ::testing::PrintToString(Warnings());
}

TEST_F(UnionTest, NullableWrapperMergedWithTheParentIsNamedAfterTheReference) {
  // Has to be set before Convert, because the name expected below depends on it.
  Fixes().NameResolutionDec2023 = true;
  // The wrapper adds a property: a type of its own, named after the reference.
  ast::FieldDef* f = Convert("ExtendedOwner");
  ASSERT_TRUE(f && f->Type);
  EXPECT_EQ(f->Type->Type, dt::Class);
  EXPECT_TRUE(f->Nullable);
  EXPECT_EQ(f->Type->Name, "Owner") << "named after the reference";
  EXPECT_TRUE(HasFrame(f->Type, "refName:ExtendedOwner")) << "converted inline under the union, not as the component";
  // One field is name from Owner, the other is age from the wrapper.
  EXPECT_EQ(f->Type->FieldList().size(), 2u);
  // Converting Owner by itself has to give a different type object. If both shared one, the age
  // property of the wrapper would show up in the component as well.
  ast::FieldDef* owner = Convert("Owner");
  ASSERT_TRUE(owner);
  EXPECT_NE(owner->Type, f->Type);
}

// A value has to fit just one member, so the folded type must not reject what one of them accepts.
// That calls for the largest maximum and the smallest minimum.
TEST_F(UnionTest, FoldedPrimitivesTakeTheLoosestBounds) {
  ast::FieldDef* lengths = Convert("Lengths");
  ASSERT_TRUE(lengths && lengths->Type);
  EXPECT_EQ(lengths->Type->Type, dt::String);
  ASSERT_TRUE(lengths->Type->Validations);
  // The members allow lengths 1 to 5 and 2 to 10, which fold to 1 to 10.
  EXPECT_EQ(lengths->Type->Validations->MaxLength, std::optional<std::int64_t>(10));
  EXPECT_EQ(lengths->Type->Validations->MinLength, std::optional<std::int64_t>(1));

  ast::FieldDef* open = Convert("OpenLength");
  ASSERT_TRUE(open && open->Type);
  EXPECT_EQ(open->Type->Type, dt::String);
  // One member stops at 5 and the other has no maximum, so the result may have none. Both a
  // missing Validations object and one without MaxLength pass.
  EXPECT_FALSE(open->Type->Validations && open->Type->Validations->MaxLength) << "a member without a bound";

  ast::FieldDef* patterns = Convert("Patterns");
  ASSERT_TRUE(patterns && patterns->Type && patterns->Type->Validations);
  // The patterns ^a and ^b are joined as alternatives inside one group, so a string that matches
  // either is accepted.
  EXPECT_EQ(patterns->Type->Validations->Pattern, std::optional<std::string>("(^a|^b)"));
  ASSERT_TRUE(patterns->Type->Comments);
  EXPECT_EQ(patterns->Type->Comments->Description, "own words") << "the parent's description wins";
}

// Both members are references to plain strings, so they fold. The result is the type of the first
// reference and carries neither the union's name nor the second component's.
TEST_F(UnionTest, ReferencedMembersContributeOnlyTheirReference) {
  ast::FieldDef* f = Convert("TwoRefs");
  ASSERT_TRUE(f && f->Type);
  EXPECT_EQ(f->Type->Type, dt::String);
  EXPECT_EQ(f->Type->Name, "First") << "the first component's own type";
  // The conversion's own values are gone; the component's reference chain must not lead to them.
  kept.clear();
  // The chains are read after the clear on purpose: a link left behind from a component to a
  // conversion value would be followed here.
  for (const char* name : {"First", "Second"})
    EXPECT_TRUE(openapi::testutil::Component(info, name)->GetReferenceChain().size() <= 1) << name;
}

// String constants fold into one enum with the values in member order. The name comes from the
// title, Choice, and not from the component name, Constants.
TEST_F(UnionTest, ConstantsBecomeAnEnum) {
  ast::FieldDef* f = Convert("Constants");
  ASSERT_TRUE(f && f->Type && f->Type->Enum);
  EXPECT_EQ(f->Type->Enum->Values, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(f->Type->Name, "Choice");
}

// A type list gives one member per listed type, in list order. The enum beside it goes to the one
// member that can hold all its values, and the other member stays a plain type.
TEST_F(UnionTest, TypeListsShareTheEnumOut) {
  ast::FieldDef* ints = Convert("IntsOrText");
  ASSERT_TRUE(ints && ints->Type);
  ASSERT_EQ(ints->Type->Type, dt::Union);
  ASSERT_EQ(ints->Type->Members().size(), 2u);
  // The values 1 and 2 are integers, so the string member gets no enum.
  EXPECT_EQ(ints->Type->Members()[0]->Type, dt::String);
  ASSERT_EQ(ints->Type->Members()[1]->Type, dt::EnumT);
  // Enum values are stored as text whatever their type. The enum's own Type, checked next, is what
  // says that they are integers.
  EXPECT_EQ(ints->Type->Members()[1]->Enum->Values, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(ints->Type->Members()[1]->Enum->Type->Type, dt::Integer);
  // The used set is filled by the conversion, while the supported set is the test's input.
  EXPECT_TRUE(features->used.contains("unions"));

  ast::FieldDef* mixed = Convert("MixedValues");
  ASSERT_TRUE(mixed && mixed->Type && mixed->Type->Members().size() == 2);
  ASSERT_EQ(mixed->Type->Members()[0]->Type, dt::EnumT);
  // The value a is no integer, so the string member takes the whole list, with 1 kept as the text
  // "1". The integer member is left without an enum.
  EXPECT_EQ(mixed->Type->Members()[0]->Enum->Values, (std::vector<std::string>{"a", "1"}));
  EXPECT_EQ(mixed->Type->Members()[1]->Type, dt::Integer);
  EXPECT_FALSE(mixed->Type->Location) << "a type list has no oneOf key to point at";
}

// Contrasts two cases: a lone string member folds to a string, while a string and an integer have
// no common primitive and become a union.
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
  // The union is a type of its own and has to be in the register. The any type made from
  // indistinct members, tested further down, is not registered.
  EXPECT_TRUE(container.Register->IsTypeRegistered(mixed->Type));
  ASSERT_TRUE(mixed->Type->Location && mixed->Type->Location->Node);
  // A line above zero shows that the location leads to a real place in the parsed document.
  EXPECT_GT(mixed->Type->Location->Node->Line, 0);
  EXPECT_EQ(mixed->Name, "Mixed");
}

// Without sliceUnions the two lists do not become a union. The first member's array is used for
// both, so its items are strings although the second member lists integers.
TEST_F(UnionTest, ArraysFoldUnlessTheTargetHasSliceUnions) {
  ast::FieldDef* folded = Convert("Lists");
  ASSERT_TRUE(folded && folded->Type);
  EXPECT_EQ(folded->Type->Type, dt::Array) << "the first member's array";
  ASSERT_TRUE(folded->Type->ItemType);
  EXPECT_EQ(folded->Type->ItemType->Type, dt::String);

  // Reload assigns the supported set anew, so the insert has to come after it and before the
  // second conversion.
  Reload();
  features->supported.insert("sliceUnions");
  ast::FieldDef* unioned = Convert("Lists");
  ASSERT_TRUE(unioned && unioned->Type);
  ASSERT_EQ(unioned->Type->Type, dt::Union);
  EXPECT_EQ(unioned->Type->Members().size(), 2u);
}

// A parent `type` beside a oneOf does not turn a member of another type into a union of both:
// that union would be converted under the parent's own name and so contain itself.
TEST_F(UnionTest, MembersKeepTheirOwnTypeAgainstTheParents) {
  // The feature is needed because one of the members is an array.
  features->supported.insert("sliceUnions");
  ast::FieldDef* f = Convert("ArrayOrWrapped");
  ASSERT_TRUE(f && f->Type);
  ASSERT_EQ(f->Type->Type, dt::Union);
  const auto members = f->Type->Members();
  ASSERT_EQ(members.size(), 2u);
  // The parent says array and this member says object. The member's own type decides, so it
  // becomes a class.
  EXPECT_EQ(members[0]->Type, dt::Class);
  EXPECT_EQ(members[1]->Type, dt::Array);
  for (const ast::TypeDef* m : members) EXPECT_NE(m->Name, f->Type->Name);
}

// The null comes first in the oneOf but takes no number: it makes the result nullable, and the two
// enums behind it are named 1 and 2.
TEST_F(UnionTest, InlineMembersAreNumberedWithoutNulls) {
  ast::FieldDef* f = Convert("Positions");
  ASSERT_TRUE(f && f->Type && f->Type->Type == dt::Union);
  ASSERT_EQ(f->Type->Members().size(), 2u);
  EXPECT_TRUE(f->Nullable);
  // Nullability is recorded twice, on the field and on the union type, and both have to agree.
  EXPECT_TRUE(f->Type->IsNullableUnion);
  EXPECT_EQ(f->Type->Members()[0]->Name, "1") << ::testing::PrintToString(Frames(f->Type->Members()[0]));
  EXPECT_EQ(f->Type->Members()[1]->Name, "2") << ::testing::PrintToString(Frames(f->Type->Members()[1]));
  EXPECT_TRUE(features->used.contains("nullables"));
}

// Both members refer to Pet, so no value could tell which of them is meant. With no discriminator
// to decide, the type becomes any, but the two members stay listed on it.
TEST_F(UnionTest, IndistinctMembersWithoutDiscriminatorAreAny) {
  ast::FieldDef* f = Convert("SamePet");
  ASSERT_TRUE(f && f->Type);
  EXPECT_EQ(f->Type->Type, dt::Any);
  EXPECT_EQ(f->Type->Members().size(), 2u);
  EXPECT_FALSE(f->Type->Registered);
  EXPECT_TRUE(Warned("oneOf schemas must be unique or have a discriminator, treating as any type"));
}

// The discriminator is extra information about a union. When it cannot be used, the converter
// warns and leaves it out, and the union with its members stays.
TEST_F(UnionTest, DiscriminatorProblemsDropOnlyTheDiscriminator) {
  ast::FieldDef* missing = Convert("MissingMapping");
  ASSERT_TRUE(missing && missing->Type);
  EXPECT_EQ(missing->Type->Type, dt::Union);
  EXPECT_FALSE(missing->Type->Discriminator);
  EXPECT_EQ(missing->Type->Members().size(), 2u);
  EXPECT_TRUE(Warned("discriminator mapping ref \"#/components/schemas/Missing\" not found in oneOf, ignoring "
                     "discriminator"))
      << ::testing::PrintToString(Warnings());

  // Without a mapping, the discriminator values are taken from the names of the referenced
  // components. An inline member has no such name, so no value can be derived for it.
  ast::FieldDef* inlined = Convert("InlineImplicit");
  ASSERT_TRUE(inlined && inlined->Type);
  EXPECT_EQ(inlined->Type->Type, dt::Union);
  EXPECT_FALSE(inlined->Type->Discriminator);
  EXPECT_TRUE(Warned("object in oneOf array must be a reference when using discriminator"))
      << ::testing::PrintToString(Warnings());
}

TEST_F(UnionTest, TargetsWithoutUnionsGetAny) {
  // The feature is removed after SetUp has assigned the set and before the conversion reads it.
  features->supported.erase("unions");
  ast::FieldDef* f = Convert("Mixed");
  ASSERT_TRUE(f && f->Type);
  EXPECT_EQ(f->Type->Type, dt::Any);
  EXPECT_TRUE(f->Type->ComplexAny);
  EXPECT_TRUE(f->Type->Extensions);
  EXPECT_TRUE(Warned("oneOf/anyOf or multiple types in type property not supported by 'typescript' - a generic any "
                     "type will be generated"));
  // A feature counts as used only if the result needs it. No union came out here, so the entry
  // must be absent even though the schema asked for one.
  EXPECT_FALSE(features->used.contains("unions"));
}

// Once the nulls are taken out no member is left to give a type. The fallback is any, and the
// field is both nullable and optional.
TEST_F(UnionTest, OnlyNullMembersGiveANullableAny) {
  ast::FieldDef* f = Convert("AllNull");
  ASSERT_TRUE(f && f->Type);
  EXPECT_EQ(f->Type->Type, dt::Any);
  EXPECT_TRUE(f->Nullable);
  EXPECT_TRUE(f->Optional);
  EXPECT_TRUE(Warned("oneOf/anyOf members are all null, treating as a nullable any type"));
}

// A schema without a type and the boolean schema true both accept every value, so both become any.
// Neither mentions null, so the field is not marked nullable.
TEST_F(UnionTest, AnyType) {
  for (const std::string name : {"Anything", "Yes"}) {
    ast::FieldDef* f = Convert(name);
    ASSERT_TRUE(f && f->Type) << name;
    EXPECT_EQ(f->Type->Type, dt::Any) << name;
    EXPECT_FALSE(f->Nullable) << name;
    EXPECT_TRUE(f->Type->Extensions) << name;
  }
}

// The discriminator cases rest on how petType differs: Dog allows only the value dog, Cat takes a
// free string, and Lion does not require the property. Tree and Branch refer to each other and
// form a cycle. Mirror has a readOnly id, so its request and response shapes differ.
constexpr const char* kObjectUnions = R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths: {}
components:
  schemas:
    Cat:
      type: object
      required: [petType]
      properties: {petType: {type: string}, meow: {type: string}}
    Dog:
      type: object
      required: [petType]
      properties: {petType: {type: string, enum: [dog]}, bark: {type: string}}
    Lion:
      type: object
      properties: {petType: {type: string}, roar: {type: string}}
    Name: {type: string}
    Explicit:
      oneOf: [{$ref: '#/components/schemas/Dog'}, {$ref: '#/components/schemas/Cat'}]
      discriminator:
        propertyName: petType
        mapping: {dog: '#/components/schemas/Dog', cat: '#/components/schemas/Cat'}
      x-vantorel-discriminator: {dog: Doggo}
    BadDisplayNames:
      oneOf: [{$ref: '#/components/schemas/Dog'}, {$ref: '#/components/schemas/Cat'}]
      discriminator:
        propertyName: petType
        mapping: {dog: '#/components/schemas/Dog'}
      x-vantorel-discriminator: [not, a, map]
    WrongEnumValue:
      oneOf: [{$ref: '#/components/schemas/Dog'}, {$ref: '#/components/schemas/Cat'}]
      discriminator:
        propertyName: petType
        mapping: {cat: '#/components/schemas/Dog'}
    NotAnObject:
      oneOf: [{$ref: '#/components/schemas/Cat'}, {$ref: '#/components/schemas/Name'}]
      discriminator:
        propertyName: petType
        mapping: {name: '#/components/schemas/Name'}
    Implicit:
      oneOf: [{$ref: '#/components/schemas/Cat'}, {$ref: '#/components/schemas/Lion'}]
      discriminator: {propertyName: petType}
    ImplicitEnum:
      oneOf: [{$ref: '#/components/schemas/Cat'}, {$ref: '#/components/schemas/Dog'}]
      discriminator: {propertyName: petType}
    Weak:
      oneOf: [{$ref: '#/components/schemas/Cat'}, {$ref: '#/components/schemas/Lion'}]
    OneObject:
      oneOf: [{$ref: '#/components/schemas/Cat'}]
    InlineObjects:
      oneOf:
        - {type: 'null'}
        - {type: object, properties: {a: {type: string}}}
        - {type: object, properties: {b: {type: string}}}
    ExportedCat:
      anyOf: [{$ref: '#/components/schemas/Cat'}, {type: 'null'}]
      x-vantorel-exports: [{group: pets, name: Cat}, {group: pets, name: Cat}]
    Tree:
      oneOf: [{$ref: '#/components/schemas/Leaf'}, {$ref: '#/components/schemas/Branch'}]
    Leaf: {type: object, properties: {value: {type: string}}}
    Branch: {type: object, properties: {children: {$ref: '#/components/schemas/Tree'}}}
    Mirror:
      type: object
      properties: {id: {type: string, readOnly: true}, name: {type: string}}
    Variants:
      oneOf: [{$ref: '#/components/schemas/Mirror'}, {$ref: '#/components/schemas/Cat'}]
)";

// Fixture for the second document. It also supports inputOutputModels, which the request test at
// the end depends on.
struct ObjectUnionTest : UnionTest {
  // Overridden again because Reload is not virtual: the inherited SetUp would call the base
  // version and load the first document.
  void SetUp() override { Reload(); }
  void Reload(bool maintainOrder = false) {
    Load(kObjectUnions);
    container.Config->Generation.MaintainOpenAPIOrder = maintainOrder;
    // An x-vantorel- extension beside the members is merged into each of them, which are then
    // named after their references.
    Fixes().NameResolutionDec2023 = true;
    features->supported = {"constsAndDefaults", "nullables", "unions", "enums", "inputOutputModels"};
  }
  // Writes each entry as name, display name after an equals sign if there is one, and type name
  // after a colon, for example "dog=Doggo:Dog". The stored order is kept, so tests can check it. A
  // type without a discriminator gives an empty list.
  static std::vector<std::string> Mapping(const ast::TypeDef* t) {
    std::vector<std::string> out;
    if (t && t->Discriminator)
      for (const auto& m : t->Discriminator->Mapping)
        out.push_back(m->Name + (m->DisplayName.empty() ? "" : "=" + m->DisplayName) + ":" + (m->Type ? m->Type->Name : ""));
    return out;
  }
};

// The document writes dog before cat. By default the entries are sorted by key, so cat comes
// first; with MaintainOpenAPIOrder they stay as written.
TEST_F(ObjectUnionTest, ExplicitMappingsInKeyOrderOrAsWritten) {
  ast::FieldDef* f = Convert("Explicit");
  ASSERT_TRUE(f && f->Type && f->Type->Discriminator) << ::testing::PrintToString(Warnings());
  EXPECT_EQ(f->Type->Discriminator->TypePropertyName, "petType");
  EXPECT_FALSE(f->Type->Discriminator->Inferred);
  // The extension gives a display name for dog only, so the cat entry has none.
  EXPECT_EQ(Mapping(f->Type), (std::vector<std::string>{"cat:Cat", "dog=Doggo:Dog"}));
  EXPECT_TRUE(container.Register->TypesUsedInWeakUnion.empty()) << "a discriminated union is no weak union";

  Reload(true);
  ast::FieldDef* ordered = Convert("Explicit");
  ASSERT_TRUE(ordered && ordered->Type);
  EXPECT_EQ(Mapping(ordered->Type), (std::vector<std::string>{"dog=Doggo:Dog", "cat:Cat"}));
  EXPECT_TRUE(Warnings().empty()) << ::testing::PrintToString(Warnings());
}

// The extension holds a list where a map is needed. Only the display names are lost, and the
// discriminator's own mapping still applies.
TEST_F(ObjectUnionTest, UnreadableDisplayNamesKeepTheDiscriminator) {
  ast::FieldDef* f = Convert("BadDisplayNames");
  ASSERT_TRUE(f && f->Type);
  EXPECT_EQ(Mapping(f->Type), (std::vector<std::string>{"dog:Dog"})) << "members no entry names stay unmapped";
  EXPECT_EQ(f->Type->Members().size(), 2u);
  EXPECT_TRUE(Warned("failed to parse x-vantorel-discriminator")) << ::testing::PrintToString(Warnings());
}

TEST_F(ObjectUnionTest, InvalidDiscriminatorsAreDropped) {
  struct Case {
    std::string component, warning;
  };
  // WrongEnumValue maps cat to Dog, whose petType allows only dog. NotAnObject maps a name to a
  // plain string component. ImplicitEnum gives no mapping although Dog's petType has an enum
  // value.
  const std::vector<Case> cases = {
      {"WrongEnumValue",
       "discriminator mapping ref #/components/schemas/Dog must have a property named petType with an enum value of "
       "type cat, ignoring discriminator"},
      {"NotAnObject", "discriminator mapping ref from key name to #/components/schemas/Name must be of type object or union"},
      {"ImplicitEnum", "discriminator property named petType must either have all enum values referencing "
                       "#/components/schemas/Dog as explicit discriminator mappings"},
  };
  // The cases share one load, and their expected texts differ, so a match cannot come from the
  // warning of an earlier case.
  for (const Case& c : cases) {
    ast::FieldDef* f = Convert(c.component);
    ASSERT_TRUE(f && f->Type) << c.component;
    EXPECT_EQ(f->Type->Type, dt::Union) << c.component;
    EXPECT_FALSE(f->Type->Discriminator) << c.component;
    EXPECT_TRUE(Warned(c.warning)) << c.component << ": " << ::testing::PrintToString(Warnings());
  }
  EXPECT_TRUE(Warned("discriminator validation failed: validation error: ")) << "the finding is wrapped";
  // With the discriminator gone nothing names the member a value belongs to, so the members are
  // noted just as for a union written without one.
  EXPECT_FALSE(container.Register->TypesUsedInWeakUnion.empty()) << "their members are members of weak unions";
}

// With no mapping in the document, each entry takes the component's name as its value. Lion does
// not require petType and still gets an entry.
TEST_F(ObjectUnionTest, ImplicitMappingsNameTheComponents) {
  ast::FieldDef* f = Convert("Implicit");
  ASSERT_TRUE(f && f->Type);
  EXPECT_EQ(Mapping(f->Type), (std::vector<std::string>{"Cat:Cat", "Lion:Lion"})) << ::testing::PrintToString(Warnings());
}

TEST_F(ObjectUnionTest, WeakUnionsMarkTheirMembers) {
  ast::FieldDef* f = Convert("Weak");
  ASSERT_TRUE(f && f->Type && f->Type->Type == dt::Union);
  // One entry each for Cat and Lion.
  EXPECT_EQ(container.Register->TypesUsedInWeakUnion.size(), 2u);
  // Differs from a lone primitive member, which folds away: a single object stays inside a union
  // of one member.
  ast::FieldDef* one = Convert("OneObject");
  ASSERT_TRUE(one && one->Type);
  EXPECT_EQ(one->Type->Type, dt::Union) << "an object member is not folded";
  EXPECT_EQ(one->Type->Members().size(), 1u);
}

TEST_F(ObjectUnionTest, InlineObjectsAreNumberedWithoutNulls) {
  ast::FieldDef* f = Convert("InlineObjects");
  ASSERT_TRUE(f && f->Type && f->Type->Type == dt::Union);
  ASSERT_EQ(f->Type->Members().size(), 2u);
  EXPECT_TRUE(f->Nullable);
  EXPECT_EQ(f->Type->Members()[0]->Name, "1");
  EXPECT_EQ(f->Type->Members()[1]->Name, "2");
  // Both classes sit inline under the same union, so their registration ids must differ to keep
  // them apart.
  EXPECT_NE(f->Type->Members()[0]->GetRegistrationIDOrType(), f->Type->Members()[1]->GetRegistrationIDOrType());
}

// The wrapper's exports are added to the type of the component itself, which later conversions
// return again. An export must therefore be compared with those already present before it is
// added.
TEST_F(ObjectUnionTest, NullableWrapperAddsTheParentsExportsOnce) {
  ast::FieldDef* f = Convert("ExportedCat");
  ASSERT_TRUE(f && f->Type);
  EXPECT_EQ(f->Type->Type, dt::Class);
  EXPECT_EQ(f->Type->Name, "Cat");
  EXPECT_TRUE(f->Nullable);
  ASSERT_TRUE(f->Type->Extensions);
  // The schema lists the same group and name twice, and one entry remains.
  ASSERT_EQ(f->Type->Extensions->PublicExports.size(), 1u);
  EXPECT_EQ(f->Type->Extensions->PublicExports[0].Group, "pets");
  ast::FieldDef* again = Convert("ExportedCat");
  ASSERT_TRUE(again && again->Type == f->Type);
  EXPECT_EQ(f->Type->Extensions->PublicExports.size(), 1u) << "an export already there is not added again";
}

// Tree contains Branch, whose children property is Tree again. The inner reference is reached
// while the outer union is still being converted, so it has to be answered before the members are
// known.
TEST_F(ObjectUnionTest, RecursiveUnionsLeaveAPlaceholder) {
  ast::FieldDef* f = Convert("Tree");
  ASSERT_TRUE(f && f->Type && f->Type->Type == dt::Union);
  ASSERT_EQ(f->Type->Members().size(), 2u);
  ast::TypeDef* branch = f->Type->Members()[1];
  ASSERT_TRUE(branch && branch->Type == dt::Class);
  const ast::FieldDef* children = branch->FindFieldByName("children");
  ASSERT_TRUE(children && children->Type);
  EXPECT_EQ(children->Type->Type, dt::Union);
  // Compares registration ids and not pointers, since the inner union may be a separate object
  // that stands for the same type.
  EXPECT_EQ(children->Type->GetRegistrationIDOrType(), f->Type->GetRegistrationIDOrType());
  EXPECT_EQ(children->Type->Members().size(), 2u) << "the placeholder is completed by the full union";
}

TEST_F(ObjectUnionTest, RequestUnionsOfInputTypesAreInputs) {
  // Convert takes only a name, so the request flag has to be set on the parameters and
  // HandleSchema called directly.
  Params p = ComponentParams(Ref("Variants"));
  p.IsRequest = true;
  auto f = converter->HandleSchema(ctx, p);
  ASSERT_TRUE(f.has_value()) << f.error().Message();
  ASSERT_TRUE((*f)->Type && (*f)->Type->Type == dt::Union);
  // Mirror has a read-only property, so its request form is a separate input type. A union holding
  // it has to be told apart from the response union in the same way.
  EXPECT_TRUE((*f)->Type->Members()[0]->Input);
  // HasFrame compares the whole text, so nothing after the colon means that the frame's identifier
  // is empty.
  EXPECT_TRUE(HasFrame((*f)->Type, "inputOutput:")) << ::testing::PrintToString(Frames((*f)->Type));

  // Converts the same schema as a response with the same converter, so the union made for the
  // request must not be returned here.
  auto response = converter->HandleSchema(ctx, ComponentParams(Ref("Variants")));
  ASSERT_TRUE(response.has_value());
  EXPECT_FALSE(HasFrame((*response)->Type, "inputOutput:")) << "no output member";
}

}  // namespace
}  // namespace generator::schemas
