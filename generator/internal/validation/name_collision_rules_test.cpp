/*
 * Checks four name collision rules against small inline YAML documents. Each test builds a rule,
 * hands it to Findings with a document, and compares the results as strings of the form
 * `line:column severity rule-id message`. Head supplies the start of each document, so the
 * expected positions depend on both its length and the layout of the body. Adding or removing a
 * line in either one shifts the numbers in the expectations.
 */
#include "generator/internal/validation/name_collision_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "generator/internal/validation/rules_test_util.h"

namespace generator::validation {
namespace {

using testing::Findings;
using V = std::vector<std::string>;

std::string Head(std::string_view rest) { return "openapi: 3.1.0\ninfo: {title: t, version: '1'}\n" + std::string(rest); }

TEST(NameCollisionRulesTest, DuplicateTag) {
  const DuplicateTag rule;
  const std::string e = "error generator-duplicate-tag ";
  EXPECT_EQ(Findings(rule, Head("tags:\n  - name: pets\n  - name: Pets\n  - name: pets\n"
                                "paths:\n  /a:\n    get: {tags: [Pets, pets, pets]}\n  /b:\n    get: {tags: [new]}\n  /c:\n    get: {tags: [new]}\n")),
            (V{"5:5 " + e + "`Pets` (`Pets`) will collide with `pets` (`Pets`) [line `4`] when converted to class/field name",
               "6:5 " + e + "`pets` (`Pets`) will collide with `pets` (`Pets`) [line `4`] when converted to class/field name",
               "9:18 " + e + "`Pets` (`Pets`) will collide with `pets` (`Pets`) [line `4`] when converted to class/field name",
               "9:30 warning generator-duplicate-tag duplicate tag `pets` in operation"}));
}

TEST(NameCollisionRulesTest, DuplicateErrors) {
  const DuplicateErrors rule;
  auto op = [](const char* code, const char* schema) {
    return std::string("      responses:\n        '") + code + "':\n          description: e\n          content:\n"
           "            application/json:\n              schema: " + schema + "\n";
  };
  const char* obj = "{type: object, properties: {m: {type: string}}}";
  EXPECT_EQ(Findings(rule, Head("paths:\n  /a:\n    get:\n" + op("404", obj) + "  /b:\n    get:\n" + op("404", obj))),
            V{"11:23 hint generator-duplicate-errors `NotFoundError` duplicated `2` times at lines[11,19]"});
  // A status range is grouped like a single code, but under a different predicted name.
  EXPECT_EQ(Findings(rule, Head("paths:\n  /a:\n    get:\n" + op("4XX", obj) + "  /b:\n    get:\n" + op("4XX", obj))),
            V{"11:23 hint generator-duplicate-errors `ClientError` duplicated `2` times at lines[11,19]"});
  // Equal schemas under different status codes are not duplicates of each other.
  EXPECT_TRUE(Findings(rule, Head("paths:\n  /a:\n    get:\n" + op("404", obj) + "  /b:\n    get:\n" + op("400", obj))).empty());
  EXPECT_TRUE(Findings(rule, Head("paths:\n  /a:\n    get:\n" + op("200", obj) + "  /b:\n    get:\n" + op("200", obj))).empty());
  // Error schemas that are plain strings are not reported, unlike the object schemas above.
  EXPECT_TRUE(Findings(rule, Head("paths:\n  /a:\n    get:\n" + op("500", "{type: string}") + "  /b:\n    get:\n" + op("500", "{type: string}"))).empty());
}

TEST(NameCollisionRulesTest, DuplicatePathParams) {
  const DuplicatePathParams rule;
  const std::string w = "warning generator-duplicate-path-params ";
  // Each path gives at most one finding: the third repeats both `x` and `y`, yet only `x` is
  // named. `{.id}` counts as `id`, so the prefix does not make it a different parameter.
  EXPECT_EQ(Findings(rule, Head("paths:\n  /users/{id}/{id}: {}\n  /a/{id}/{.id}: {}\n  /b/{x}/{x}/{y}/{y}: {}\n  /c/{x}/{y}: {}\n")),
            (V{"4:21 " + w + "path `/users/{id}/{id}` must not use the parameter `id` multiple times",
               "5:18 " + w + "path `/a/{id}/{.id}` must not use the parameter `id` multiple times",
               "6:23 " + w + "path `/b/{x}/{x}/{y}/{y}` must not use the parameter `x` multiple times"}));
}

TEST(NameCollisionRulesTest, DuplicateProperties) {
  DuplicateProperties rule;
  const std::string e = "error generator-duplicate-properties ";
  const std::string comps = "paths: {}\ncomponents:\n  schemas:\n";
  // The ignored `skip` does not clash with `Skip`, and the boolean schemas `b` and `B` give no
  // finding. `user_name` in `C` is quiet too, because names are compared within one schema.
  EXPECT_EQ(Findings(rule, Head(comps + "    A:\n      type: object\n      properties:\n        user_name: {type: string}\n"
                                        "        userName: {type: string}\n        '': {type: string}\n"
                                        "        skip: {type: string, x-vantorel-ignore: true}\n        Skip: {type: string}\n        b: true\n        B: true\n"
                                        "    C:\n      type: object\n      properties:\n        user_name: {type: string}\n")),
            (V{"10:9 " + e + "`userName` (`UserName`) will collide with `user_name` (`UserName`) [line `9`] when converted to field name.",
               "11:9 " + e + "empty property name"}));
  // An overridden property: a warning while the fix is off, an error once it is on.
  const std::string overridden = comps + "    A:\n      type: object\n      properties:\n        name: {type: string}\n"
                                         "        other: {type: string, x-vantorel-name-override: name}\n";
  auto got = Findings(rule, Head(overridden));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "10:9 warning generator-duplicate-properties `name` (`Name`) will collide with `name` (`Name`) [line `9`] when converted to field name. Consider enabling fixes.nameOverrideFeb2026 to prevent name overrides from propagating through $ref or allOf composition.");
  auto cfg = std::make_shared<config::Configuration>();
  cfg->Generation.Fixes.emplace();
  cfg->Generation.Fixes->NameOverrideFeb2026 = true;
  // The same rule object runs again on the same document, so the change of severity and the
  // missing hint come from the configuration alone.
  rule.SetConfig(cfg);
  EXPECT_EQ(Findings(rule, Head(overridden)),
            V{"10:9 " + e + "`name` (`Name`) will collide with `name` (`Name`) [line `9`] when converted to field name."});
}

}  // namespace
}  // namespace generator::validation
