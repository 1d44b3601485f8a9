/*
 * Tests three rules about enums and the `nullable` keyword, first by their findings and then by
 * the text their fixes write. The Schemas helper wraps a few schema lines in a minimal document,
 * which the table tests lint with one rule and the round trips also repair. The fixes need no
 * answers, so the round trips pass an empty list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "openapi/openapi/linter/rules/rules_test_util.h"

namespace openapi::openapi::linter::rules {
namespace {

using testing::Findings;
using testing::RoundTrip;
using Lines = std::vector<std::string>;

std::string Schemas(std::string_view version, std::string_view schemas) {
  return "openapi: " + std::string(version) +
         "\ninfo: {title: t, version: \"1\"}\npaths: {}\ncomponents:\n  schemas:\n" + std::string(schemas);
}

struct EnumCase {
  // Used as the test's name, so it must be unique in the table and hold nothing but letters,
  // digits and underscores.
  std::string name;
  std::string rule;
  std::string version;
  std::string schemas;
  Lines want;
};

class EnumRules : public ::testing::TestWithParam<EnumCase> {};

TEST_P(EnumRules, Findings) {
  const EnumCase& c = GetParam();
  EXPECT_EQ(Findings(Schemas(c.version, c.schemas), c.rule), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EnumRules,
    ::testing::Values(
        EnumCase{"DuplicateText", "semantic-duplicated-enum", "3.1.0", "    A: {type: string, enum: [a, b, a]}\n",
             {"6:36 warning semantic-duplicated-enum enum contains a duplicate: `a`"}},
        EnumCase{"QuotedAndPlainDiffer", "semantic-duplicated-enum", "3.1.0", "    A: {enum: [1, \"1\"]}\n", {}},
        EnumCase{"PlainIntegers", "semantic-duplicated-enum", "3.1.0", "    A: {enum: [1, 1]}\n",
             {"6:19 warning semantic-duplicated-enum enum contains a duplicate: `int:1`"}},
        EnumCase{"Nulls", "semantic-duplicated-enum", "3.1.0", "    A:\n      enum:\n        - null\n        - ~\n        -\n",
             {"9:11 warning semantic-duplicated-enum enum contains a duplicate: `null`"}},
        EnumCase{"TwoGroupsInDocumentOrder", "semantic-duplicated-enum", "3.1.0", "    A: {enum: [b, a, a, b]}\n",
             {"6:22 warning semantic-duplicated-enum enum contains a duplicate: `a`",
              "6:25 warning semantic-duplicated-enum enum contains a duplicate: `b`"}},
        // Objects compare by content: different objects are no duplicates, equal ones are.
        EnumCase{"ObjectsByContent", "semantic-duplicated-enum", "3.1.0",
             "    A: {enum: [{a: 1}, {b: 2}, [1], {a: 1}]}\n",
             {"6:37 warning semantic-duplicated-enum enum contains a duplicate: `{a: 1}`"}},
        EnumCase{"TypedMismatch", "semantic-typed-enum", "3.1.0", "    A: {type: string, enum: [x, 1]}\n",
             {"6:33 warning semantic-typed-enum enum value at index `1` does not match schema type [`string`]"}},
        EnumCase{"TypedFloatFitsInteger", "semantic-typed-enum", "3.1.0", "    A: {type: integer, enum: [1.5, true]}\n",
             {"6:36 warning semantic-typed-enum enum value at index `1` does not match schema type [`integer`]"}},
        EnumCase{"TypedNull30", "semantic-typed-enum", "3.0.3",
             "    A: {type: string, enum: [null]}\n    B: {type: string, nullable: true, enum: [null]}\n",
             {"6:30 warning semantic-typed-enum enum contains null at index `0` but schema does not have `nullable: "
              "true`. Add `nullable: true` to allow null values"}},
        EnumCase{"TypedNull31", "semantic-typed-enum", "3.1.0", "    A: {type: [string, integer], enum: [null]}\n",
             {"6:41 warning semantic-typed-enum enum contains null at index `0` but schema type does not include null. "
              "Change `type: [`string`, `integer`]` to `type: [\"string\", \"integer\", \"null\"]` to allow null values"}},
        EnumCase{"TypedWithoutType", "semantic-typed-enum", "3.1.0", "    A: {enum: [1, a]}\n", {}},
        EnumCase{"NullableTrueAndFalse", "oas3-no-nullable", "3.1.0",
             "    A: {type: string, nullable: true}\n    B: {type: string, nullable: false}\n    C: {type: string}\n",
             {"6:8 warning oas3-no-nullable the `nullable` keyword is not supported in OpenAPI 3.1 - use `type: "
              "[actualType, \"null\"]` instead",
              "7:8 warning oas3-no-nullable the `nullable` keyword is not supported in OpenAPI 3.1 - use `type: "
              "[actualType, \"null\"]` instead"}}),
    [](const auto& info) { return info.param.name; });

TEST(EnumFixes, RemoveDuplicatesRoundTrip) {
  std::string w = RoundTrip(Schemas("3.1.0", "    A: {type: string, enum: [a, b, a]}\n"), "semantic-duplicated-enum", 0,
                            {}, 0);
  EXPECT_NE(w.find("enum: [a, b]"), std::string::npos) << w;
  // A single fix removes every repeat of its value: both later nulls go, and the first null and
  // `x` stay in order.
  w = RoundTrip(Schemas("3.1.0", "    A:\n      enum:\n        - null\n        - ~\n        -\n        - x\n"),
                "semantic-duplicated-enum", 0, {}, 0);
  EXPECT_NE(w.find("enum:\n        - null\n        - x\n"), std::string::npos) << w;
}

// Both fixes act on one loaded document and keep the positions found by the lint run. After the
// first removal `[a, b, a, b]` has three items, so position 3 must be skipped and the second `b`
// stays.
TEST(EnumFixes, LaterFixSkipsPositionsPastTheEnd) {
  testing::Linted l = testing::Run(Schemas("3.1.0", "    A: {enum: [a, b, a, b]}\n"), "semantic-duplicated-enum");
  ASSERT_EQ(l.findings.size(), 2u);
  testing::ApplyFix(l, *testing::FindingAt(l, 0)->Fix, {});  // a: removes position 2
  testing::ApplyFix(l, *testing::FindingAt(l, 1)->Fix, {});  // b: position 3 is now past the end
  EXPECT_NE(testing::Written(l).find("enum: [a, b, b]"), std::string::npos) << testing::Written(l);
}

TEST(EnumFixes, NullableRoundTrips) {
  struct Row {
    std::string schema, want;
  };
  // The rows cover a single type turned into a list, a null type that must not be added twice, a
  // list that grows by one, and a schema without a type, which ends up with the null type alone.
  const std::vector<Row> rows = {
      {"    A: {type: string, nullable: true}\n", "A: {type: [string, \"null\"]}"},
      {"    A: {type: [string, \"null\"], nullable: true}\n", "A: {type: [string, \"null\"]}"},
      {"    A: {type: [string, integer], nullable: true}\n", "A: {type: [string, integer, \"null\"]}"},
      {"    A: {nullable: true}\n", "A: {type: \"null\"}"},
      // `nullable: false` admits no null: only the keyword goes.
      {"    A: {type: string, nullable: false}\n", "A: {type: string}"},
  };
  for (const Row& r : rows) {
    // The final 0 asks that no `nullable` finding is left after the repair.
    const std::string w = RoundTrip(Schemas("3.1.0", r.schema), "oas3-no-nullable", 0, {}, 0);
    EXPECT_NE(w.find(r.want), std::string::npos) << r.schema << "\n" << w;
  }
}

}  // namespace
}  // namespace openapi::openapi::linter::rules
