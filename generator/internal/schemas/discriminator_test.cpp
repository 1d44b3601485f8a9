/*
 * Runs the explicit and implicit checks on hand-built AST types, paired with schemas loaded from
 * one small YAML document. The type decides whether a check passes and the schema decides where a
 * finding is located, so the two need not agree: a test can give Dog an integer `petType` although
 * the document declares a string. Findings are compared by exact message and, in several cases, by
 * line.
 */
#include "generator/internal/schemas/discriminator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "generator/internal/ast/test_helpers.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/openapi/test_util.h"
#include "generator/pkg/errors/errors.h"
#include "openapi/jsonschema/oas3/schema.h"

namespace generator::schemas {
namespace {

constexpr const char* kDocument = R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths: {}
components:
  schemas:
    Pet:
      oneOf: [{$ref: '#/components/schemas/Dog'}, {$ref: '#/components/schemas/Name'}]
      discriminator:
        propertyName: petType
        mapping:
          dog: '#/components/schemas/Dog'
          name: '#/components/schemas/Name'
    Dog:
      properties:
        petType: {type: string}
    Name: {type: string}
    Animal:
      properties: {kind: {type: string}}
      x-vantorel-name-override: Animal
      oneOf: [{$ref: '#/components/schemas/Dog'}]
      discriminator: {propertyName: petType}
)";

// GoogleTest builds a new fixture for each test, so the document and the built types are not
// shared between tests.
struct DiscriminatorTest : ::testing::Test {
  document::DocumentInfo info = openapi::testutil::LoadDocument(kDocument);
  extensions::Extensions reader;
  ast::testing::Builder b;
  // The returned pointer does not own the schema. The name must exist in the document, as the
  // lookup result is dereferenced at once.
  const SchemaObject* S(const std::string& name) {
    return openapi::testutil::Component(info, name)->GetSchema().get();
  }
  ast::TypeDef* Enum(std::vector<std::string> values) {
    ast::TypeDef* t = b.Type("enum");
    t->Enum = std::make_shared<ast::Enum>();
    t->Enum->Values = std::move(values);
    return t;
  }
  // A null `petType` gives a class without fields, for the cases where the property is missing.
  ast::TypeDef* Object(ast::TypeDef* petType) {
    return b.Class("Dog", petType ? std::vector<ast::FieldDef*>{b.Field("petType", petType)} : std::vector<ast::FieldDef*>{});
  }
};

// A copy of the finding (the error that carries it is a temporary).
errors::ValidationError FindingOf(const support::Error& err) {
  // EXPECT is used because ASSERT needs a function that returns void. The empty finding returned
  // on failure lets the caller's comparisons fail normally instead of dereferencing null.
  const auto* f = support::As<errors::ValidationError>(err);
  EXPECT_NE(f, nullptr) << err.Message();
  return f ? *f : errors::ValidationError{};
}

constexpr const char* kDog = "#/components/schemas/Dog";

TEST_F(DiscriminatorTest, Explicit) {
  // An error converts to true when it holds a finding, so EXPECT_FALSE means that the member
  // passed.
  EXPECT_FALSE(validateDiscriminatorForType(reader, Object(b.Type("string")), "dog", kDog, "petType", S("Dog"), S("Pet")));
  EXPECT_FALSE(validateDiscriminatorForType(reader, Object(Enum({"cat", "dog"})), "dog", kDog, "petType", S("Dog"), S("Pet")));

  // The enum lacks "dog", so the property exists but cannot hold the mapped value.
  auto f = FindingOf(
      validateDiscriminatorForType(reader, Object(Enum({"cat"})), "dog", kDog, "petType", S("Dog"), S("Pet")));
  EXPECT_EQ(f.Message,
            "discriminator mapping ref #/components/schemas/Dog must have a property named petType with an enum value of "
            "type dog");
  EXPECT_EQ(f.Severity, "error");
  EXPECT_EQ(f.GetLineNumber(), 15) << "at the property's schema";

  f = FindingOf(validateDiscriminatorForType(reader, Object(b.Type("integer")), "dog", kDog, "petType", S("Dog"), S("Pet")));
  EXPECT_EQ(f.Message, "discriminator mapping ref #/components/schemas/Dog must have a property named petType of type string or enum");

  f = FindingOf(validateDiscriminatorForType(reader, Object(nullptr), "dog", kDog, "petType", S("Dog"), S("Pet")));
  EXPECT_EQ(f.Message, "discriminator mapping ref #/components/schemas/Dog must have a property named petType");
  EXPECT_EQ(f.GetLineNumber(), 14) << "at the properties keyword";

  f = FindingOf(validateDiscriminatorForType(reader, b.Type("string"), "name", "#/components/schemas/Name", "petType",
                                             S("Name"), S("Pet")));
  EXPECT_EQ(f.Message,
            "discriminator mapping ref from key name to #/components/schemas/Name must be of type object or union");
  EXPECT_EQ(f.GetLineNumber(), 12) << "at the mapping value";

  // The first member passes and the second has no fields, so the finding shows that checking goes
  // on after a member that fits.
  ast::TypeDef* both = b.Union("Both", {Object(b.Type("string")), b.Class("Other")});
  f = FindingOf(validateDiscriminatorForType(reader, both, "dog", kDog, "petType", S("Dog"), S("Pet")));
  EXPECT_EQ(f.Message,
            "discriminator mapping ref #/components/schemas/Dog must have a property named petType in all union associated "
            "types");
  ast::TypeDef* truncatedMember = b.Class("Other");
  truncatedMember->Truncated = true;
  // The truncated class has no `petType` and the string is no class; both are skipped, and the one
  // full class passes.
  EXPECT_FALSE(validateDiscriminatorForType(reader, b.Union("U", {Object(b.Type("string")), truncatedMember, b.Type("string")}),
                                            "dog", kDog, "petType", S("Dog"), S("Pet")));

  // The same class without fields failed above; only the truncated flag makes it pass.
  ast::TypeDef* placeholder = Object(nullptr);
  placeholder->Truncated = true;
  EXPECT_FALSE(validateDiscriminatorForType(reader, placeholder, "dog", kDog, "petType", S("Dog"), S("Pet")));
}

// Animal has properties of its own next to its `oneOf`, which is what makes the check consult the
// override. Pet has none, so the tests above look for `petType` unchanged.
TEST_F(DiscriminatorTest, UnionNameOverrideRenamesTheProperty) {
  auto f = FindingOf(validateDiscriminatorForType(reader, Object(b.Type("string")), "dog", kDog, "petType", S("Dog"),
                                                   S("Animal")));
  EXPECT_EQ(f.Message, "discriminator mapping ref #/components/schemas/Dog must have a property named Animal");
  // With the field named after the override, the same call passes although `propertyName` is still
  // "petType".
  ast::TypeDef* animal = b.Class("Dog", {b.Field("Animal", b.Type("string"))});
  EXPECT_FALSE(validateDiscriminatorForType(reader, animal, "dog", kDog, "petType", S("Dog"), S("Animal")));
}

TEST_F(DiscriminatorTest, Implicit) {
  auto memberNode = S("Pet")->GetRootNode();
  EXPECT_FALSE(validateDiscriminatorForTypeImplicit(Object(b.Type("string")), "Dog", kDog, "petType", S("Dog"), memberNode));

  // The value is now the component name "Dog", and the enum holds only "dog", so an enum that
  // passes the explicit check fails here on case.
  auto f = FindingOf(
      validateDiscriminatorForTypeImplicit(Object(Enum({"cat", "dog"})), "Dog", kDog, "petType", S("Dog"), memberNode));
  EXPECT_EQ(f.Message,
            "discriminator property named petType must either have all enum values referencing #/components/schemas/Dog as "
            "explicit discriminator mappings or this property must have an enum value of Dog if not using explicit "
            "discriminator mappings");
  EXPECT_EQ(f.GetLineNumber(), 15) << "at the property's key";

  f = FindingOf(validateDiscriminatorForTypeImplicit(Object(b.Type("integer")), "Dog", kDog, "petType", S("Dog"), memberNode));
  EXPECT_EQ(f.Message, "discriminator property named petType must be of type string or enum");
  // A wrong type is located at the `properties` keyword, not at the property as for the enum
  // mismatch above.
  EXPECT_EQ(f.GetLineNumber(), 14);

  f = FindingOf(validateDiscriminatorForTypeImplicit(Object(nullptr), "Dog", kDog, "petType", S("Dog"), memberNode));
  EXPECT_EQ(f.Message, "object must have a property named petType to match discriminator propertyName");

  // The union's only member is a class without fields, so the missing property is reported for the
  // associated type.
  f = FindingOf(validateDiscriminatorForTypeImplicit(b.Union("U", {b.Class("Other")}), "Dog", kDog, "petType", S("Dog"),
                                                     memberNode));
  EXPECT_EQ(f.Message, "union associated type must have a property named petType to match discriminator propertyName");

  f = FindingOf(validateDiscriminatorForTypeImplicit(b.Type("string"), "Name", "#/components/schemas/Name", "petType",
                                                     S("Name"), memberNode));
  EXPECT_EQ(f.Message, "oneOf variant must be an object or union when using discriminator");
  EXPECT_EQ(f.GetLineNumber(), 7);

  // Truncation excuses a missing property in the implicit variant too.
  ast::TypeDef* placeholder = Object(nullptr);
  placeholder->Truncated = true;
  EXPECT_FALSE(validateDiscriminatorForTypeImplicit(placeholder, "Dog", kDog, "petType", S("Dog"), memberNode));
}

}  // namespace
}  // namespace generator::schemas
