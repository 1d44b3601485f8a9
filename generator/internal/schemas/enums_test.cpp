/*
 * Checks how enum values are shared out among union members, how defaults of the wrong kind are
 * converted, and what whole enum schemas become once converted. The first three tests are tables
 * that call free functions directly, without a document. The rest load one YAML document through
 * the fixture, convert its components by name, and inspect the resulting field, the collected
 * warnings and the record of used features. Conversion can rewrite the loaded schema, and warnings
 * and used features build up within a test. So the order of conversions matters, and a test
 * reloads before it changes features or settings.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/schemas/enums_internal.h"
#include "generator/internal/schemas/convert_internal.h"
#include "generator/internal/schemas/convert_test_util.h"
#include "generator/internal/schemas/schemas.h"
#include "support/yaml/yaml.h"

namespace generator::schemas {
namespace {

namespace rf = support::reflect;
namespace oas3 = ::openapi::jsonschema::oas3;

// Parses a YAML list such as "[1, 2]" and returns its elements. The parsed document node wraps the
// list, so Content[0] is the list itself and its Content holds the items; "[]" gives an empty
// vector. The text must be valid YAML with a list at the top.
std::vector<support::yaml::NodePtr> Nodes(const char* flowList) {
  auto doc = support::yaml::Parse(flowList);
  EXPECT_TRUE(doc.has_value());
  return (*doc)->Content[0]->Content;
}

// Calls distributeEnumsToSubtype once per member of a union and checks how many of the values that
// member receives.
TEST(DistributeEnumsTest, ByMemberType) {
  struct Case {
    const char* values;
    std::string member;
    std::vector<std::string> types;
    std::size_t received;
  };
  // Beside string and integer, the list moves as a whole. [1, 2] goes to the integer member and
  // leaves the string member 0, while in [a, 1] the single text sends both values to string and
  // none to integer. Signs still count as integers, but 9223372036854775808 is one past the
  // largest signed 64-bit value and so counts as text. With string and boolean there is no integer
  // member to split off, and both members receive the full list.
  const std::vector<Case> cases = {
      {"[1, 2]", "integer", {"string", "integer"}, 2},
      {"[1, 2]", "string", {"string", "integer"}, 0},
      {"[-3, +4]", "integer", {"integer", "string"}, 2},
      {"[a, 1]", "string", {"string", "integer"}, 2},
      {"[a, 1]", "integer", {"string", "integer"}, 0},
      {"[1.5]", "string", {"string", "integer"}, 1},
      {"['']", "string", {"string", "integer"}, 1},  // an empty text is no integer
      {"[9223372036854775808]", "string", {"string", "integer"}, 1},  // beyond 64 bits
      {"[a, b]", "string", {"string", "boolean"}, 2},
      {"[a, b]", "boolean", {"string", "boolean"}, 2},
      {"[a]", "number", {"string", "integer"}, 0},
      {"[]", "string", {"string"}, 0},
  };
  for (const Case& c : cases) {
    const auto values = Nodes(c.values);
    const auto got = distributeEnumsToSubtype(values, c.member, c.types);
    EXPECT_EQ(got.size(), c.received) << c.values << " -> " << c.member;
    // front() needs a non-empty list, and the first elements only correspond when nothing was held
    // back. Comparing the node pointers shows that the values are passed on, not rebuilt.
    if (got.size() == values.size() && !got.empty()) {
      EXPECT_EQ(got.front(), values.front()) << "the same nodes";
    }
  }
  // Absent nodes are skipped by the integer test.
  std::vector<support::yaml::NodePtr> withAbsent = Nodes("[1]");
  withAbsent.push_back(nullptr);
  // The null entry does not stop the list from counting as integers, and it is not filtered out
  // either: the 1 and the null make 2.
  EXPECT_EQ(distributeEnumsToSubtype(withAbsent, "integer", {"string", "integer"}).size(), 2u);
}

// Covers coerceDefaultValue alone; whether a value needs converting at all is decided elsewhere,
// in checkDefaultConformsToType.
TEST(CoerceDefaultTest, Table) {
  struct Case {
    rf::AnyValue value;
    std::string type;
    // No value means that the conversion must be refused.
    std::optional<rf::AnyValue> want;
  };
  // Integer results are expected as int64 even for "int32" and "bigint". "4.0" and "1e3" pass
  // because the number they spell is whole, giving 4 and 1000; "4.5" has a fraction and 1e300 does
  // not fit. For number types, "0x1p-2" is 1 times 2 to the power -2, or 0.25. A spelled-out
  // "-Inf" is accepted, whereas "1e999" is refused, so overflow never turns into infinity.
  const std::vector<Case> cases = {
      {rf::AnyValue("42"), "integer", rf::AnyValue(std::int64_t{42})},
      {rf::AnyValue("-7"), "int32", rf::AnyValue(std::int64_t{-7})},
      {rf::AnyValue("+7"), "bigint", rf::AnyValue(std::int64_t{7})},
      {rf::AnyValue("4.0"), "integer", rf::AnyValue(std::int64_t{4})},
      {rf::AnyValue("1e3"), "integer", rf::AnyValue(std::int64_t{1000})},
      {rf::AnyValue("4.5"), "integer", std::nullopt},
      {rf::AnyValue("inf"), "integer", std::nullopt},  // not a whole number within range
      {rf::AnyValue("1e300"), "integer", std::nullopt},
      {rf::AnyValue("+-1"), "integer", std::nullopt},
      {rf::AnyValue(" 1"), "integer", std::nullopt},
      {rf::AnyValue("x"), "integer", std::nullopt},
      {rf::AnyValue("2.5"), "number", rf::AnyValue(2.5)},
      {rf::AnyValue("-Inf"), "float32", rf::AnyValue(-std::numeric_limits<double>::infinity())},
      {rf::AnyValue("0x1p-2"), "decimal", rf::AnyValue(0.25)},
      {rf::AnyValue("1e999"), "number", std::nullopt},
      {rf::AnyValue("abc"), "number", std::nullopt},
      {rf::AnyValue("TRUE"), "boolean", rf::AnyValue(true)},
      {rf::AnyValue("False"), "boolean", rf::AnyValue(false)},
      {rf::AnyValue("yes"), "boolean", std::nullopt},
      {rf::AnyValue("1"), "string", std::nullopt},
      {rf::AnyValue("1"), "date", std::nullopt},
      {rf::AnyValue(3.0), "integer", rf::AnyValue(std::int64_t{3})},
      {rf::AnyValue(3.5), "integer", std::nullopt},
      {rf::AnyValue(3.0f), "int32", rf::AnyValue(std::int64_t{3})},
      {rf::AnyValue(3.0), "number", std::nullopt},  // only texts become numbers
      {rf::AnyValue(true), "integer", std::nullopt},
      {rf::AnyValue(true), "number", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = coerceDefaultValue(c.value, c.type);
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.value.String() << " as " << c.type;
    // Values are compared only when both exist; a mismatch in presence was already reported by the
    // check above.
    if (got && c.want) {
      EXPECT_EQ(*got, *c.want) << c.value.String() << " as " << c.type << ": " << got->String();
    }
  }
}

TEST(FormatEnumValuesTest, Table) {
  EXPECT_EQ(formatEnumValuesForLogging({}), "");
  EXPECT_EQ(formatEnumValuesForLogging({"a"}), "a");
  EXPECT_EQ(formatEnumValuesForLogging({"a", "b", "c"}), "a, b, c");
  // Three values are the longest list shown in full. Here five values show the first three and
  // count the other 5 - 3 = 2.
  EXPECT_EQ(formatEnumValuesForLogging({"a", "b", "d", "e", "f"}), "a, b, d... 2 more");
}

// Each component isolates one rule, and the tests look it up by its name. Quoting matters:
// default: "42" on an integer is a text that has to be converted, while the unquoted default: 1 on
// a string enum arrives as an integer. WrongDefault has five values so that its warning shows the
// shortened list.
constexpr const char* kEnums = R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths: {}
components:
  schemas:
    Repeated: {type: string, enum: [a, b, a, null]}
    OnlyNull: {type: string, enum: [null]}
    Int32: {type: integer, format: int32, enum: [1, 2]}
    Int64: {type: integer, format: int64, enum: [1, 2]}
    Numbers: {type: number, enum: [1.5, 2.5]}
    OneTrue: {type: boolean, enum: [true]}
    TrueFalse: {type: boolean, enum: [true, false]}
    MapNames: {type: integer, enum: [1, 2], x-vantorel-enums: {1: One}}
    ListNames: {type: string, enum: [a, b], x-vantorel-enums: [A, B, C]}
    BadNames: {type: string, enum: [a], x-vantorel-enums: 5}
    Described: {type: string, enum: [a, b, c], x-vantorel-enum-descriptions: [first, second]}
    MapDescribed: {type: string, enum: [a, b], x-vantorel-enum-descriptions: {b: bee}}
    Open: {type: string, enum: [a, b], x-vantorel-unknown-values: allow}
    BadOpen: {type: string, enum: [a, b], x-vantorel-unknown-values: maybe}
    Single: {type: string, enum: [only_one]}
    OwnFormat: {type: string, enum: [a], x-vantorel-enum-format: union}
    Untyped: {enum: [x, y], description: Untyped values}
    WrongDefault: {type: string, enum: [a, b, d, e, f], default: c}
    NumberDefault: {type: string, enum: [a, b], default: 1}
    GoodDefault: {type: string, enum: [a, b], default: b}
    NullDefault: {type: string, nullable: true, enum: [a, b], default: null}
    IntegerDefault: {type: integer, default: "42"}
    WholeDefault: {type: integer, default: "4.0"}
    FractionDefault: {type: integer, default: "4.5"}
    BooleanDefault: {type: boolean, default: "TRUE"}
    NumberFromBool: {type: number, default: true}
    ConstText: {type: integer, const: "7"}
)";

struct EnumTest : convert_testing::ConverterTest {
  void SetUp() override { Reload(); }
  // Loads the document afresh, with optional configuration settings on top. The supported features
  // are assigned after the load and replace the whole set, so a test that switches one off must
  // erase it after calling this.
  void Reload(const configuration::Section& overlay = {}) {
    Load(kEnums, "typescript", overlay);
    features->supported = {"constsAndDefaults", "nullables", "openEnums", "enums", "enumUnions", "stringNumberFormats"};
  }
  // Keeps the error for tests that expect a failure. The call names the base class because the
  // Convert declared below hides the inherited one.
  support::Result<ast::FieldDef*> TryConvert(const std::string& name) { return convert_testing::ConverterTest::Convert(Ref(name)); }
  ast::FieldDef* Convert(const std::string& name) { return MustConvert(Ref(name)); }
  // Gives null when the conversion gave no field.
  ast::TypeDef* Type(const std::string& name) {
    ast::FieldDef* f = Convert(name);
    return f ? f->Type : nullptr;
  }
  // Searches all warnings collected so far for a fragment, whichever component caused them.
  bool Warned(std::string_view part) const {
    for (const std::string& w : Warnings())
      if (w.find(part) != std::string::npos) return true;
    return false;
  }
};

// From [a, b, a, null] the second a and the null drop out, and the others keep their order.
TEST_F(EnumTest, ValuesAsWrittenWithoutNullsOrRepeats) {
  ast::FieldDef* f = Convert("Repeated");
  ASSERT_TRUE(f && f->Type && f->Type->Enum);
  EXPECT_EQ(f->Type->Type, ast::datatypes::EnumT);
  EXPECT_EQ(f->Type->Enum->Values, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(f->Nullable) << "a null value alone does not make the field nullable";
  EXPECT_EQ(f->Type->Name, "Repeated");
  EXPECT_TRUE(f->Type->IsComponent);
  EXPECT_TRUE(container.Register->IsTypeRegistered(f->Type));
  ASSERT_TRUE(f->Type->Enum->Type);
  EXPECT_EQ(f->Type->Enum->Type->Type, ast::datatypes::String);
  EXPECT_TRUE(f->Type->Enum->Type->Extensions && f->Type->Enum->Type->Extensions->All);
  EXPECT_TRUE(f->Type->Extensions) << "an enum never leaves without extensions";
  EXPECT_TRUE(f->Type->Enum->Names.empty());
  EXPECT_TRUE(f->Type->Enum->Descriptions.empty());
  EXPECT_FALSE(f->Type->Enum->Open);
}

// Once the null is removed no value is left, so the result is a plain string type instead of an
// enum with no values.
TEST_F(EnumTest, LoneNullIsANullableConstant) {
  ast::FieldDef* f = Convert("OnlyNull");
  ASSERT_TRUE(f && f->Type);
  EXPECT_EQ(f->Type->Type, ast::datatypes::String);
  EXPECT_FALSE(f->Type->Enum);
  EXPECT_TRUE(f->Nullable);
  // Const being set and holding nil means "the constant null"; an unset Const would mean that
  // there is no constant.
  ASSERT_TRUE(f->Const);
  EXPECT_TRUE(f->Const->Value.IsNil()) << f->Const->Value.String();
  EXPECT_TRUE(oas3::GetEnum(openapi::testutil::Component(info, "OnlyNull")->GetSchema().get()).empty())
      << "the document's schema loses its enum";
}

TEST_F(EnumTest, BaseTypes) {
  struct Case {
    std::string component, base;
  };
  // Only the int32 format shows up in the base type; int64 becomes plain "integer". A schema
  // without a type, whose values are texts, gets string.
  for (const Case& c : std::vector<Case>{{"Int32", "int32"}, {"Int64", "integer"}, {"Repeated", "string"},
                                         {"Untyped", "string"}}) {
    ast::TypeDef* t = Type(c.component);
    ASSERT_TRUE(t && t->Enum && t->Enum->Type) << c.component;
    EXPECT_EQ(t->Enum->Type->Type.str(), c.base) << c.component;
  }
  ASSERT_TRUE(Type("Untyped")->Comments);
  EXPECT_EQ(Type("Untyped")->Comments->Description, "Untyped values");
}

TEST_F(EnumTest, UnsupportedKindsBecomeTheirBaseKindOnce) {
  ast::FieldDef* f = Convert("Numbers");
  ASSERT_TRUE(f && f->Type);
  EXPECT_EQ(f->Type->Type, ast::datatypes::Number);
  EXPECT_TRUE(Warned("currently only string/integer enums supported, treating as base type"));
  // Taken between the two conversions: the first one has warned and removed the enum, so the
  // second sees an ordinary number schema and must add nothing.
  const std::size_t before = Warnings().size();
  ast::FieldDef* again = Convert("Numbers");
  ASSERT_TRUE(again && again->Type);
  EXPECT_EQ(again->Type->Type, ast::datatypes::Number);
  EXPECT_EQ(Warnings().size(), before) << "the enum is gone from the document";
}

// A single allowed value becomes a constant on a boolean field. [true, false] restricts nothing,
// so it is a plain boolean without a constant. Neither case warns, unlike number enums.
TEST_F(EnumTest, BooleanEnums) {
  ast::FieldDef* one = Convert("OneTrue");
  ASSERT_TRUE(one && one->Type);
  EXPECT_EQ(one->Type->Type, ast::datatypes::Boolean);
  ASSERT_TRUE(one->Const);
  ASSERT_TRUE(one->Const->Value.As<bool>());
  EXPECT_TRUE(*one->Const->Value.As<bool>());
  ast::FieldDef* both = Convert("TrueFalse");
  ASSERT_TRUE(both && both->Type);
  EXPECT_EQ(both->Type->Type, ast::datatypes::Boolean);
  EXPECT_FALSE(both->Const);
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(EnumTest, NamesAndDescriptions) {
  ast::TypeDef* byMap = Type("MapNames");
  ASSERT_TRUE(byMap && byMap->Enum);
  // The map names only 1, so the value 2 falls back to its own text.
  EXPECT_EQ(byMap->Enum->Names, (std::vector<std::string>{"One", "2"}));
  // Must run before ListNames is converted, because only the list form marks the feature as used
  // and the record is shared by the whole test.
  EXPECT_FALSE(features->used.contains("enums"));
  ast::TypeDef* byList = Type("ListNames");
  ASSERT_TRUE(byList && byList->Enum);
  EXPECT_EQ(byList->Enum->Names, (std::vector<std::string>{"A", "B", "C"})) << "a list is taken unchanged";
  EXPECT_TRUE(features->used.contains("enums"));

  // The extension holds 5, which is neither a list nor a map, and this fails the conversion
  // instead of being ignored.
  auto bad = TryConvert("BadNames");
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error().Message().find("failed to unmarshal"), std::string::npos) << bad.error().Message();

  ast::TypeDef* described = Type("Described");
  ASSERT_TRUE(described && described->Enum);
  // A list of descriptions is matched by position, so the third value, c, has none. In the map
  // form, values without an entry are likewise left out.
  EXPECT_EQ(described->Enum->Descriptions, (std::map<std::string, std::string>{{"a", "first"}, {"b", "second"}}));
  EXPECT_EQ(Type("MapDescribed")->Enum->Descriptions, (std::map<std::string, std::string>{{"b", "bee"}}));
}

TEST_F(EnumTest, OpenEnums) {
  EXPECT_TRUE(Type("Open")->Enum->Open);
  EXPECT_TRUE(features->used.contains("openEnums"));
  EXPECT_FALSE(TryConvert("BadOpen").has_value());

  Reload();
  features->supported.erase("openEnums");
  // Removes the openEnums entry left by the first half, so that the last check proves that nothing
  // adds it again.
  features->used.clear();
  EXPECT_FALSE(Type("Open")->Enum->Open) << "not asked when the target has no open enums";
  // The invalid setting "maybe" is not even read now, so the schema that failed above converts.
  EXPECT_TRUE(TryConvert("BadOpen").has_value());
  EXPECT_FALSE(features->used.contains("openEnums"));
}

TEST_F(EnumTest, SingleValueNamingFrame) {
  // Renders each frame of the type's context stack as "type:identifier", so that one text
  // comparison covers both.
  auto frames = [&](const std::string& name) {
    std::vector<std::string> out;
    for (const ast::ContextFrame& f : *Type(name)->ContextStack) out.push_back(f.Type.str() + ":" + f.Identifier);
    return out;
  };
  EXPECT_EQ(frames("Single").back(), "component:true");
  Reload();
  // Set after the reload and before the conversion that reads it. With it on, a single-value enum
  // gets an extra last frame that carries the raw value and its form for naming, only_one and
  // OnlyOne.
  Fixes().NameResolutionFeb2025 = true;
  ast::TypeDef* t = Type("Single");
  ASSERT_TRUE(t);
  const ast::ContextFrame& last = t->ContextStack->back();
  EXPECT_EQ(last.Type, ast::contexttypes::ConstProperty);
  EXPECT_EQ(last.Identifier, "only_one");
  EXPECT_EQ(last.IdentifierForNaming, std::optional<std::string>("OnlyOne"));
  EXPECT_NE(frames("Repeated").back(), "constProperty:a") << "two values: no frame";
}

TEST_F(EnumTest, Formats) {
  EXPECT_EQ(Type("Repeated")->Enum->Format, "");
  EXPECT_EQ(Type("OwnFormat")->Enum->Format, "union");
  EXPECT_TRUE(features->used.contains("enumUnions"));

  // Puts an unknown format in the configuration. It fails only the enums that rely on the setting;
  // OwnFormat names its own and still converts.
  Reload({{"enumFormat", rf::AnyValue(std::string("flags"))}});
  auto failed = TryConvert("Repeated");
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().Message().find("unsupported enum format: flags"), std::string::npos)
      << failed.error().Message();
  EXPECT_EQ(Type("OwnFormat")->Enum->Format, "union") << "the schema's own format wins";

  Reload();
  features->supported.erase("enumUnions");
  features->used.clear();
  EXPECT_EQ(Type("Repeated")->Enum->Format, "") << "without enum unions the setting is not read";
  // Without the feature, the schema's own "union" is ignored as well.
  EXPECT_EQ(Type("OwnFormat")->Enum->Format, "");
  EXPECT_FALSE(features->used.contains("enumUnions"));
}

TEST_F(EnumTest, DeduplicatedErrorsCarryTheSchemaHash) {
  EXPECT_EQ(Type("Repeated")->Hash, "");
  Reload();
  container.Config->Generation.DeduplicateErrors = true;
  EXPECT_NE(Type("Int32")->Hash, "");
  // The two schemas differ only in their format, so the hash has to take it into account.
  EXPECT_NE(Type("Int32")->Hash, Type("Int64")->Hash);
}

TEST_F(EnumTest, EnumDefaults) {
  ast::FieldDef* wrong = Convert("WrongDefault");
  ASSERT_TRUE(wrong);
  EXPECT_FALSE(wrong->Default);
  EXPECT_TRUE(Warned("enum value \"c\" is not a valid value, expected one of: a, b, d... 2 more"))
      << ::testing::PrintToString(Warnings());

  // The number 1 is dropped and not turned into the text "1", even though the enum holds strings.
  ast::FieldDef* number = Convert("NumberDefault");
  ASSERT_TRUE(number);
  EXPECT_FALSE(number->Default);
  EXPECT_TRUE(Warned("enum default value must be a string, got int64 for enum a, b")) << ::testing::PrintToString(Warnings());

  ast::FieldDef* good = Convert("GoodDefault");
  ASSERT_TRUE(good && good->Default);
  EXPECT_EQ(*good->Default->Value.As<std::string>(), "b");
  // Having a usable default makes the field optional.
  EXPECT_TRUE(good->Optional);

  ast::FieldDef* nullDefault = Convert("NullDefault");
  ASSERT_TRUE(nullDefault);
  EXPECT_TRUE(nullDefault->Nullable);
  EXPECT_FALSE(Warned("got <nil>")) << "a null default of a nullable enum stays";
}

TEST_F(EnumTest, DefaultsAgainstTheFieldType) {
  struct Case {
    std::string component;
    std::optional<rf::AnyValue> want;
    std::string warning;
  };
  // "42" and "4.0" are stored as the integers 42 and 4, not as the texts in the document. "4.5"
  // spells a number but not a whole one, and true has no number form, so both defaults are dropped
  // with a warning.
  const std::vector<Case> cases = {
      {"IntegerDefault", rf::AnyValue(std::int64_t{42}), ""},
      {"WholeDefault", rf::AnyValue(std::int64_t{4}), ""},
      {"FractionDefault", std::nullopt, "default value 4.5 does not match type \"integer\", omitting invalid default"},
      {"BooleanDefault", rf::AnyValue(true), ""},
      {"NumberFromBool", std::nullopt, "default value true does not match type \"number\", omitting invalid default"},
  };
  for (const Case& c : cases) {
    ast::FieldDef* f = Convert(c.component);
    ASSERT_TRUE(f) << c.component;
    EXPECT_EQ(f->Default != nullptr, c.want.has_value()) << c.component;
    if (f->Default && c.want) {
      EXPECT_EQ(f->Default->Value, *c.want) << c.component << ": " << f->Default->Value.String();
    }
    // An empty text means that warnings are not checked for that case, not that there must be
    // none.
    if (!c.warning.empty()) {
      EXPECT_TRUE(Warned(c.warning)) << c.component << ": " << ::testing::PrintToString(Warnings());
    }
  }
  // A number carried as text keeps a text default, and drops a number.
  ast::TypeDef* text = internal::NewType(*converter);
  // Built by hand and passed straight to the check, without a schema. The type is integer but its
  // format is "string", which reverses the usual outcome: the text "12" fits, and the integer 12
  // does not.
  text->Type = ast::datatypes::Integer;
  text->Format = "string";
  ast::FieldDef* carried = internal::NewField(*converter);
  carried->Type = text;
  carried->Default = std::make_shared<ast::AnyValue>(ast::AnyValue{.Value = rf::AnyValue(std::string("12"))});
  carried->Const = std::make_shared<ast::AnyValue>(ast::AnyValue{.Value = rf::AnyValue(std::int64_t{12})});
  converter->checkDefaultConformsToType(ctx, carried, nullptr);
  ASSERT_TRUE(carried->Default);
  EXPECT_EQ(carried->Default->Value, rf::AnyValue(std::string("12")));
  EXPECT_FALSE(carried->Const);
  // The warning names "string", the form in which the value is carried, and not the declared
  // integer type.
  EXPECT_TRUE(Warned("const value 12 does not match type \"string\", omitting invalid const"));

  ast::FieldDef* constant = Convert("ConstText");
  ASSERT_TRUE(constant && constant->Const);
  EXPECT_EQ(constant->Const->Value, rf::AnyValue(std::int64_t{7})) << "constants follow the same rules";
}

}  // namespace
}  // namespace generator::schemas
