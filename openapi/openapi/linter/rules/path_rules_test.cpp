/*
 * Tests the rules about path templates, together with the helper that guesses the type of a path
 * parameter. Short cases wrap a few path lines in a fixed header and compare the findings, while
 * the parameter rule gets a longer document of its own. The fix tests apply a fix and then inspect
 * either the YAML tree or the written text, including a case where the fix has to hold back.
 * Positions in the expected strings count lines from the start of the assembled document.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/linter/rules/paths_common.h"
#include "openapi/openapi/linter/rules/rules_test_util.h"

namespace openapi::openapi::linter::rules {
namespace {

using testing::Findings;
using testing::RoundTrip;
using Lines = std::vector<std::string>;

std::string PathsDoc(std::string_view paths) {
  return std::string("openapi: 3.1.0\ninfo: {title: t, version: \"1\"}\npaths:\n") + std::string(paths);
}

// The name becomes part of the test name, so it must be unique in the table and made of letters,
// digits or underscores.
struct PathCase {
  std::string name;
  std::string rule;
  std::string paths;
  Lines want;
};

class PathRules : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathRules, Findings) {
  const PathCase& c = GetParam();
  EXPECT_EQ(Findings(PathsDoc(c.paths), c.rule), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PathRules,
    ::testing::Values(
        PathCase{"AmbiguousPair", "semantic-no-ambiguous-paths",
             "  /users/{id}: {}\n  /users/{name}: {}\n  /users/{x}: {}\n  /users/{id}/: {}\n",
             {"5:18 error semantic-no-ambiguous-paths paths are ambiguous with one another: `/users/{id}` and `/users/{name}`",
              "6:15 error semantic-no-ambiguous-paths paths are ambiguous with one another: `/users/{id}` and `/users/{x}`",
              "6:15 error semantic-no-ambiguous-paths paths are ambiguous with one another: `/users/{name}` and `/users/{x}`"}},
        PathCase{"AmbiguousEmptyVariable", "semantic-no-ambiguous-paths", "  /a/{}: {}\n  /a/{id}: {}\n",
             {"5:12 error semantic-no-ambiguous-paths paths are ambiguous with one another: `/a/{}` and `/a/{id}`"}},
        PathCase{"AmbiguousQuiet", "semantic-no-ambiguous-paths", "  /users/{id}: {}\n  /Users/{id}: {}\n", {}},
        PathCase{"EmptyDeclaration", "semantic-path-declarations", "  /a/{}: {}\n  /a/{id}: {}\n",
             {"4:3 error semantic-path-declarations path \"/a/{}\" contains empty parameter declaration `{}`"}},
        PathCase{"Query", "semantic-path-query", "  /search?q=1: {}\n  /search: {}\n",
             {"4:3 error semantic-path-query path \"/search?q=1\" contains query string - use parameters array instead"}},
        PathCase{"TrailingSlash", "style-path-trailing-slash", "  /: {}\n  /users/: {}\n  /users: {}\n",
             {"5:3 warning style-path-trailing-slash path `/users/` must not end with a trailing slash"}},
        PathCase{"Verbs", "style-no-verbs-in-path",
             "  /users/get: {}\n  /get-users: {}\n  /users_delete: {}\n  /getUsers: {}\n  /users/GET: {}\n  /budget-items: {}\n",
             {"4:3 warning style-no-verbs-in-path path `/users/get` must not contain HTTP verb `get`",
              "5:3 warning style-no-verbs-in-path path `/get-users` must not contain HTTP verb `get-users`",
              "6:3 warning style-no-verbs-in-path path `/users_delete` must not contain HTTP verb `users_delete`",
              "8:3 warning style-no-verbs-in-path path `/users/GET` must not contain HTTP verb `GET`",
              "9:3 warning style-no-verbs-in-path path `/budget-items` must not contain HTTP verb `budget-items`"}},
        PathCase{"Kebab", "style-paths-kebab-case",
             "  /users/{userId}: {}\n  /files/{id}.json: {}\n  /Users/{id}/Sub_Items: {}\n  /a//b: {}\n",
             {"6:3 warning style-paths-kebab-case path segments `Users`, `Sub_Items` are not kebab-case"}}),
    [](const auto& info) { return info.param.name; });

// Each path covers one situation: no declaration or a wrong name under /users, a declaration in
// query instead of path under /orders, the same variable twice under /a, and a path without
// operations under /none.
constexpr std::string_view kParams = R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths:
  /users/{userId}:
    get:
      responses: {"200": {description: ok}}
    delete:
      parameters:
        - {name: id, in: path, required: true, schema: {type: string}}
      responses: {"200": {description: ok}}
  /orders/{orderUuid}/{name}:
    parameters:
      - {name: name, in: path, required: true, schema: {type: string}}
      - {name: orderUuid, in: query, schema: {type: string}}
    get:
      responses: {"200": {description: ok}}
  /a/{id}/b/{id}:
    put:
      responses: {"200": {description: ok}}
  /none/{x}:
    parameters:
      - {name: x, in: path, required: true, schema: {type: string}}
)";

TEST(PathParamsRule, UndeclaredAndUnusedParameters) {
  testing::Linted l = testing::Run(kParams, "semantic-path-params");
  // Positions are those of the operation, so an undeclared variable is reported for each operation
  // that lacks it. The orderUuid declared in query does not count. The last two lines are
  // identical because {id} occurs twice in its template, and /none gives nothing because there is
  // no operation to check.
  EXPECT_EQ(testing::Describe(l.findings),
            (Lines{"6:7 error semantic-path-params path parameter `{userId}` is not defined in operation parameters",
                   "8:7 error semantic-path-params path parameter `{userId}` is not defined in operation parameters",
                   "8:7 error semantic-path-params parameter `id` is declared as path parameter but not used in path "
                   "template `/users/{userId}`",
                   "16:7 error semantic-path-params path parameter `{orderUuid}` is not defined in operation parameters",
                   "19:7 error semantic-path-params path parameter `{id}` is not defined in operation parameters",
                   "19:7 error semantic-path-params path parameter `{id}` is not defined in operation parameters"}));
  // The lookups below reach index 3, so at least four findings must exist.
  ASSERT_GE(l.findings.size(), 4u);
  EXPECT_EQ(testing::FindingAt(l, 0)->Fix->Description(), "Add missing path parameter 'userId' (type: integer)");
  // A declared parameter that the template does not use is reported without a fix.
  EXPECT_EQ(testing::FindingAt(l, 2)->Fix, nullptr);
  EXPECT_EQ(testing::FindingAt(l, 3)->Fix->Description(),
            "Add missing path parameter 'orderUuid' (type: string, format: uuid)");
}

// A callback key is checked like a path. The variable runs up to the closing brace, so the slash
// inside the expression does not split it.
TEST(PathParamsRule, CallbackExpressionsAreTemplates) {
  constexpr std::string_view doc = R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths:
  /subscribe:
    post:
      responses: {"200": {description: ok}}
      callbacks:
        onEvent:
          "{$request.body#/callbackUrl}":
            post:
              responses: {"200": {description: ok}}
)";
  EXPECT_EQ(Findings(doc, "semantic-path-params"),
            (Lines{"11:15 error semantic-path-params path parameter `{$request.body#/callbackUrl}` is not defined in "
                   "operation parameters"}));
}

TEST(PathParamsRule, InferredTypes) {
  EXPECT_EQ(inferPathParamType("userId"), (std::pair<std::string, std::string>{"integer", ""}));
  // Only the ending is looked at, so paid counts as an id because it ends in those two letters.
  EXPECT_EQ(inferPathParamType("paid"), (std::pair<std::string, std::string>{"integer", ""}));
  // This name ends in id too, which shows that the guid test has to win over the suffix test.
  EXPECT_EQ(inferPathParamType("orderGUID"), (std::pair<std::string, std::string>{"string", "uuid"}));
  EXPECT_EQ(inferPathParamType("name"), (std::pair<std::string, std::string>{"string", ""}));
}

TEST(PathFixes, AddPathParameterRoundTrip) {
  // The first finding's fix adds userId to the get operation: two findings remain of the three
  // about /users/{userId}... and the others elsewhere.
  const std::string written = RoundTrip(kParams, "semantic-path-params", 0, {}, 5);
  // The get operation had no parameters key, so the fix creates the list. The document starts with
  // six findings and the fix settles one, leaving five.
  EXPECT_NE(written.find("name: userId\n          in: path\n          required: true\n          schema:\n            type: integer"),
            std::string::npos)
      << written;
}

// Here parameters exists but is a mapping, so an entry cannot simply be appended to it.
TEST(PathFixes, AddPathParameterReplacesANonSequence) {
  constexpr std::string_view doc = R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths:
  /u/{name}:
    get:
      parameters: {}
      responses: {"200": {description: ok}}
)";
  testing::Linted l = testing::Run(doc, "semantic-path-params");
  ASSERT_EQ(l.findings.size(), 1u);
  testing::ApplyFix(l, *testing::FindingAt(l, 0)->Fix, {});
  // Mapping content alternates keys and values. Index 5 of the root is the value of paths, after
  // openapi and info, and each following index 1 is the value of the first key: the path item,
  // then the get operation.
  const NodePtr params = ValueOf(l.doc->GetRootNode()->Content[5]->Content[1]->Content[1], "parameters");
  ASSERT_TRUE(params);
  ASSERT_EQ(params->Kind, support::yaml::Kind::Sequence);
  ASSERT_EQ(params->Content.size(), 1u);
  // The parameter is called name, which matches none of the id patterns, so the type falls back to
  // string.
  EXPECT_EQ(ValueOf(ValueOf(params->Content[0], "schema"), "type")->Value, "string");
}

TEST(PathFixes, TrailingSlashRoundTrip) {
  const std::string doc = PathsDoc("  /users//: {}\n  /items/: {}\n  /items: {}\n");
  testing::Linted l = testing::Run(doc, "style-path-trailing-slash");
  ASSERT_EQ(l.findings.size(), 2u);
  // The description of a change is a separate interface, so the cast yields null for a fix that
  // does not offer it.
  auto* change = dynamic_cast<ChangeDescriber*>(testing::FindingAt(l, 0)->Fix.get());
  ASSERT_TRUE(change);
  // All trailing slashes go at once, not just the last one.
  EXPECT_EQ(change->DescribeChange(), (std::pair<std::string, std::string>{"/users//", "/users"}));
  const std::string written = RoundTrip(doc, "style-path-trailing-slash", 0, {}, 1);
  EXPECT_NE(written.find("  /users: {}"), std::string::npos) << written;
  // /items/ would collide with /items: the fix leaves it.
  testing::Linted l2 = testing::Run(doc, "style-path-trailing-slash");
  auto* left = dynamic_cast<ChangeDescriber*>(testing::FindingAt(l2, 1)->Fix.get());
  ASSERT_TRUE(left);
  // An empty pair announces that the fix will change nothing.
  EXPECT_EQ(left->DescribeChange(), (std::pair<std::string, std::string>{}));
  testing::ApplyFix(l2, *testing::FindingAt(l2, 1)->Fix, {});
  // Renaming would have produced the same key twice in one mapping, so the original /items/ has to
  // survive.
  EXPECT_EQ(testing::Written(l2).find("/items: {}\n  /items: {}"), std::string::npos);
  EXPECT_NE(testing::Written(l2).find("/items/: {}"), std::string::npos);
}

}  // namespace
}  // namespace openapi::openapi::linter::rules
