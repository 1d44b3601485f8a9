/*
 * Runs the enum rule over small documents and compares its findings, as text, with the expected
 * list. A finding reads `line:column severity rule message`, so position, severity and wording are
 * all fixed by these tests. Each body is placed in one common frame, which keeps the line numbers
 * easy to work out by hand. Changing that frame or a message in the rule means changing the
 * expected strings here.
 */
#include "generator/internal/validation/enum_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/internal/validation/rules_test_util.h"

namespace generator::validation {
namespace {

using testing::Findings;
using V = std::vector<std::string>;

// One component schema `E` at line 6; its body starts on line 7 with four spaces of indent.
std::string EnumDoc(std::string_view body, std::string_view version = "3.1.0") {
  return "openapi: " + std::string(version) +
         "\ninfo: {title: t, version: '1'}\npaths: {}\ncomponents:\n  schemas:\n    E:\n" + std::string(body);
}

TEST(ValidateEnumsTest, Cases) {
  const ValidateEnums rule;
  const std::string e = "error generator-validate-enums ";
  const std::string w = "warning generator-validate-enums ";
  const std::string h = "hint generator-validate-enums ";
  struct Case {
    const char* name;
    const char* body;
    // Findings in the order the rule returns them; an empty list means the rule must stay quiet.
    V want;
  };
  const Case cases[] = {
      {"quiet", "      type: string\n      enum: [a, b]\n", {}},
      {"two types", "      type: [string, integer]\n      enum: [a, 1]\n", {"7:7 " + e + "only one type allowed for `enum`"}},
      {"number", "      type: number\n      enum: [1.5]\n",
       {"7:7 " + w + "only `enum` types of `string` or `integer` supported. Enum type won't be generated and will be treated as base type"}},
      {"no type is a string enum", "      enum: [a-b, a_b]\n",
       {"7:19 " + e + "enum value `a_b` (`ABLower`) will collide with `a-b` (`ABLower`) [line `7`] when normalized, try using `x-vantorel-enums`"}},
      {"integers", "      type: integer\n      enum: [1, x, 2.5, '1']\n",
       {"8:17 " + e + "enum value `x` is not an `integer`", "8:20 " + e + "enum value `2.5` is not an `integer`"}},
      {"names given", "      enum: [a-b, a_b]\n      x-vantorel-enums: [First, Second]\n", {}},
      {"names clash", "      enum: [a, b]\n      x-vantorel-enums: [Same, Same]\n",
       {"8:32 " + e + "enum name `Same` (`Same`) will collide with `Same` (`Same`) [line `8`] when normalized, try using `x-vantorel-enums`"}},
      {"names list too short", "      enum: [a, b]\n      x-vantorel-enums: [A, null]\n",
       {"8:25 " + e + "`x-vantorel-enums` array must be the same length as enum values array"}},
      {"names map", "      enum: [a, b]\n      x-vantorel-enums: {a: B, c: Gamma}\n",
       {"8:25 " + e + "`x-vantorel-enums` map contains key `c` that does not exist in enum values",
        "7:17 " + e + "enum name `b` (`B`) will collide with `B` (`B`) [line `8`] when normalized, try using `x-vantorel-enums`"}},
      {"names scalar", "      enum: [a-b, a_b]\n      x-vantorel-enums: nope\n",
       {"8:25 " + e + "`x-vantorel-enums` must be either an array or a map",
        "7:19 " + e + "enum value `a_b` (`ABLower`) will collide with `a-b` (`ABLower`) [line `7`] when normalized, try using `x-vantorel-enums`"}},
      {"repeated value", "      enum: [a, a]\n", {}},
      {"descriptions list", "      enum: [a, a]\n      x-vantorel-enum-descriptions: [x, y]\n",
       {"8:37 " + e + "`x-vantorel-enum-descriptions` array must be the same length as enum values array"}},
      {"descriptions map", "      enum: [a, b]\n      x-vantorel-enum-descriptions: {a: x, z: y}\n",
       {"8:44 " + w + "`x-vantorel-enum-descriptions` map contains key `z` that does not exist in enum values",
        "7:17 " + w + "`x-vantorel-enum-descriptions` map missing description for enum value `b`"}},
      {"descriptions scalar", "      enum: [a]\n      x-vantorel-enum-descriptions: 3\n",
       {"8:37 " + e + "`x-vantorel-enum-descriptions` must be either an array or a map"}},
      {"nullable type list", "      type: [string, 'null']\n      enum: [a, b]\n", {"8:7 " + h + "enum is nullable but does not contain a `null` value"}},
      {"nullable with null", "      type: [string, 'null']\n      enum: [a, null]\n", {}},
      {"only null", "      type: [string, 'null']\n      enum: [null]\n", {}},
      {"casing suffixes avoid clashes", "      enum: [active, ACTIVE]\n", {}},
  };
  // The whole list is compared, so an extra finding or another order fails too; the case name
  // tells which entry broke.
  for (const Case& c : cases) EXPECT_EQ(Findings(rule, EnumDoc(c.body)), c.want) << c.name;
  EXPECT_EQ(Findings(rule, EnumDoc("      type: string\n      nullable: true\n      enum: [a]\n", "3.0.3")),
            V{"9:7 " + h + "enum is nullable but does not contain a `null` value"});
  // Reordering two clashing values moves the error.
  EXPECT_EQ(Findings(rule, EnumDoc("      enum: [a_b, a-b]\n")),
            V{"7:19 " + e + "enum value `a-b` (`ABLower`) will collide with `a_b` (`ABLower`) [line `7`] when normalized, try using `x-vantorel-enums`"});
}

}  // namespace
}  // namespace generator::validation
