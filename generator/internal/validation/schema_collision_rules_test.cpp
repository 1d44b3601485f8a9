/*
 * Runs the four schema collision rules over small OpenAPI documents written in the tests and
 * checks the rendered findings, with position, severity, rule id and message in one string. A
 * shared helper puts a fixed five-line head before the schemas, so an expected line number is five
 * plus the line within the schema text. Where a whole list is compared, an extra finding or
 * another order fails the test just as a missing one does.
 */
#include "generator/internal/validation/schema_collision_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/internal/validation/rules_test_util.h"

namespace generator::validation {
namespace {

using testing::Findings;
using V = std::vector<std::string>;

// Component schemas start on line 6.
std::string Components(std::string_view schemas) {
  // Callers indent schema names by four spaces, which nests them under `schemas` and puts each
  // name at column 5. Changing the number of lines in this head shifts the expected positions in
  // the tests below.
  return "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\ncomponents:\n  schemas:\n" + std::string(schemas);
}

TEST(SchemaCollisionRulesTest, DuplicateComponentSchemas) {
  const DuplicateComponentSchemas rule;
  const std::string h = "hint generator-duplicate-component-schemas ";
  EXPECT_EQ(Findings(rule, Components("    Pet: {type: object, properties: {a: {type: string}}}\n"
                                      "    Dog: {type: object, properties: {a: {type: string}}}\n"
                                      "    Other: {type: string}\n"
                                      "    Animal: {type: object, properties: {a: {type: string}}}\n")),
            V{"9:5 " + h + "schema `Animal` is structurally identical to `Dog`, `Pet`; consolidate them into a single component referenced via `$ref` to avoid generating redundant types"});
  // Other key order, another description, boolean schemas: not grouped. The same `$ref`: grouped.
  EXPECT_EQ(Findings(rule, Components("    A: {type: object, required: [x], properties: {x: {type: string}}}\n"
                                      "    B: {required: [x], type: object, properties: {x: {type: string}}}\n"
                                      "    C: {type: string, description: one}\n"
                                      "    D: {type: string, description: two}\n"
                                      "    E: true\n    F: true\n"
                                      "    G: {$ref: '#/components/schemas/C'}\n"
                                      "    H: {$ref: '#/components/schemas/C'}\n")),
            V{"12:5 " + h + "schema `G` is structurally identical to `H`; consolidate them into a single component referenced via `$ref` to avoid generating redundant types"});
}

TEST(SchemaCollisionRulesTest, DuplicateInlineSchemas) {
  const DuplicateInlineSchemas rule;
  const std::string h = "hint generator-duplicate-inline-schemas ";
  const std::string doc = "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\ncomponents:\n  schemas:\n"
                          "    A:\n      type: object\n      properties:\n        home:\n          type: object\n"
                          "          title: ' Address '\n"
                          "    B:\n      type: object\n      properties:\n        work:\n          type: object\n"
                          "          title: ' Address '\n";
  EXPECT_EQ(Findings(rule, doc), V{"10:11 " + h + "`2` duplicates of `schema` \"Address\" at lines [10,16]"});

  // Five properties, of which the message is expected to show the first three with their types and
  // to count `owner` and `age` as two more.
  const std::string props = "{type: object, properties: {id: {type: string}, name: {type: string}, tags: {type: array}, "
                            "owner: {$ref: '#/components/schemas/X'}, age: {type: integer}}}";
  EXPECT_EQ(Findings(rule, Components("    X: {type: string}\n    A:\n      type: object\n      properties:\n        p: " + props +
                                      "\n        q: " + props + "\n")),
            V{"10:12 " + h + "`2` duplicates of `object` \"`id`: `string`, `name`: `string`, `tags`: `array`... `2` more\" at lines [10,11]"});
  // These schemas have no `type`, only `enum`, and still count as duplicates. Five values are cut
  // after the third.
  EXPECT_EQ(Findings(rule, Components("    A:\n      type: object\n      properties:\n        p: {enum: [a, b, c, d, e]}\n"
                                      "        q: {enum: [a, b, c, d, e]}\n")),
            V{"9:12 " + h + "`2` duplicates of `enum` \"a, b, c... `2` more\" at lines [9,10]"});
  // One typed property only: no description, no finding.
  EXPECT_TRUE(Findings(rule, Components("    A:\n      type: object\n      properties:\n        p: {type: object, properties: {a: {type: string}}}\n"
                                        "        q: {type: object, properties: {a: {type: string}}}\n")).empty());
  // Places are told apart by their pointers, not their lines: two on one line are two, and
  // three on two lines are three.
  EXPECT_EQ(Findings(rule, Components("    A: {type: object, properties: {p: {type: object, title: T}, q: {type: object, title: T}}}\n")),
            V{"6:39 " + h + "`2` duplicates of `schema` \"T\" at lines [6,6]"});
  EXPECT_EQ(Findings(rule, Components("    A: {type: object, properties: {p: {type: object, title: T}, q: {type: object, title: T}}}\n"
                                      "    B: {type: object, properties: {r: {type: object, title: T}}}\n")),
            V{"6:39 " + h + "`3` duplicates of `schema` \"T\" at lines [6,6,7]"});
  // A long title is cut after 70 bytes.
  const std::string longTitle(75, 'x');
  auto got = Findings(rule, Components("    A:\n      type: object\n      properties:\n        p: {type: object, title: " + longTitle +
                                       "}\n        q: {type: object, title: " + longTitle + "}\n"));
  // Ends the test when the count is wrong, because the next check reads `got[0]`.
  ASSERT_EQ(got.size(), 1u);
  // Both quotes belong to the searched text, so it matches only if exactly 70 characters stand
  // before the dots.
  EXPECT_NE(got[0].find("\"" + std::string(70, 'x') + "...\""), std::string::npos) << got[0];
}

TEST(SchemaCollisionRulesTest, DuplicateSchemaName) {
  const DuplicateSchemaName rule;
  const std::string w = "warning generator-duplicate-schema-name ";
  EXPECT_EQ(Findings(rule, Components("    user_id: {type: string}\n    UserId: true\n    userID: {type: string}\n    Other: {}\n")),
            (V{"7:5 " + w + "`UserId` (`UserId`) will collide with `user_id` (`UserId`) [line `6`] when converted to class name",
               "8:5 " + w + "`userID` (`UserID`) will collide with `user_id` (`UserID`) [line `6`] when converted to class name"}));
}

TEST(SchemaCollisionRulesTest, DuplicateModelNamespace) {
  const DuplicateModelNamespace rule;
  EXPECT_EQ(Findings(rule, Components("    A: {type: object, x-vantorel-model-namespace: federation_lookup}\n"
                                      "    B: {type: object, x-vantorel-model-namespace: federation_lookup}\n"
                                      "    C: {type: object, x-vantorel-model-namespace: federationLookup}\n"
                                      "    D: {type: object, x-vantorel-model-namespace: [x]}\n"
                                      "    E: {type: object, x-vantorel-model-namespace: other}\n")),
            V{"8:5 error generator-duplicate-model-namespace model namespace `federationLookup` (`federationlookup`) will collide with `federation_lookup` (`federationlookup`) [line `6`] when converted to folder/package name"});
}

TEST(SchemaCollisionRulesTest, NoComponents) {
  const std::string doc = "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\n";
  // A document without `components` must give no findings rather than fail.
  EXPECT_TRUE(Findings(DuplicateComponentSchemas(), doc).empty());
  EXPECT_TRUE(Findings(DuplicateSchemaName(), doc).empty());
  EXPECT_TRUE(Findings(DuplicateModelNamespace(), doc).empty());
  // This rule is called directly with empty document info, so it must also cope with having no
  // parsed document at all.
  EXPECT_TRUE(DuplicateInlineSchemas().Run(support::Background(), {}, {}).empty());
}

}  // namespace
}  // namespace generator::validation
