/*
 * Checks which enums and unions the two marking passes leave open, and when the tagged-only
 * setting warns. Types come from the shared fixture with the response mark and the extension set
 * by hand, and the passes run on plain lists, so no operation has to be walked first. Table rows
 * build fresh types, since both passes write their result into the type itself. One union goes
 * through discriminator inference beforehand, because the union pass relies on what inference
 * leaves behind.
 */
#include "generator/internal/ast_post_processing/open_types.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "generator/internal/ast_post_processing/infer_discriminators.h"
#include "generator/internal/ast_post_processing/test_fixture.h"
#include "generator/pkg/logging/logging.h"

namespace generator::ast_post_processing {
namespace {

using support::reflect::AnyValue;

// Adds helpers for the enum pass to the shared fixture. The response mark is set by hand because
// no usage pass runs here, and without it the enum would stay closed whatever its values.
struct OpenTypesTest : ::testing::Test, testing::Fixture {
  ast::TypeDef* ResponseEnum(std::vector<std::string> values) {
    ast::TypeDef* e = Enum("E", std::move(values));
    e->UsedInResponse = true;
    return e;
  }
  // Runs the pass over a list holding just this enum and reads the flag back. The flag is not
  // cleared first, so an enum that was already open also gives true when the pass leaves it alone.
  bool OpensWithEnumsOn(ast::TypeDef* e) {
    MarkOpenEnums({e}, {{std::string(kForwardCompatibleEnumsKey), AnyValue(true)}});
    return e->Enum->Open;
  }
};

// The rows sit around the day and month exception. Seven short names with mon twice and no sun
// still match the day set, because the count is 7 and each value belongs to it; six days miss on
// the count. january with eleven short months has the right count, 12, but fits neither the full
// nor the short set, so that enum opens.
TEST_F(OpenTypesTest, EnumPatternsAndConditions) {
  struct Case {
    const char* what;
    std::vector<std::string> values;
    bool open;
  } cases[] = {
      {"two values", {"a", "b"}, true},
      {"one value", {"a"}, false},
      {"the week in mixed case and order",
       {"Sunday", "monday", "TUESDAY", "Wednesday", "thursday", "Friday", "saturday"}, false},
      {"six of the seven days", {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday"}, true},
      {"short days with a repeat", {"mon", "mon", "tue", "wed", "thu", "fri", "sat"}, false},
      {"short months",
       {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"}, false},
      {"full months",
       {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
        "November", "December"},
       false},
      {"full and short months mixed",
       {"january", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(OpensWithEnumsOn(ResponseEnum(c.values)), c.open) << c.what;
  // No name set is empty, so zero values match none of them.
  EXPECT_FALSE(matchesSpecialCasePattern({}));

  ast::TypeDef* requestOnly = Enum("E", {"a", "b"});
  requestOnly->UsedInRequest = true;
  EXPECT_FALSE(OpensWithEnumsOn(requestOnly));

  // An explicit choice, whatever its value, is left as the conversion set it.
  ast::TypeDef* disallow = ResponseEnum({"a", "b"});
  SetExtension(disallow, std::string(kUnknownValuesExtension), AnyValue(std::string("disallow")));
  EXPECT_FALSE(OpensWithEnumsOn(disallow));
  ast::TypeDef* allowed = ResponseEnum({"a", "b"});
  // The true result below comes from this line: the pass skips an enum with an explicit choice, so
  // it has to be open beforehand.
  allowed->Enum->Open = true;
  SetExtension(allowed, std::string(kUnknownValuesExtension), AnyValue(std::string("allow")));
  EXPECT_TRUE(OpensWithEnumsOn(allowed));

  // Only the boolean true switches the pass on.
  for (std::optional<AnyValue> setting : {std::optional<AnyValue>(AnyValue(std::string("true"))),
                                          std::optional<AnyValue>(AnyValue(false)), std::optional<AnyValue>()}) {
    ast::TypeDef* e = ResponseEnum({"a", "b"});
    Settings s;
    if (setting) s[std::string(kForwardCompatibleEnumsKey)] = *setting;
    MarkOpenEnums({e}, s);
    EXPECT_FALSE(e->Enum->Open);
  }
}

// One row of the union table. A setting without a value leaves the key out of the map, and
// unknownValues without a value leaves the extension off.
struct UnionCase {
  const char* what;
  std::optional<AnyValue> setting;
  bool tagged;
  bool inResponse;
  std::optional<std::string> unknownValues;
  bool open;
};

// The rows pair the setting with the tag, the response mark and the explicit choice. The value
// allow opens even a request-only union under the setting false, because the key is present, yet
// the union stays closed when the key is absent.
TEST_F(OpenTypesTest, UnionTable) {
  const AnyValue t(true), f(false), text(std::string("true")), both(std::string("tagged-and-untagged")),
      only(std::string("tagged-only")), other(std::string("sometimes")), number(1LL);
  const UnionCase cases[] = {
      {"true, tagged", t, true, true, {}, true},
      {"true, untagged", t, false, true, {}, true},
      {"text true, untagged", text, false, true, {}, true},
      {"tagged-and-untagged, untagged", both, false, true, {}, true},
      {"tagged-only, tagged", only, true, true, {}, true},
      {"tagged-only, untagged", only, false, true, {}, false},
      {"other text", other, true, true, {}, false},
      {"a number", number, true, true, {}, false},
      {"false, tagged", f, true, true, {}, false},
      {"true, request only", t, true, false, {}, false},
      {"allow, request only", f, false, false, "allow", true},
      {"disallow", t, true, true, "disallow", false},
      {"key absent, allow", std::nullopt, true, true, "allow", false},
      {"key absent", std::nullopt, true, true, {}, false},
  };
  for (const auto& c : cases) {
    ast::TypeDef* u = b.Union("U", {b.Class("A"), b.Class("B")});
    // A bare discriminator without property or mapping is enough to count as tagged in these rows.
    if (c.tagged) u->Discriminator = std::make_shared<ast::Discriminator>();
    u->UsedInResponse = c.inResponse;
    if (c.unknownValues) SetExtension(u, std::string(kUnknownValuesExtension), AnyValue(*c.unknownValues));
    Settings s;
    if (c.setting) s[std::string(kForwardCompatibleUnionsKey)] = *c.setting;
    // The null entry and the class check that the pass steps over whatever is not a union.
    MarkUnionsOpen(support::Background(), {u, nullptr, b.Class("NotAUnion")}, s);
    EXPECT_EQ(u->IsUnionOpen, c.open) << c.what;
  }
  // A closing setting closes a union opened before.
  ast::TypeDef* u = b.Union("U", {b.Class("A"), b.Class("B")});
  u->UsedInResponse = true;
  u->IsUnionOpen = true;
  MarkUnionsOpen(support::Background(), {u}, {{std::string(kForwardCompatibleUnionsKey), f}});
  EXPECT_FALSE(u->IsUnionOpen);
}

TEST_F(OpenTypesTest, TaggedOnlyWarnsAboutMixedTagging) {
  auto warnings = std::make_shared<logging::WarningLogger>(false, nullptr, false);
  support::Context ctx = logging::WithWarningLogger(support::Background(), warnings);
  // Cat is tagged on kind, Dog on type and Fish on nothing, so no single property tags the members
  // and the union counts as inconsistently tagged.
  auto makeUntagged = [&](std::string name) {
    ast::TypeDef* u = b.Union(std::move(name), {b.Class("Cat", {ConstField("kind", "cat")}),
                                                b.Class("Dog", {ConstField("type", "dog")}), b.Class("Fish")});
    u->UsedInResponse = true;
    return u;
  };
  ast::TypeDef* named = makeUntagged("Pet");
  ast::TypeDef* unnamed = makeUntagged("");
  ast::TypeDef* requestOnly = makeUntagged("RequestOnly");
  requestOnly->UsedInResponse = false;
  ast::TypeDef* silenced = makeUntagged("Silenced");
  SetExtension(silenced, std::string(kUnknownValuesExtension), AnyValue(std::string("disallow")));
  ast::TypeDef* oneTagged = b.Union("OneTagged", {b.Class("Cat", {ConstField("kind", "cat")}), b.Class("Fish")});
  oneTagged->UsedInResponse = true;
  // Inferred discriminators count as tagged.
  ast::TypeDef* inferable = b.Union("Inferable", {b.Class("Cat", {ConstField("kind", "cat")}),
                                                  b.Class("Dog", {ConstField("kind", "dog")})});
  inferable->UsedInResponse = true;
  InferUnionDiscriminators(support::Background(), {inferable}, "", {});

  MarkUnionsOpen(ctx, {named, unnamed, requestOnly, silenced, oneTagged, inferable},
                 {{std::string(kForwardCompatibleUnionsKey), AnyValue(std::string("tagged-only"))}});
  EXPECT_TRUE(inferable->IsUnionOpen);
  EXPECT_FALSE(named->IsUnionOpen);
  auto got = warnings->GetWarnings();
  // Pet and the unnamed union warn, in list order. The others stay quiet: one is request-only, one
  // has an explicit choice, one has a single tagged member and so no disagreement, and one has an
  // inferred discriminator.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Message(),
            "no single discriminator property could be inferred for union \"Pet\", so it is generated WITHOUT the "
            "Unknown* fallback; unrecognized or partial variants from newer servers will fail to parse. members tag "
            "on: \"kind\" (Cat); \"type\" (Dog); untagged members: Fish. Align all members on one required "
            "const-tagged property, or set x-vantorel-unknown-values to silence this warning.");
  EXPECT_NE(got[1].Message().find("for union \"<unnamed>\""), std::string::npos);
}

}  // namespace
}  // namespace generator::ast_post_processing
