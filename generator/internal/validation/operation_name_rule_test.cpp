#include "generator/internal/validation/operation_name_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/internal/validation/rules_test_util.h"

namespace generator::validation {
namespace {

using testing::Findings;
using V = std::vector<std::string>;

// Exactly two lines long; changing that shifts every expected line number below.
constexpr const char* kDocHead = "openapi: 3.1.0\ninfo: {title: t, version: '1'}\n";
const std::string kID = "error generator-duplicate-operation-name ";

// A rule without a target is used here, and the expected names are shown with a leading capital,
// such as `ListPets`.
TEST(DuplicateOperationNameTest, MethodNames) {
  const DuplicateOperationName rule;
  EXPECT_EQ(rule.ID(), "generator-duplicate-operation-name");
  EXPECT_EQ(rule.Category(), "validation");
  // `name` is only printed when a case fails, `body` is appended to the head, and `want` lists the
  // findings in the order they are reported.
  struct Case {
    const char* name;
    const char* body;
    V want;
  };
  // Bodies must avoid file name clashes too, since those are compared across tags: the case with
  // different tags uses `listPetz` for that reason. Columns show which node was chosen: with an
  // operationId the finding is at its key (7:11), without one at the operation's opening brace
  // (6:10), and with an own override at the override's value (9:33). A global override has no node
  // in the operation, so it is reported at the brace again (9:10).
  const Case cases[] = {
      {"quiet",
       "paths:\n  /pets:\n    get: {operationId: listPets, tags: [pets]}\n    post: {operationId: createPet, tags: [pets]}\n",
       {}},
      {"same tag, names equal after casing",
       "paths:\n  /pets:\n    get: {operationId: list_pets, tags: [pets]}\n  /pets2:\n    get: {operationId: listPets, tags: [pets]}\n",
       {"7:11 " + kID + "method name `sdk.pets.ListPets()` will collide with operation `get /pets` [line `5`], try using `x-vantorel-name-override`"}},
      {"different tags do not clash on method names",
       "paths:\n  /a:\n    get: {operationId: list_pets, tags: [a]}\n  /b:\n    get: {operationId: listPetz, tags: [b]}\n",
       {}},
      {"no operationId",
       "paths:\n  /pets:\n    get: {tags: [p]}\n    post: {operationId: get_/pets, tags: [p]}\n",
       {"6:12 " + kID + "method name `sdk.p.GetPets()` will collide with operation `get /pets` [line `5`], try using `x-vantorel-name-override`"}},
      {"no operationId on the later one",
       "paths:\n  /pets:\n    post: {operationId: get_/pets, tags: [p]}\n    get: {tags: [p]}\n",
       {"6:10 " + kID + "method name `sdk.p.GetPets()` will collide with operation `post /pets` [line `5`], try adding `operationId`"}},
      {"tags a, b, a give two findings",
       "paths:\n  /x:\n    get: {operationId: doIt, tags: [a, b]}\n  /y:\n    get: {operationId: do_it, tags: [a, b, a]}\n",
       {"7:11 " + kID + "method name `sdk.a.DoIt()` will collide with operation `get /x` [line `5`], try using `x-vantorel-name-override`",
        "7:11 " + kID + "method name `sdk.b.DoIt()` will collide with operation `get /x` [line `5`], try using `x-vantorel-name-override`"}},
      {"group wins over tags",
       "paths:\n  /x:\n    get: {operationId: doIt, tags: [a], x-vantorel-group: [g1, g2]}\n"
       "  /y:\n    get: {operationId: do_it, tags: [b], x-vantorel-group: g1}\n",
       {"7:11 " + kID + "method name `sdk.g1.DoIt()` will collide with operation `get /x` [line `5`], try using `x-vantorel-name-override`"}},
      {"empty group with overrides suggests a group",
       "paths:\n  /x:\n    get: {operationId: a, x-vantorel-name-override: run}\n"
       "  /y:\n    get:\n      operationId: b\n      x-vantorel-name-override: run\n",
       {"9:33 " + kID + "method name `sdk.Run()` will collide with operation `get /x` [line `5`], try using `x-vantorel-group`"}},
      {"global override by pattern",
       "x-vantorel-name-override:\n  - {operationId: '^list', methodNameOverride: all}\n"
       "paths:\n  /x:\n    get: {operationId: listA, tags: [t]}\n  /y:\n    get: {operationId: listB, tags: [t]}\n",
       {"9:10 " + kID + "method name `sdk.t.All()` will collide with operation `get /x` [line `7`], try adjusting `x-vantorel-name-override`"}},
      {"webhooks and callbacks are neither examined nor recorded",
       "paths:\n  /x:\n    get:\n      operationId: ping\n      callbacks:\n        cb:\n          '{$url}':\n            post: {operationId: ping}\n"
       "webhooks:\n  w:\n    post: {operationId: ping}\n",
       {}},
      {"ignored operation",
       "paths:\n  /x:\n    get: {operationId: ping}\n  /y:\n    get: {operationId: ping, x-vantorel-ignore: true}\n",
       {}},
  };
  // The rule object is shared by all cases, so this also relies on a run leaving nothing behind
  // for the next.
  for (const Case& c : cases) EXPECT_EQ(Findings(rule, std::string(kDocHead) + c.body), c.want) << c.name;
}

// The tags differ in both documents, which keeps the method name check quiet and lets the file
// name check run. In the second, `get_/pets` is written out once and derived from method and path
// once, and both give `getpets`.
TEST(DuplicateOperationNameTest, FileNames) {
  const DuplicateOperationName rule;
  // Different groups: no method clash, but the "go" file names are equal.
  EXPECT_EQ(Findings(rule, std::string(kDocHead) +
                               "paths:\n  /a:\n    get: {operationId: Pets, tags: [a]}\n  /b:\n    get: {operationId: pets, tags: [b]}\n"),
            V{"7:11 " + kID + "`operationId `pets` (`pets`)` in `/b` - `get` will collide with `operationId `Pets` (`pets`)` [line `5`] when converted to file name"});
  // The earlier operation without an operationId is still described with the operationId wording.
  EXPECT_EQ(Findings(rule, std::string(kDocHead) +
                               "paths:\n  /pets:\n    get: {tags: [a]}\n  /x:\n    get: {operationId: get_/pets, tags: [b]}\n"),
            V{"7:11 " + kID + "`operationId `get_/pets` (`getpets`)` in `/x` - `get` will collide with `operationId `get_/pets` (`getpets`)` [line `5`] when converted to file name"});
}

// A lone `(` does not compile as a regular expression. The rule must warn and go on without the
// override instead of failing.
TEST(DuplicateOperationNameTest, InvalidOverridePatternIsAFinding) {
  const DuplicateOperationName rule;
  auto got = Findings(rule, std::string(kDocHead) +
                                "x-vantorel-name-override:\n  - {operationId: '(', methodNameOverride: all}\n"
                                "paths:\n  /x:\n    get: {operationId: a}\n");
  // One finding only: the operation itself is still examined and has nothing to clash with.
  ASSERT_EQ(got.size(), 1u);
  // Compares just the start of the message, because the rest is the wording of the RE2 library.
  EXPECT_NE(got[0].find("warning generator-duplicate-operation-name global name override `operationId` \"(\" is not a valid regular expression"), std::string::npos) << got[0];
}

// Both operations have no tags, so the name is shown directly under `sdk`, now as `listPets` and
// not `ListPets`.
TEST(DuplicateOperationNameTest, TargetDecidesTheShownName) {
  DuplicateOperationName rule;
  rule.SetTarget("typescript", "typescriptv2", "GA");
  EXPECT_EQ(Findings(rule, std::string(kDocHead) +
                               "paths:\n  /a:\n    get: {operationId: list_pets}\n  /b:\n    get: {operationId: listPets}\n"),
            V{"7:11 " + kID + "method name `sdk.listPets()` will collide with operation `get /a` [line `5`], try using `x-vantorel-name-override`"});
  // Without a document and an index, Run returns early with no findings.
  EXPECT_TRUE(rule.Run(support::Background(), {}, {}).empty());
}

}  // namespace
}  // namespace generator::validation
