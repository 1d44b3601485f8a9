/*
 * Checks how the converter turns scalar and array schemas into fields and types for different
 * targets. A test builds a schema from inline YAML or a component reference, converts it, and
 * inspects the field, its type and the extensions hanging from it. The shared features object
 * steers the result: supported and enabled are set before a conversion, and used is read after it.
 * Tests that depend on request direction, depth, nullability or serialization fill in Params and
 * call HandleSchema themselves. Calling Load again in mid-test switches the target or its settings
 * for the conversions that follow.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/schemas/convert_test_util.h"

namespace generator::schemas {
namespace {

using convert_testing::ConverterTest;
using convert_testing::Document;
using convert_testing::Finding;

// The component in the loaded document is never referenced, because the scalar tests convert
// inline schemas; it only gives Load a document to work on.
struct ScalarsTest : ConverterTest {
  void SetUp() override { Load(Document("    Unused: {type: string}\n")); }
};

// Each row pairs a schema with a feature set. The same schema often appears twice, without and
// with its feature, to show both the fallback and the native type: {type: string, format: int64}
// stays a string of format int64, but becomes an integer of format string once stringNumberFormats
// is supported.
TEST_F(ScalarsTest, FormatsByTargetFeatures) {
  struct Case {
    const char* schema;
    std::set<std::string, std::less<>> supported;
    // Kept apart from supported because the two are asked separately: for uuid, support alone
    // leaves a plain string, and the type changes when the feature is enabled as well.
    std::set<std::string, std::less<>> enabled;
    const char* type;
    // The format left on the converted type. It is empty when the type already says everything,
    // the original format when the type fell back to string, and "string" when a number type
    // travels as text.
    const char* format;
    const char* recorded;  // a feature the conversion must record, or ""
  };
  const std::vector<Case> cases = {
      {"{type: number, format: float}", {}, {}, "float32", "", ""},
      {"{type: number, format: double}", {}, {}, "number", "", ""},
      {"{type: number, format: decimal}", {}, {}, "number", "", ""},
      {"{type: number, format: decimal}", {"decimal"}, {}, "decimal", "", "decimal"},
      {"{type: integer}", {}, {}, "integer", "", ""},
      {"{type: integer, format: int64}", {}, {}, "integer", "", ""},
      {"{type: integer, format: int32}", {}, {}, "int32", "", ""},
      {"{type: integer, format: bigint}", {}, {}, "integer", "", ""},
      {"{type: integer, format: bigint}", {"bigint"}, {}, "bigint", "", "bigint"},
      {"{type: string}", {}, {}, "string", "", ""},
      {"{type: string, format: byte}", {}, {}, "string", "byte", ""},
      {"{type: string, format: date}", {}, {}, "date", "", ""},
      {"{type: string, format: date-time}", {}, {}, "date-time", "", ""},
      {"{type: string, format: uuid}", {"uuid"}, {}, "string", "uuid", ""},
      {"{type: string, format: uuid}", {"uuid"}, {"uuid"}, "uuid", "", "uuid"},
      {"{type: string, format: duration}", {}, {}, "string", "duration", ""},
      {"{type: string, format: duration}", {}, {"duration"}, "duration", "", "duration"},
      {"{type: string, format: int64}", {}, {}, "string", "int64", ""},
      {"{type: string, format: int64}", {"stringNumberFormats"}, {}, "integer", "string", "stringNumberFormats"},
      {"{type: string, format: float64}", {}, {}, "string", "float64", ""},
      {"{type: string, format: float64}", {"stringNumberFormats"}, {}, "number", "string", "stringNumberFormats"},
      {"{type: string, format: bigint}", {}, {}, "string", "bigint", ""},
      {"{type: string, format: bigint}", {"bigint"}, {}, "bigint", "string", "bigint"},
      {"{type: string, format: decimal}", {}, {}, "string", "decimal", ""},
      {"{type: string, format: decimal}", {"decimal"}, {}, "decimal", "string", "decimal"},
      {"{type: string, format: email}", {}, {}, "string", "email", ""},
      {"{type: string, format: binary}", {}, {}, "bytes", "", ""},
      {"{type: string, format: binary}", {"formatBinary"}, {}, "bytes", "", "formatBinary"},
  };
  for (const Case& c : cases) {
    features->supported = c.supported;
    features->enabled = c.enabled;
    // One features object serves all rows, so a feature recorded by an earlier row would otherwise
    // make the empty check below fail.
    features->used.clear();
    ast::FieldDef* f = MustConvert(Inline(c.schema));
    // The checks below dereference both pointers, so a failed conversion has to end the test here.
    ASSERT_TRUE(f && f->Type) << c.schema;
    EXPECT_EQ(f->Type->Type.str(), c.type) << c.schema;
    EXPECT_EQ(f->Type->Format, c.format) << c.schema;
    EXPECT_EQ(f->Name, c.type) << c.schema << ": the data type names an unnamed scalar's field";
    // Rows without a recorded feature demand an entirely empty set, so a feature recorded by
    // mistake fails the test as well.
    if (*c.recorded) EXPECT_TRUE(features->used.contains(c.recorded)) << c.schema;
    else EXPECT_TRUE(features->used.empty()) << c.schema;
    ASSERT_TRUE(f->Type->Extensions) << c.schema << ": a type always leaves with extensions";
    // All has to be engaged even though these schemas carry no extensions; handleTypeExtensions
    // puts an empty set there when nothing was parsed.
    EXPECT_TRUE(f->Type->Extensions->All.has_value());
  }
}

// A binary string becomes a stream when three things agree: the direction, depth 1, and support
// for that direction's feature. The rows break one condition at a time, such as a response with
// only uploadStreams supported, and each of these falls back to bytes.
TEST_F(ScalarsTest, BinaryBodies) {
  struct Case {
    bool request;
    std::int64_t depth;
    std::set<std::string, std::less<>> supported;
    const char* type;
    // Expected Output flag of the type, which is set for the response stream and for none of the
    // other rows.
    bool output;
  };
  const std::vector<Case> cases = {
      {true, 1, {"uploadStreams"}, "request-stream", false},
      {true, 1, {}, "bytes", false},
      {true, 2, {"uploadStreams"}, "bytes", false},
      {false, 1, {"downloadStreams"}, "response-stream", true},
      {false, 1, {"uploadStreams"}, "bytes", false},
      {false, 2, {"downloadStreams"}, "bytes", false},
  };
  for (const Case& c : cases) {
    features->supported = c.supported;
    Params p = ComponentParams(Inline("{type: string, format: binary}"));
    p.IsRequest = c.request;
    p.Depth = c.depth;
    auto f = converter->HandleSchema(ctx, p);
    ASSERT_TRUE(f.has_value()) << f.error().Message();
    EXPECT_EQ((*f)->Type->Type.str(), c.type) << c.request << " depth " << c.depth;
    EXPECT_EQ((*f)->Type->Output, c.output);
  }
}

// Covers three failures: binary data in a form body, a JSON media type on something that is no
// longer a string, and an extension value that can't be read. The first two must yield a
// ValidationError with a position; the third is checked by its message prefix alone.
TEST_F(ScalarsTest, StringFailures) {
  Params form = ComponentParams(Inline("{type: string, format: binary}"));
  // The serialization method is what makes this fail; the same schema converts to bytes or a
  // stream in BinaryBodies.
  form.SerializationMethod = "form";
  auto binary = converter->HandleSchema(ctx, form);
  ASSERT_FALSE(binary.has_value());
  const errors::ValidationError* v = Finding(binary.error());
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Message, "binary data not supported in application/x-www-form-urlencoded data without encoding");
  EXPECT_EQ(v->Severity, "error");
  EXPECT_EQ(v->GetLineNumber(), 1);

  // Written in block style so that each key has its own line: type on 1, format on 2,
  // contentMediaType on 3. The date format turns the type into date, which then clashes with the
  // media type's demand for a string.
  auto json = Convert(Inline("type: string\nformat: date\ncontentMediaType: application/json\n"));
  ASSERT_FALSE(json.has_value());
  v = Finding(json.error());
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Message, "contentMediaType application/json requires string type, got date");
  EXPECT_EQ(v->GetLineNumber(), 3) << "the finding points at the contentMediaType key";

  // The extension holds a mapping here. Its error surfaces through handleTypeExtensions, which
  // adds the prefix checked below.
  auto bad = Convert(Inline("{type: string, x-vantorel-entity: {a: 1}}"));
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().Message().starts_with("error handling type extensions: ")) << bad.error().Message();
}

TEST_F(ScalarsTest, JSONContentStrings) {
  // The same schema is converted twice with only the supported features changed in between, so the
  // difference in ContentMediaType can come from nothing else.
  auto* schema = Inline("{type: string, contentMediaType: application/json}");
  EXPECT_EQ(MustConvert(schema)->Type->ContentMediaType, "");
  features->supported = {"contentMediaTypeApplicationJSON"};
  EXPECT_EQ(MustConvert(schema)->Type->ContentMediaType, "application/json");
  EXPECT_TRUE(features->used.contains("contentMediaTypeApplicationJSON"));
}

// Limits are copied onto the type as numbers, so maximum: 9 must compare equal to 9.0.
TEST_F(ScalarsTest, Validations) {
  ast::TypeDef* n = MustConvert(Inline("{type: number, minimum: 1.5, maximum: 9}"))->Type;
  EXPECT_EQ(n->Validations->Minimum, 1.5);
  EXPECT_EQ(n->Validations->Maximum, 9.0);
  ast::TypeDef* s = MustConvert(Inline("{type: string, minLength: 1, maxLength: 4, pattern: '^a+$'}"))->Type;
  EXPECT_EQ(s->Validations->MinLength, 1);
  EXPECT_EQ(s->Validations->MaxLength, 4);
  EXPECT_EQ(s->Validations->Pattern, "^a+$");
  // A missing pattern stays unset instead of becoming an empty string, while Validations itself
  // can still be read through.
  EXPECT_FALSE(MustConvert(Inline("{type: string}"))->Type->Validations->Pattern.has_value());
}

// RE2 has no lookahead, so '^(?=a)a$' is a pattern it can't compile, while '^a+$' is plain enough
// for it. The first is converted for both targets, to show that the complaint depends on the
// target and not on the pattern alone.
TEST_F(ScalarsTest, PatternsOnTheGoBasedTarget) {
  const char* lookahead = "{type: string, pattern: '^(?=a)a$'}";
  EXPECT_EQ(MustConvert(Inline(lookahead))->Type->Validations->Pattern, "^(?=a)a$");
  EXPECT_TRUE(Warnings().empty()) << "other targets take the pattern as it is";

  // Loading again replaces the target, which is what brings the pattern check into play.
  Load(Document("    Unused: {type: string}\n"), "terraform");
  ast::FieldDef* f = MustConvert(Inline(lookahead));
  EXPECT_EQ(f->Type->Validations->Pattern, "^(?=a)a$") << "the pattern is kept after the warning";
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_NE(Warnings()[0].find("pattern must be valid RE2 engine expression for Go-based targets"), std::string::npos)
      << Warnings()[0];
  // Warnings accumulate over conversions, so a count that stays at 1 shows that the valid pattern
  // added none.
  MustConvert(Inline("{type: string, pattern: '^a+$'}"));
  EXPECT_EQ(Warnings().size(), 1u);
}

// The mode survives when the schema is used in a request, holds base64 content (by format: byte or
// contentEncoding: base64) and asks for "file". The last three rows each break one of these
// conditions; the mode is then dropped and the conversion still succeeds.
TEST_F(ScalarsTest, Base64InputMode) {
  struct Case {
    const char* schema;
    bool request;
    const char* mode;
  };
  const std::vector<Case> cases = {
      {"{type: string, format: byte, x-vantorel-base64-input-mode: file}", true, "file"},
      {"{type: string, contentEncoding: base64, x-vantorel-base64-input-mode: file}", true, "file"},
      {"{type: string, format: byte, x-vantorel-base64-input-mode: file}", false, ""},
      {"{type: string, x-vantorel-base64-input-mode: file}", true, ""},
      {"{type: string, format: byte, x-vantorel-base64-input-mode: stream}", true, ""},
  };
  for (const Case& c : cases) {
    Params p = ComponentParams(Inline(c.schema));
    p.IsRequest = c.request;
    auto f = converter->HandleSchema(ctx, p);
    ASSERT_TRUE(f.has_value()) << c.schema << ": " << f.error().Message();
    EXPECT_EQ((*f)->Type->Extensions->Base64InputMode, c.mode) << c.schema;
  }
}

// A primitive type takes its field's name unless that name is just the data type. An untitled
// string has a field called "string", so the type's Name stays empty; with the title Code, both
// are called Code.
TEST_F(ScalarsTest, PrimitiveNames) {
  EXPECT_EQ(MustConvert(Inline("{type: string, title: Code}"))->Type->Name, "Code");
  EXPECT_EQ(MustConvert(Inline("{type: string}"))->Type->Name, "");
  EXPECT_EQ(MustConvert(Inline("{type: boolean, title: Flag}"))->Type->Name, "Flag");
  EXPECT_EQ(MustConvert(Inline("{type: boolean}"))->Type->Type.str(), "boolean");

  Load(Document("    Unused: {type: string}\n"), "typescript",
       {{"respectTitlesForPrimitiveUnionMembers", support::reflect::AnyValue(false)}});
  ast::FieldDef* flag = MustConvert(Inline("{type: boolean, title: Flag}"));
  EXPECT_EQ(flag->Type->Name, "") << "titles of primitives switched off";
  EXPECT_EQ(flag->Name, "Flag") << "the field keeps the title";
  EXPECT_EQ(MustConvert(Inline("{type: string, title: Code}"))->Type->Name, "");

  // The text "false" is not a boolean, so respectTitlesForPrimitiveUnionMembers falls back to true
  // and the title is used again.
  Load(Document("    Unused: {type: string}\n"), "typescript",
       {{"respectTitlesForPrimitiveUnionMembers", support::reflect::AnyValue(std::string("false"))}});
  EXPECT_EQ(MustConvert(Inline("{type: boolean, title: Flag}"))->Type->Name, "Flag")
      << "only the boolean false switches titles off";
}

TEST_F(ScalarsTest, DefaultsAndNullability) {
  ast::FieldDef* plain = MustConvert(Inline("{type: string, default: abc}"));
  EXPECT_FALSE(plain->Default) << "defaults need constsAndDefaults";
  EXPECT_FALSE(plain->Optional);

  features->supported = {"constsAndDefaults"};
  // Here the default alone makes the field optional: the schema admits no null, and Nullable stays
  // false.
  ast::FieldDef* withDefault = MustConvert(Inline("{type: string, default: abc, const: abc}"));
  ASSERT_TRUE(withDefault->Default);
  EXPECT_EQ(*withDefault->Default->Value.As<std::string>(), "abc");
  ASSERT_TRUE(withDefault->Const);
  EXPECT_TRUE(withDefault->Optional);
  EXPECT_FALSE(withDefault->Nullable);

  // The quotes matter: a bare null in YAML is the null value, whereas the type list needs the
  // string "null".
  ast::FieldDef* nullable = MustConvert(Inline("{type: [string, 'null']}"));
  EXPECT_EQ(nullable->Type->Type.str(), "string");
  EXPECT_TRUE(nullable->Nullable);
  EXPECT_TRUE(nullable->Optional);
  EXPECT_TRUE(features->used.contains("nullables"));
  // The nullable keyword must lead to the same result as a type list containing "null".
  EXPECT_TRUE(MustConvert(Inline("{type: integer, nullable: true}"))->Nullable);
}

// When both keywords are present, example wins and the list is ignored instead of being appended:
// one, two and three give a single entry, "one".
TEST_F(ScalarsTest, ExamplesPreferTheSingleExample) {
  ast::TypeDef* both = MustConvert(Inline("{type: string, example: one, examples: [two, three]}"))->Type;
  ASSERT_TRUE(both->Examples);
  ASSERT_EQ(both->Examples->size(), 1u);
  EXPECT_EQ((*both->Examples)[0]->Value->Value, "one");
  ast::TypeDef* list = MustConvert(Inline("{type: integer, examples: [1, 2]}"))->Type;
  ASSERT_TRUE(list->Examples);
  EXPECT_EQ(list->Examples->size(), 2u);
  // Without examples the pointer stays null; there is no empty list to look at.
  EXPECT_FALSE(MustConvert(Inline("{type: integer}"))->Type->Examples);
}

// Loop and Bounded have themselves as items, so converting either one meets its own reference
// again. Word carries a title and is a string, which lets the naming tests tell a name taken from
// the class from one taken from the data type.
struct ArraysTest : ConverterTest {
  void SetUp() override {
    Load(Document(R"(    Tags: {type: array, items: {type: string}}
    Loop: {type: array, items: {$ref: '#/components/schemas/Loop'}}
    Word: {type: string, title: Word}
    Words: {type: array, items: {$ref: '#/components/schemas/Word'}}
    Bounded:
      type: array
      minItems: 1
      items: {$ref: '#/components/schemas/Bounded'}
)"));
  }
};

TEST_F(ArraysTest, NamesAndItems) {
  ast::FieldDef* strings = MustConvert(Inline("{type: array, items: {type: string}}"));
  EXPECT_EQ(strings->Name, "strings") << "an unnamed array is named after its items, in the plural";
  ASSERT_TRUE(strings->Type->ItemType);
  EXPECT_EQ(strings->Type->Type.str(), "array");
  EXPECT_EQ(strings->Type->ItemType->Type.str(), "string");
  EXPECT_FALSE(strings->Type->ContainsNull);
  EXPECT_FALSE(strings->Optional);

  ast::FieldDef* tags = MustConvert(Ref("Tags"));
  EXPECT_EQ(tags->Name, "Tags");
  EXPECT_EQ(tags->Type->ItemType->Name, "Tags") << "an inline item is named after its array component";

  // An array without items gets an item of type any. Its name is not put in the plural, and the
  // item doesn't count as nullable although any could hold null.
  ast::FieldDef* any = MustConvert(Inline("{type: array}"));
  EXPECT_EQ(any->Name, "any");
  ASSERT_TRUE(any->Type->ItemType);
  EXPECT_EQ(any->Type->ItemType->Type.str(), "any");
  EXPECT_FALSE(any->Type->ContainsNull);

  // Null among the items is noted on the array as ContainsNull, and the name still comes from the
  // remaining type, integer.
  ast::FieldDef* nullableItems = MustConvert(Inline("{type: array, items: {type: [integer, 'null']}}"));
  EXPECT_TRUE(nullableItems->Type->ContainsNull);
  EXPECT_EQ(nullableItems->Name, "integers");
}

TEST_F(ArraysTest, ClassNamesForArrayFields) {
  EXPECT_EQ(MustConvert(Inline("{type: array, items: {$ref: '#/components/schemas/Word'}}"))->Name, "strings");
  // Changes the loaded configuration between two conversions of the same schema. Word is a string,
  // so the name moves from "strings" to "Words"; an inline string has no class name and keeps
  // "strings".
  container.Config->Generation.UseClassNamesForArrayFields = true;
  EXPECT_EQ(MustConvert(Inline("{type: array, items: {$ref: '#/components/schemas/Word'}}"))->Name, "Words");
  EXPECT_EQ(MustConvert(Inline("{type: array, items: {type: string}}"))->Name, "strings");
}

TEST_F(ArraysTest, SetsAndValidations) {
  const char* schema = "{type: array, format: set, minItems: 1, maxItems: 3, uniqueItems: true, items: {type: string}}";
  ast::TypeDef* array = MustConvert(Inline(schema))->Type;
  EXPECT_EQ(array->Type.str(), "array");
  EXPECT_EQ(array->Validations->MinItems, 1);
  EXPECT_EQ(array->Validations->MaxItems, 3);
  EXPECT_EQ(array->Validations->UniqueItems, true);
  // Until this feature is supported, format: set has no effect and the type remains an array, with
  // its validations intact.
  features->supported = {"sets"};
  EXPECT_EQ(MustConvert(Inline(schema))->Type->Type.str(), "set");
  EXPECT_TRUE(features->used.contains("sets"));
}

TEST_F(ArraysTest, NullableArraysKeepTheirItemsAsWritten) {
  Params p = ComponentParams(Inline("{type: array, items: {type: string}}"));
  // handleSchema folds this flag into the array's own nullability and clears it before going on,
  // so it never reaches the items.
  p.Nullable = true;
  auto f = converter->HandleSchema(ctx, p);
  ASSERT_TRUE(f.has_value());
  EXPECT_TRUE((*f)->Nullable);
  EXPECT_TRUE((*f)->Optional);
  EXPECT_FALSE((*f)->Type->ContainsNull) << "the caller's request applies to the array only";
}

TEST_F(ArraysTest, PropertyFramesNameItemsInTheSingular) {
  Params p = ComponentParams(Inline("{type: array, items: {type: string}}"));
  ast::Append(*p.ContextStack, ast::contexttypes::Property, "pets");
  auto f = converter->HandleSchema(ctx, p);
  ASSERT_TRUE(f.has_value());
  // HandleSchema works on a copy of p, but the copy points to the same stack, so the singular
  // written into the "pets" frame is visible here.
  ASSERT_TRUE(p.ContextStack->back().IdentifierForNaming);
  EXPECT_EQ(*p.ContextStack->back().IdentifierForNaming, "pet");
}

// A repeated reference is accepted only if an object lies on the way. An array of itself has none,
// so both components fail, with and without minItems. The path lists the component twice, once for
// the first visit and once for the return to it.
TEST_F(ArraysTest, ArraysOfThemselves) {
  auto loop = Convert(Ref("Loop"));
  ASSERT_FALSE(loop.has_value());
  const errors::ValidationError* v = Finding(loop.error());
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Message, "circular reference");
  EXPECT_EQ(v->Cause.Message(), " -> #/components/schemas/Loop -> #/components/schemas/Loop");
  EXPECT_EQ(v->Severity, "error");

  auto bounded = Convert(Ref("Bounded"));
  ASSERT_FALSE(bounded.has_value());
  EXPECT_EQ(Finding(bounded.error())->Message, "circular reference");
}

// A default on an array needs defaultArrays in addition to constsAndDefaults. Without it the
// default is dropped and the conversion goes on without an error.
TEST_F(ArraysTest, DefaultsOnlyWithDefaultArrays) {
  features->supported = {"constsAndDefaults"};
  const char* schema = "{type: array, items: {type: string}, default: [a]}";
  EXPECT_FALSE(MustConvert(Inline(schema))->Default);
  features->supported = {"constsAndDefaults", "defaultArrays"};
  ast::FieldDef* f = MustConvert(Inline(schema));
  ASSERT_TRUE(f->Default);
  EXPECT_TRUE(f->Optional);
}

}  // namespace
}  // namespace generator::schemas
