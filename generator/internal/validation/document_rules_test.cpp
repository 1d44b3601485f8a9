/*
 * Tests the two document-level rules by linting YAML text and comparing the printed findings,
 * positions included. The first test varies the paths and webhooks of tiny documents. The others
 * append a globals block to a shared head that supplies server variables and a reusable parameter,
 * so the line numbers they expect depend on the length of that head. Cases with an empty list
 * prove that valid or deliberately skipped input stays silent.
 */
#include "generator/internal/validation/document_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/internal/validation/rules_test_util.h"

namespace generator::validation {
namespace {

using testing::Findings;
using V = std::vector<std::string>;

TEST(ValidateDocumentTest, PathsOrWebhooks) {
  const ValidateDocument rule;
  EXPECT_EQ(rule.ID(), "vantorel-validate-document");
  EXPECT_EQ(rule.Link(), "");
  EXPECT_TRUE(rule.Versions().empty());
  const std::string msg = "error vantorel-validate-document document must have a `paths` or `webhooks` object with at least one entry";
  struct Case {
    const char* name;
    const char* yaml;
    V want;
  };
  // The position shows which node was chosen: `3:8` is the empty `paths` object itself, `1:1` the
  // document root when `paths` is absent. A path item without operations is enough to satisfy the
  // rule.
  const Case cases[] = {
      {"empty paths", "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\n", {"3:8 " + msg}},
      {"no paths", "openapi: 3.1.0\ninfo: {title: t, version: '1'}\n", {"1:1 " + msg}},
      {"webhook only",
       "openapi: 3.1.0\ninfo: {title: t, version: '1'}\nwebhooks:\n  ping:\n    post:\n      responses: {'200': {description: ok}}\n",
       {}},
      {"one path", "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths:\n  /a: {}\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Findings(rule, c.yaml), c.want) << c.name;
  // Info without a document must give no findings instead of dereferencing a null pointer.
  EXPECT_TRUE(rule.Run(support::Background(), {}, {}).empty());
}

constexpr const char* kGlobalsHead = R"(openapi: 3.1.0
info: {title: t, version: '1'}
servers:
  - url: https://{region}.example.com
    variables:
      region: {default: eu}
      Region: {default: us}
paths:
  /a:
    servers:
      - url: https://{tenant}.example.com
        variables:
          tenant: {default: x}
    get:
      responses: {'200': {description: ok}}
components:
  parameters:
    Shared: {name: shared, in: header, schema: {type: string}}
)";

TEST(ValidateExtensionsTest, GlobalParameters) {
  ValidateExtensions rule;
  // The extension name in the summary is filled in at run time from the extension table, so its
  // spelling is checked here.
  EXPECT_EQ(rule.Summary(), "Validate extension usage for x-vantorel-globals parameters.");
  struct Case {
    const char* name;
    const char* globals;
    V want;
  };
  const std::string id = "error generator-validate-extensions ";
  const Case cases[] = {
      {"none", "", {}},
      {"fine", "x-vantorel-globals:\n  parameters:\n    - {name: customerId, in: header, schema: {type: string}}\n", {}},
      {"ref not checked", "x-vantorel-globals:\n  parameters:\n    - $ref: '#/components/parameters/Shared'\n", {}},
      {"no schema", "x-vantorel-globals:\n  parameters:\n    - {name: a, in: header}\n",
       {"21:7 " + id + "`x-vantorel-globals` parameter must have `schema`"}},
      {"array", "x-vantorel-globals:\n  parameters:\n    - {name: ids, in: query, schema: {type: array, items: {type: string}}}\n",
       {"21:38 " + id + "only primitive types are allowed in `x-vantorel-globals` parameters: found `array`"}},
      {"array enum", "x-vantorel-globals:\n  parameters:\n    - {name: ids, in: query, schema: {type: array, enum: [[a]]}}\n", {}},
      {"no type", "x-vantorel-globals:\n  parameters:\n    - {name: ids, in: query, schema: {}}\n",
       {"21:38 " + id + "only primitive types are allowed in `x-vantorel-globals` parameters: found ``"}},
      {"null first", "x-vantorel-globals:\n  parameters:\n    - {name: ids, in: query, schema: {type: ['null', string]}}\n",
       {"21:38 " + id + "only primitive types are allowed in `x-vantorel-globals` parameters: found `null`"}},
      // The reader checks the parameter itself: its finding is the only one.
      {"no name", "x-vantorel-globals:\n  parameters:\n    - {in: query, schema: {type: string}}\n",
       {"21:7 error validation-required-field `parameter.name` is required"}},
      {"collision, different schemas",
       "x-vantorel-globals:\n  parameters:\n    - {name: customer_id, in: header, schema: {type: string}}\n"
       "    - {name: customerId, in: query, schema: {type: integer}}\n"
       "    - {name: CustomerID, in: query, schema: {type: boolean}}\n",
       {"22:7 " + id + "`customerId` (`CustomerID`) will collide with `customer_id` (`CustomerID`) [line `21`], global parameters must be unique",
        "23:7 " + id + "`CustomerID` (`CustomerID`) will collide with `customer_id` (`CustomerID`) [line `21`], global parameters must be unique"}},
      {"collision, equal schemas",
       "x-vantorel-globals:\n  parameters:\n    - {name: customer_id, in: header, schema: {type: string}}\n"
       "    - {name: customerId, in: query, schema: {type: string}}\n",
       {}},
      {"server variable", "x-vantorel-globals:\n  parameters:\n    - {name: region, in: header, schema: {type: string}}\n",
       {"21:7 " + id + "global parameter `region` (`Region`) will collide with server variable `region` (`Region`) [line `6`], global parameters must be unique"}},
      {"path-level server variable", "x-vantorel-globals:\n  parameters:\n    - {name: tenant, in: header, schema: {type: string}}\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Findings(rule, std::string(kGlobalsHead) + c.globals), c.want) << c.name;
}

// A sequence where an object is expected fails in the reader, and the rule returns that error
// alone. Column 21 is the opening bracket of the list.
TEST(ValidateExtensionsTest, UnreadableGlobalsIsTheOnlyFinding) {
  ValidateExtensions rule;
  auto got = Findings(rule, std::string(kGlobalsHead) + "x-vantorel-globals: [1, 2]\n");
  EXPECT_EQ(got, V{"19:21 error validation-type-mismatch expected `object`, got `sequence`"});
}

// An empty target falls back to `go`, while a complete one keeps its template. The last
// expectation runs the rule with a target set on a document without globals.
TEST(ValidateExtensionsTest, SetTargetKeepsTheTarget) {
  ValidateExtensions rule;
  rule.SetTarget("typescript", "typescriptv2", "GA");
  EXPECT_EQ(EffectiveTarget({}).Target, "go");
  EXPECT_EQ(EffectiveTarget({"typescript", "typescriptv2", "GA"}).Template, "typescriptv2");
  EXPECT_TRUE(Findings(rule, std::string(kGlobalsHead)).empty());
}

}  // namespace
}  // namespace generator::validation
