// Operation-id and parameter uniqueness across a whole document.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/openapi/openapi.h"
#include "openapi/openapi/test_util.h"
#include "openapi/openapi/utils.h"
#include "support/context.h"

namespace openapi::openapi {
namespace {

constexpr std::string_view kHead = "openapi: 3.2.0\ninfo: {title: t, version: \"1\"}\n";

// The findings of validating the document whose rule is one of the two uniqueness rules.
std::vector<std::string> Unique(OpenAPI& doc) {
  // Validation may report other rules for these small documents. Keeping just the lines with the
  // prefix that both uniqueness rules share leaves the expectations independent of them.
  std::vector<std::string> out;
  for (const auto& line : testing::Describe(doc.Validate(support::Context())))
    if (line.find("validation-operation-") != std::string::npos) out.push_back(line);
  return out;
}

// Gives null when loading fails, after recording the failure, so callers assert on the pointer
// before using it.
std::shared_ptr<OpenAPI> LoadBody(std::string_view body) {
  auto loaded = UnmarshalBytes(support::Context(), std::string(kHead) + std::string(body));
  EXPECT_TRUE(loaded.has_value());
  return loaded ? loaded->first : nullptr;
}

TEST(Uniqueness, Table) {
  const testing::Case cases[] = {
      {"same id on two paths: one finding, on the second",
       R"(paths:
  /a: {get: {operationId: list, responses: {"200": {description: ok}}}}
  /b: {post: {operationId: list, responses: {"200": {description: ok}}}}
)",
       {"5:28 validation-operation-id-unique the `post` operation at path `/b` contains a duplicate operationId `list`"}},
      {"ids differing in case",
       R"(paths:
  /a: {get: {operationId: list, responses: {"200": {description: ok}}}}
  /b: {post: {operationId: List, responses: {"200": {description: ok}}}}
)",
       {}},
      {"the same id in a webhook and under paths",
       R"(paths:
  /a: {get: {operationId: list, responses: {"200": {description: ok}}}}
webhooks:
  hook: {post: {operationId: list, responses: {"200": {description: ok}}}}
)",
       {}},
      {"an additional operation takes part in both checks",
       R"(paths:
  /a:
    get: {operationId: list, responses: {"200": {description: ok}}}
    additionalOperations:
      Query:
        operationId: list
        parameters: [{name: q, in: query}, {name: q, in: query}]
        responses: {"200": {description: ok}}
)",
       {"8:22 validation-operation-id-unique the `Query` operation at path `/a` contains a duplicate operationId `list`",
        "9:44 validation-operation-parameters parameter \"q\" is duplicated in QUERY operation at path \"/a\""}},
      {"two query limits in one operation",
       R"(paths:
  /items:
    get:
      parameters: [{name: limit, in: query}, {name: limit, in: query}]
      responses: {"200": {description: ok}}
)",
       {"6:46 validation-operation-parameters parameter \"limit\" is duplicated in GET operation at path \"/items\""}},
      {"two in the path item's own list",
       R"(paths:
  /items:
    parameters: [{name: limit, in: query}, {name: limit, in: query}]
)",
       {"5:44 validation-operation-parameters parameter \"limit\" is duplicated in path \"/items\""}},
      {"one at path level and one at operation level",
       R"(paths:
  /items:
    parameters: [{name: limit, in: query}]
    get:
      parameters: [{name: limit, in: query}]
      responses: {"200": {description: ok}}
)",
       {}},
      {"one name in query and in header, and names differing in case",
       R"(paths:
  /items:
    parameters: [{name: limit, in: query}, {name: limit, in: header}, {name: Limit, in: query}]
)",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = LoadBody(c.yaml);
    // A body that fails to load ends the whole table, since there is nothing to validate; a
    // mismatch in the findings lets the remaining rows run.
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Unique(*doc), c.want);
  }
}

// The same document is validated twice, before and after resolving. At first the `$ref` entry
// yields no parameter object, so the list holds a single `limit`.
TEST(Uniqueness, ReferencedParametersCountOnceResolved) {
  auto doc = LoadBody(R"(paths:
  /items:
    get:
      parameters:
        - {name: limit, in: query}
        - {$ref: '#/components/parameters/Limit'}
      responses: {"200": {description: ok}}
components:
  parameters:
    Limit: {name: limit, in: query}
)");
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(Unique(*doc).empty());
  ASSERT_FALSE(doc->ResolveAllReferences(support::Context(), {}).Err);
  EXPECT_EQ(Unique(*doc), (std::vector<std::string>{
                              "12:12 validation-operation-parameters parameter \"limit\" is duplicated in GET "
                              "operation at path \"/items\""}));
}

// The shared path item is met twice, through the reference at `/a` and at its own place under
// `components`, so its doubled `q` is reported for each key. Its `get` has a doubled `p` and an id
// equal to the one under `/b`, yet neither gives a finding: the walk does not enter the reference,
// and the location under `components` supplies no method and path.
TEST(Uniqueness, ReferencedPathItemIsCheckedUnderBothKeysAndItsOperationsUnderNeither) {
  auto doc = LoadBody(R"(paths:
  /a: {$ref: '#/components/pathItems/Shared'}
  /b: {get: {operationId: list, responses: {"200": {description: ok}}}}
components:
  pathItems:
    Shared:
      parameters: [{name: q, in: query}, {name: q, in: query}]
      get:
        operationId: list
        parameters: [{name: p, in: query}, {name: p, in: query}]
        responses: {"200": {description: ok}}
)");
  ASSERT_NE(doc, nullptr);
  ASSERT_FALSE(doc->ResolveAllReferences(support::Context(), {}).Err);
  auto got = Unique(*doc);
  // The size is asserted first because the next lines index both entries.
  ASSERT_EQ(got.size(), 2u) << ::testing::PrintToString(got);
  EXPECT_NE(got[0].find("parameter \"q\" is duplicated in path \"/a\""), std::string::npos) << got[0];
  // The reported key is the component's name here, as the parent key of that location is `Shared`
  // and not a URL path.
  EXPECT_NE(got[1].find("parameter \"q\" is duplicated in path \"Shared\""), std::string::npos) << got[1];
}

}  // namespace
}  // namespace openapi::openapi
