/*
 * Exercises the strict comparison, IsEqual, and the looser Terraform one on small type graphs made
 * with a Builder local to each test. Expected mismatches are mostly checked by error kind through
 * support::Is, and two full messages are pinned as text, so rewording those errors breaks tests
 * here. An error that converts to false means equal, which is why equality is written as
 * EXPECT_FALSE for IsEqual but EXPECT_TRUE for the Terraform methods. Several cases use recursive
 * types and would not finish if the visited bookkeeping failed.
 */
#include <gtest/gtest.h>

#include "generator/internal/ast/test_helpers.h"
#include "generator/internal/ast/typedef.h"

namespace generator::ast {
namespace {

using testing::Builder;

TEST(IsEqual, Kinds) {
  Builder b;
  // Each class is named "C", so two results differ only in the fields or scope passed in.
  auto cls = [&](std::vector<std::pair<std::string, TypeDef*>> fields, std::string scope = "shared") {
    TypeDef* t = b.Custom("class", "C", scope);
    t->Fields = std::make_shared<Fields>();
    for (auto& [n, ty] : fields) t->Fields->push_back(b.Field(n, ty));
    return t;
  };
  auto enumOf = [&](std::vector<std::string> values) {
    TypeDef* t = b.Custom("enum", "E");
    t->Enum = std::make_shared<Enum>();
    t->Enum->Type = b.Type("string");
    t->Enum->Values = std::move(values);
    return t;
  };
  // Shares the name "C" with the classes, leaving the type as the difference under test.
  TypeDef* err = b.Custom("error", "C");
  TypeDef* arrA = b.Array(b.Type("string"));
  TypeDef* arrB = b.Array(b.Type("integer"));
  // "jsonl" is not among the types whose items IsEqual compares, so differing item types must
  // still come out equal.
  TypeDef* jsonlA = b.Type("jsonl");
  jsonlA->ItemType = b.Type("string");
  TypeDef* jsonlB = b.Type("jsonl");
  jsonlB->ItemType = b.Type("integer");

  struct Case {
    const char* name;
    TypeDef* a;
    TypeDef* b;
    const char* kind;  // null: equal
  } cases[] = {
      {"same content", cls({{"id", b.Type("string")}}), cls({{"id", b.Type("string")}}), nullptr},
      {"class vs error", cls({}), err, "type mismatch"},
      {"scopes", cls({}), cls({}, "errors"), "scope mismatch"},
      {"order", cls({{"a", b.Type("string")}, {"b", b.Type("string")}}),
       cls({{"b", b.Type("string")}, {"a", b.Type("string")}}), "field mismatch"},
      {"count", cls({{"a", b.Type("string")}}), cls({}), "field mismatch"},
      {"enum order", enumOf({"a", "b"}), enumOf({"b", "a"}), "enum mismatch"},
      {"arrays", arrA, arrB, "item type mismatch"},
      {"jsonl ignores items", jsonlA, jsonlB, nullptr},
      {"union members", b.Union("U", {cls({{"a", b.Type("string")}})}), b.Union("U", {cls({{"a", b.Type("integer")}})}),
       "union type mismatch"},
  };
  for (const auto& c : cases) {
    support::Error e = c.a->IsEqual(c.b);
    if (c.kind == nullptr) {
      EXPECT_FALSE(e) << c.name << ": " << e.Message();
    } else {
      // The assertion ends the test on an unexpected success, before the kind of an empty error is
      // looked at.
      ASSERT_TRUE(e) << c.name;
      EXPECT_TRUE(support::Is(e, support::ConstantError(c.kind))) << c.name << ": " << e.Message();
    }
  }
  // Pins the whole text, including the difference list that names the field the right side lacks.
  EXPECT_EQ(cls({{"a", b.Type("string")}})->IsEqual(cls({})).Message(),
            "field mismatch -- expected 1 fields in C, got 0 in C. difference=[a]");
}

TEST(IsEqual, NestedKindsAndTruncation) {
  Builder b;
  // The only difference, string against integer, sits two levels down, so the error passes through
  // two field wrappers.
  TypeDef* inner1 = b.Class("In", {b.Field("x", b.Type("string"))});
  TypeDef* inner2 = b.Class("In", {b.Field("x", b.Type("integer"))});
  TypeDef* outer1 = b.Class("Out", {b.Field("in", inner1)});
  TypeDef* outer2 = b.Class("Out", {b.Field("in", inner2)});
  support::Error e = outer1->IsEqual(outer2);
  // Reading from the left: Out's field "in" fails, because In's field "x" fails, because the types
  // differ. Unnamed types appear under their type, hence "string in string".
  EXPECT_EQ(e.Message(), "field mismatch -- field mismatch -- type mismatch -- expected string in string, got integer in integer");
  EXPECT_TRUE(support::Is(e, ErrFieldMismatch));
  EXPECT_FALSE(support::Is(e, ErrTypeMismatch));  // the nested kind is kept as text only

  TypeDef* u1 = b.Union("U", {inner1});
  TypeDef* u2 = b.Union("U", {inner2});
  support::Error ue = u1->IsEqual(u2);
  EXPECT_TRUE(support::Is(ue, ErrUnionTypeMismatch));
  // The union branch wraps the nested error itself, so both kinds are found, unlike in the class
  // case above.
  EXPECT_TRUE(support::Is(ue, ErrFieldMismatch));

  // T has no fields and Out has one, so only the truncation rule keeps this from being a field
  // count mismatch.
  TypeDef* truncated = b.Class("T");
  truncated->Truncated = true;
  EXPECT_FALSE(truncated->IsEqual(outer1));
}

TEST(IsEqual, RecursiveAndRepeatedLeftTypes) {
  Builder b;
  TypeDef* n1 = b.Class("N");
  // The class is its own field type. Comparing "next" meets n1 on the left again, and the visited
  // set ends the recursion.
  n1->Fields->push_back(b.Field("next", n1));
  TypeDef* n2 = b.Class("N");
  n2->Fields->push_back(b.Field("next", n2));
  EXPECT_FALSE(n1->IsEqual(n2));

  TypeDef* shared = b.Class("S", {b.Field("x", b.Type("string"))});
  TypeDef* left = b.Class("L", {b.Field("a", shared), b.Field("b", shared)});
  // Field "a" marks the shared type as visited; at field "b" the same left type returns as equal
  // before its string is held against the integer.
  TypeDef* right = b.Class("L", {b.Field("a", shared), b.Field("b", b.Class("S", {b.Field("x", b.Type("integer"))}))});
  EXPECT_FALSE(left->IsEqual(right));  // the second visit of a left-hand type counts as equal
}

TEST(IsEqual, TypesReachedAgainThroughAnnotationsEnd) {
  Builder b;
  // Each call makes a new class whose form annotation points back to it. Two separate classes are
  // needed, since comparing one with itself would stop at the pointer check.
  auto selfForm = [&]() {
    TypeDef* c = b.Class("F");
    FieldDef* f = b.Field("self", b.Type("string"));
    f->Annotations = std::make_shared<Annotations>();
    f->Annotations->push_back(MakeAnnotation(FormAnnotation{.Name = "self", .JSON = false, .Style = "", .Explode = false, .FieldType = c}));
    c->Fields->push_back(f);
    return c;
  };
  EXPECT_FALSE(selfForm()->IsEqual(selfForm())) << "a form field typed by its own class";
}

TEST(IsEqual, DiscriminatorMappingsOfDifferentLengths) {
  Builder b;
  TypeDef* a = b.Class("A");
  auto withMappings = [&](int n) {
    TypeDef* u = b.Union("U", {a});
    u->Discriminator = std::make_shared<Discriminator>();
    u->Discriminator->TypePropertyName = "kind";
    for (int i = 0; i < n; ++i)
      u->Discriminator->Mapping.push_back(std::make_shared<DiscriminatorMapping>(DiscriminatorMapping{"a", "", a}));
    return u;
  };
  // Both directions are tested, because indexing by the left length would overrun only when the
  // left mapping is the longer one.
  support::Error e = withMappings(2)->IsEqual(withMappings(1));
  ASSERT_TRUE(e);
  EXPECT_TRUE(support::Is(e, ErrUnionDiscriminatorMismatch));
  EXPECT_TRUE(support::Is(withMappings(1)->IsEqual(withMappings(2)), ErrUnionDiscriminatorMismatch));
  EXPECT_FALSE(withMappings(2)->IsEqual(withMappings(2)));
}

TEST(IsEqual, AnnotationsUnlessSkipped) {
  Builder b;
  // Field name and type are the same in each class, so the JSON name is the only thing that can
  // differ.
  auto withJSON = [&](std::string name) {
    FieldDef* f = b.Field("x", b.Type("string"));
    f->Annotations = std::make_shared<Annotations>();
    f->Annotations->push_back(MakeAnnotation(JSONAnnotation{.FieldName = name}));
    return b.Class("C", {f});
  };
  EXPECT_TRUE(support::Is(withJSON("a")->IsEqual(withJSON("b")), ErrAnnotationMismatch));
  EXPECT_FALSE(withJSON("a")->IsEqual(withJSON("b"), {SkipAnnotations()}));
}

TEST(TerraformEquality, LooseAndTerminating) {
  Builder b;
  TypeDef* e = b.Custom("enum", "E");
  e->Enum = std::make_shared<Enum>();
  e->Enum->Type = b.Type("string");
  // The types "enum" and "string" differ, but the effective type is "string" on both sides.
  EXPECT_TRUE(e->IsTerraformEqual(b.Type("string")));
  TypeDef* c1 = b.Class("C", {b.Field("a", b.Type("string")), b.Field("b", b.Type("integer"))});
  // The same fields in reverse order, which IsEqual would reject and the lookup by name accepts.
  TypeDef* c2 = b.Class("C", {b.Field("b", b.Type("integer")), b.Field("a", b.Type("string"))});
  EXPECT_TRUE(c1->IsTerraformEqual(c2));
  EXPECT_FALSE(c1->IsTerraformEqual(nullptr));
  // Two distinct recursive types: the comparison ends and counts the revisited pair as equal.
  TypeDef* r1 = b.Class("R");
  r1->Fields->push_back(b.Field("self", r1));
  TypeDef* r2 = b.Class("R");
  r2->Fields->push_back(b.Field("self", r2));
  EXPECT_TRUE(r1->IsTerraformEqual(r2));

  EXPECT_TRUE(b.Type("date-time")->IsTerraformPrimitiveType());
  EXPECT_FALSE(b.Type("class")->IsTerraformPrimitiveType());
  // This enum was given no underlying type, whereas e below has "string" and so counts as
  // primitive.
  EXPECT_FALSE(b.Type("enum")->IsTerraformPrimitiveType());
  EXPECT_TRUE(e->IsTerraformPrimitiveType());
}

}  // namespace
}  // namespace generator::ast
