/*
 * Exercises the discriminator search on small hand-built unions, from single steps up to the whole
 * pass. The fixture supplies the types and fields. A test then calls a step directly or runs the
 * pass with a settings map, and reads the result from the union itself, from the returned error or
 * from captured log lines. The search writes its result into the union it is given, so a check
 * that needs an untouched union builds a new one. Error texts, log lines and summaries are
 * compared in full, so a change of wording in the implementation has to be repeated here.
 */
#include "generator/internal/ast_post_processing/infer_discriminators.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast_post_processing/test_fixture.h"
#include "generator/pkg/logging/logging.h"
#include "support/testing/env.h"
#include "support/yaml/node.h"

namespace generator::ast_post_processing {
namespace {

using support::reflect::AnyValue;

struct InferTest : ::testing::Test, testing::Fixture {
  // A field of an enum type with the given values.
  ast::FieldDef* EnumField(std::string name, std::vector<std::string> values, bool optional = false) {
    // The enum type is named E whatever the field is called; the checks that use this helper look
    // at values and property names, not at the enum's name.
    return b.Field(std::move(name), Enum("E", std::move(values)), optional);
  }
  // The const sits on the field while the field's type stays a plain integer, so a candidate built
  // from it ranks as a const but has the primitive type integer.
  ast::FieldDef* IntConst(std::string name, long long v) {
    ast::FieldDef* f = b.Field(std::move(name), Int());
    f->Const = std::make_shared<ast::AnyValue>();
    f->Const->Value = AnyValue(v);
    return f;
  }
  // Flattens the discriminator to pairs of tag value and member name, in mapping order, so one
  // comparison covers content and order. The discriminator is dereferenced unchecked: assert that
  // the search succeeded before calling this.
  std::vector<std::pair<std::string, std::string>> Mapping(const ast::TypeDef* u) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& m : u->Discriminator->Mapping) out.emplace_back(m->Name, m->Type->Name);
    return out;
  }
};

// The tag is the first field of Card but the second of Bank, so members are matched by property
// name and not by position. The field number drops out because Bank lacks it. The mapping follows
// the order of the union's members.
TEST_F(InferTest, FindsTheTaggingProperty) {
  ast::TypeDef* card = b.Class("Card", {ConstField("type", "card"), b.Field("number", Str())});
  ast::TypeDef* bank = b.Class("Bank", {b.Field("iban", Str()), ConstField("type", "bank")});
  ast::TypeDef* u = b.Union("Payment", {card, bank});
  EXPECT_FALSE(findBestDiscriminator(u));
  ASSERT_TRUE(u->Discriminator);
  EXPECT_EQ(u->Discriminator->TypePropertyName, "type");
  EXPECT_TRUE(u->Discriminator->Inferred);
  EXPECT_EQ(Mapping(u), (std::vector<std::pair<std::string, std::string>>{{"card", "Card"}, {"bank", "Bank"}}));
  for (const auto& m : u->Discriminator->Mapping) EXPECT_TRUE(m->DisplayName.empty());
}

// Two kinds of failure are kept apart by their texts. Most cases yield no candidate at all. The
// integer consts 1 and 2 do form a candidate, which is refused afterwards for its type, and a
// string against an integer forms one of rank 4, which is refused for its rank.
TEST_F(InferTest, RejectionsAndTheirErrors) {
  struct Case {
    const char* what;
    std::vector<ast::TypeDef*> members;
    const char* err;
  } cases[] = {
      {"one member", {b.Class("A", {ConstField("type", "a")})}, "union must have at least two members"},
      {"a non-object member",
       {b.Class("A", {ConstField("type", "a")}), b.Type("string", "S")},
       "all union members must be objects (classes or errors)"},
      {"optional in one member",
       {b.Class("A", {ConstField("type", "a")}), b.Class("B", {ConstField("type", "b", true)})},
       "no valid discriminator property found"},
      {"missing in one member",
       {b.Class("A", {ConstField("type", "a")}), b.Class("B", {ConstField("kind", "b")})},
       "no valid discriminator property found"},
      {"equal consts", {b.Class("A", {ConstField("type", "x")}), b.Class("B", {ConstField("type", "x")})},
       "no valid discriminator property found"},
      {"overlapping enums",
       {b.Class("A", {EnumField("type", {"a", "b"})}), b.Class("B", {EnumField("type", {"b", "c"})})},
       "no valid discriminator property found"},
      {"integer consts", {b.Class("A", {IntConst("code", 1)}), b.Class("B", {IntConst("code", 2)})},
       "unsupported type: integer (only string supported)"},
      {"string against integer", {b.Class("A", {ConstField("code", "1")}), b.Class("B", {IntConst("code", 2)})},
       "unsupported specificity: 4"},
      {"a plain string property", {b.Class("A", {b.Field("type", Str())}), b.Class("B", {b.Field("type", Str())})},
       "no valid discriminator property found"},
      {"an object property",
       {b.Class("A", {b.Field("type", b.Class("X"))}), b.Class("B", {b.Field("type", b.Class("Y"))})},
       "no valid discriminator property found"},
  };
  for (auto& c : cases) {
    ast::TypeDef* u = b.Union("U", c.members);
    support::Error err = findBestDiscriminator(u);
    // The message is read only after this assertion, and a case without an error ends the whole
    // test here.
    ASSERT_TRUE(err) << c.what;
    EXPECT_EQ(err.Message(), c.err) << c.what;
    // A failed search must leave the union without a discriminator, even where a candidate had
    // been found and was refused later.
    EXPECT_FALSE(u->Discriminator) << c.what;
  }
}

TEST_F(InferTest, SpecificityRanksCandidates) {
  // The const property wins over an earlier single-value enum property.
  ast::TypeDef* u1 = b.Union("U1", {b.Class("A", {EnumField("kind", {"ka"}), ConstField("type", "a")}),
                                    b.Class("B", {EnumField("kind", {"kb"}), ConstField("type", "b")})});
  // Both properties are valid tags here: kind has rank 2 and type has rank 1. The lower rank wins
  // although kind comes first in both members.
  ASSERT_FALSE(findBestDiscriminator(u1));
  EXPECT_EQ(u1->Discriminator->TypePropertyName, "type");

  // Equal specificity: the first field of the first member wins.
  ast::TypeDef* u2 = b.Union("U2", {b.Class("A", {ConstField("first", "a"), ConstField("second", "a")}),
                                    b.Class("B", {ConstField("second", "b"), ConstField("first", "b")})});
  // Member B lists the same fields in reverse, which shows that the first member's order settles
  // the tie.
  ASSERT_FALSE(findBestDiscriminator(u2));
  EXPECT_EQ(u2->Discriminator->TypePropertyName, "first");

  // An enum of several values maps every value to its member (specificity 3 is accepted).
  ast::TypeDef* xy = b.Class("XY", {EnumField("type", {"x", "y"})});
  ast::TypeDef* z = b.Class("Z", {ConstField("type", "z")});
  ast::TypeDef* u3 = b.Union("U3", {xy, z});
  // Two members give three mapping entries, since x and y both lead to XY.
  ASSERT_FALSE(findBestDiscriminator(u3));
  EXPECT_EQ(Mapping(u3), (std::vector<std::pair<std::string, std::string>>{{"x", "XY"}, {"y", "XY"}, {"z", "Z"}}));

  // The property is matched by its original name.
  ast::FieldDef* renamed = ConstField("type_", "a");
  // The names differ, type_ against type, but the original name makes both fields the same
  // property. The discriminator carries that original name too.
  renamed->OriginalName = "type";
  ast::TypeDef* u4 = b.Union("U4", {b.Class("A", {renamed}), b.Class("B", {ConstField("type", "b")})});
  ASSERT_FALSE(findBestDiscriminator(u4));
  EXPECT_EQ(u4->Discriminator->TypePropertyName, "type");

  auto parsed = parseDiscriminator("type", *u3->AssociatedTypes);
  ASSERT_TRUE(parsed);
  // The weakest member sets the rank of the candidate: XY's enum of two values counts 3 and Z's
  // const counts 1, so the result is 3.
  EXPECT_EQ(parsed->Specificity, 3);
  EXPECT_EQ(parsed->TypeDefType, "string");
}

TEST_F(InferTest, PrimitiveDataTypes) {
  ast::TypeDef* openEnum = Enum("Open", {"a"});
  // Opening the enum takes its primitive type away: the closed enum in the table gives string,
  // this one gives none.
  openEnum->Enum->Open = true;
  ast::TypeDef* complexAny = b.Type("any");
  complexAny->ComplexAny = true;
  struct Case {
    ast::TypeDef* type;
    std::optional<std::string> want;
  } cases[] = {
      {Str(), "string"},          {Int(), "integer"},         {b.Type("boolean"), "boolean"},
      {b.Type("any"), "any"},     {complexAny, std::nullopt}, {Enum("E", {"a"}), "string"},
      {openEnum, std::nullopt},   {b.Class("C"), std::nullopt}, {b.Array(Str()), std::nullopt},
      {b.Type("map"), std::nullopt}, {b.Type("bytes"), std::nullopt}, {b.Type("event-stream"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parsePrimitiveDataType(b.Field("f", c.type)), c.want) << c.type->Type.str();
  // Values are compared by their text form, so the string 1 overlaps the integer 1, and the
  // boolean true overlaps the string true.
  EXPECT_TRUE(hasOverlap({AnyValue(std::string("1"))}, {AnyValue(1LL)}));
  EXPECT_TRUE(hasOverlap({AnyValue(true)}, {AnyValue(std::string("true"))}));
  EXPECT_FALSE(hasOverlap({AnyValue(std::string("a"))}, {AnyValue(std::string("b"))}));
}

TEST_F(InferTest, PassHonoursTheSettingAndKeepsDeclaredDiscriminators) {
  // Builds a new union per call, because the pass writes into the unions it gets and a shared one
  // would carry one run's result into the next.
  auto make = [&] {
    return b.Union("P", {b.Class("A", {ConstField("type", "a")}), b.Class("B", {ConstField("type", "b")})});
  };
  ast::TypeDef* off = make();
  InferUnionDiscriminators(support::Background(), {off}, "doc.yaml", {{"inferUnionDiscriminators", AnyValue(false)}});
  EXPECT_FALSE(off->Discriminator);

  ast::TypeDef* text = make();
  ast::TypeDef* declared = make();
  declared->Discriminator = std::make_shared<ast::Discriminator>();
  declared->Discriminator->TypePropertyName = "declared";
  // The text false is not the boolean false, so the pass still runs. The list also holds a class
  // and a null entry, which the pass has to step over, and a declared discriminator, which it must
  // not replace.
  InferUnionDiscriminators(support::Background(), {text, declared, b.Class("NotAUnion"), nullptr}, "doc.yaml",
                           {{"inferUnionDiscriminators", AnyValue(std::string("false"))}});
  ASSERT_TRUE(text->Discriminator);
  EXPECT_TRUE(text->Discriminator->Inferred);
  EXPECT_EQ(declared->Discriminator->TypePropertyName, "declared");
}

TEST_F(InferTest, DebugLinesOnlyWithTheSwitch) {
  std::vector<std::string> lines;
  // The first callback collects the debug output; the second drops whatever it receives.
  auto logger = logging::NewWriterLogger(
      logging::Level::Debug, [&](std::string_view l) { lines.emplace_back(l); }, [](std::string_view) {});
  support::Context ctx = logging::WithLogger(support::Background(), logger);
  auto make = [&](std::string name) {
    ast::TypeDef* u = b.Union(std::move(name), {b.Class("Card", {ConstField("type", "card"), b.Field("n", Int(), true)}),
                                                b.Class("Bank", {ConstField("type", "bank")})});
    u->Location = std::make_shared<ast::OpenAPILocation>();
    u->Location->Node = std::make_shared<support::yaml::Node>();
    u->Location->Node->Line = 12;
    u->Location->Node->Column = 7;
    return u;
  };
  {
    // The value false counts as off, just as the value 1 below counts as on. The inner block ends
    // this override before the next one is made.
    support::testing::ScopedEnv env("VANTOREL_DEBUG_INFER_DISCRIMINATORS", "false");
    InferUnionDiscriminators(ctx, {make("Quiet")}, "doc.yaml", {});
    EXPECT_TRUE(lines.empty());
  }
  support::testing::ScopedEnv env("VANTOREL_DEBUG_INFER_DISCRIMINATORS", "1");
  // Has neither a name nor a source position, and its string member makes the search fail, so its
  // log entry shows all the fallback texts.
  ast::TypeDef* nameless = b.Union("", {b.Class("A"), b.Type("string")});
  InferUnionDiscriminators(ctx, {make("Payment"), nameless}, "doc.yaml", {});
  // One entry per union, although each entry spans several text lines. The count is asserted
  // before the entries are indexed.
  ASSERT_EQ(lines.size(), 2u);
  // A question mark after a name marks an optional property, and the brackets at the end repeat
  // the member's const tag.
  EXPECT_EQ(lines[0],
            "DEBUG\t✓ inferred_discriminator: \"type\" for union \"Payment\" doc.yaml:12:7 \n"
            "  - class: type: card, n?: integer [type=card]\n  - class: type: bank [type=bank]\n");
  EXPECT_EQ(lines[1],
            "DEBUG\t❌ no_discriminator - all union members must be objects (classes or errors) for union "
            "\"<unnamed>\" ?:?:? \n  - class: empty\n  - string\n");
}

TEST_F(InferTest, Summaries) {
  std::vector<ast::FieldDef*> many;
  // Eleven fields are one more than a class summary prints, so f10 gives way to the dots. Enums
  // are cut after three values in the same way.
  for (int i = 0; i < 11; ++i) many.push_back(b.Field("f" + std::to_string(i), Str()));
  ast::TypeDef* component = b.Class("Pet");
  // A component is summarized by its name when it is a field's type, while the inline enum beside
  // it is shown by its value.
  component->IsComponent = true;
  struct Case {
    ast::TypeDef* t;
    const char* want;
  } cases[] = {
      {Enum("E", {"a", "b", "c"}), "enum: a, b, c"},
      {Enum("E", {"a", "b", "c", "d"}), "enum: a, b, c ..."},
      {b.Custom("enum", "Bare"), "enum"},
      {b.Class("Wide", many), "class: f0: string, f1: string, f2: string, f3: string, f4: string, f5: string, "
                              "f6: string, f7: string, f8: string, f9: string ..."},
      {b.Class("Ref", {b.Field("pet", component), b.Field("one", Enum("One", {"only"}))}), "class: pet: Pet, one: only"},
      {b.Union("U", {b.Class("A"), b.Class("B")}), "union: 2 members"},
      {b.Type("map"), "map"},
  };
  for (const auto& c : cases) EXPECT_EQ(summarizeType(c.t), c.want);

  ast::TypeDef* noLocation = b.Union("N", {b.Class("A")});
  EXPECT_EQ(getLocationInfo(noLocation, "doc.yaml"), "?:?:?");
  // The union itself still has no position, so the location is taken from its first member.
  noLocation->AssociatedTypes->front()->Location = std::make_shared<ast::OpenAPILocation>();
  noLocation->AssociatedTypes->front()->Location->Node = std::make_shared<support::yaml::Node>();
  noLocation->AssociatedTypes->front()->Location->Node->Line = 3;
  noLocation->AssociatedTypes->front()->Location->Node->Column = 5;
  EXPECT_EQ(getLocationInfo(noLocation, "doc.yaml"), "doc.yaml:3:5");
  EXPECT_EQ(getLocationInfo(noLocation, ""), "3:5");
}

TEST_F(InferTest, SummarizeMixedTagging) {
  // An enum of one value counts as a tag here like a const, so A is listed under level as well. C
  // has kind as a plain string and therefore ends up among the untagged members.
  ast::TypeDef* a = b.Class("A", {ConstField("kind", "a"), EnumField("level", {"x"})});
  ast::TypeDef* bb = b.Class("B", {ConstField("kind", "b")});
  ast::TypeDef* c = b.Class("C", {b.Field("kind", Str())});
  auto [text, ok] = SummarizeMixedTagging(b.Union("U", {a, bb, c}));
  EXPECT_TRUE(ok);
  EXPECT_EQ(text, "members tag on: \"kind\" (A, B); \"level\" (A); untagged members: C");

  // Only A carries tags in this union, one member short of the two needed.
  EXPECT_FALSE(SummarizeMixedTagging(b.Union("One", {a, c})).second);
  EXPECT_FALSE(SummarizeMixedTagging(b.Union("Map", {a, bb, b.Type("map")})).second);
  EXPECT_FALSE(SummarizeMixedTagging(b.Union("Any", {a, bb, b.Type("any")})).second);
  // A member without a name is listed by its kind, class.
  ast::TypeDef* nameless = b.Class("", {ConstField("kind", "n")});
  EXPECT_EQ(SummarizeMixedTagging(b.Union("U", {a, nameless})).first,
            "members tag on: \"kind\" (A, class); \"level\" (A)");
}

}  // namespace
}  // namespace generator::ast_post_processing
