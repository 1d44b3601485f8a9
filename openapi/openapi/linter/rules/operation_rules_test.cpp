/*
 * Runs the operation and link rules over small YAML documents and compares complete finding lines,
 * including position and severity. One shared document serves a table of cases, one per rule, and
 * the fix tests reuse it. Those tests apply a fix, write the document out again and look at the
 * resulting text. Because whole lists are compared, an extra, missing or reordered finding fails a
 * case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "openapi/openapi/linter/rules/rules_test_util.h"
#include "openapi/openapi/tag.h"

namespace openapi::openapi::linter::rules {
namespace {

using testing::Findings;
using Lines = std::vector<std::string>;

constexpr std::string_view kOperations = R"(openapi: 3.1.0
info: {title: t, version: "1"}
tags: [{name: pets}]
paths:
  /users:
    get:
      tags: [a, a]
      responses: {4XX: {description: e}, default: {description: e}}
    post:
      operationId: listUsers
      tags: [pets]
      responses: {"+404": {description: e}, "200": {description: ok}}
    put:
      operationId: "bad id%"
      summary: s
      responses: {2XX: {description: ok}, 5XX: {description: e}}
    patch:
      operationId: a/b:c
      description: d
      responses:
        200: {description: ok}
    delete:
      operationId: del
      responses:
        404: {description: gone}
      callbacks:
        cb:
          "{$request.body#/url}":
            post:
              tags: [x, y]
              responses: {"200": {description: ok}}
webhooks:
  hook:
    post:
      responses: {"200": {description: ok}}
)";

// Each entry of `want` reads "line:column severity rule message", in the order the findings are
// reported.
struct OperationCase {
  std::string rule;
  Lines want;
};

class OperationRules : public ::testing::TestWithParam<OperationCase> {};

TEST_P(OperationRules, Findings) { EXPECT_EQ(Findings(kOperations, GetParam().rule), GetParam().want); }

// Some rows pin what is not reported. The quoted "+404" in `post` and the integer 404 in `delete`
// satisfy the error-response rule, but the 5XX in `put` does not. `default` is no success
// response. The callback and webhook operations appear under the description rule, yet their
// missing ids are not reported. Tag `a` is listed twice, at 7:14 and 7:17, because each use gets
// its own finding.
INSTANTIATE_TEST_SUITE_P(
    Table, OperationRules,
    ::testing::Values(
        OperationCase{"semantic-operation-operation-id",
                      {"7:7 warning semantic-operation-operation-id the `GET` operation does not contain an `operationId`"}},
        OperationCase{"semantic-operation-id-valid-in-url",
                      {"14:20 error semantic-operation-id-valid-in-url operationId `bad id%` contains characters that "
                       "are not URL-friendly"}},
        OperationCase{"style-operation-description",
                      {"7:7 warning style-operation-description the `GET` /users is missing a description or summary",
                       "10:7 warning style-operation-description the listUsers is missing a description or summary",
                       "23:7 warning style-operation-description the del is missing a description or summary",
                       "30:15 warning style-operation-description the  is missing a description or summary",
                       "35:7 warning style-operation-description the `POST`  is missing a description or summary"}},
        // A range code stands for its class: 4XX is a client error response, 2XX a success.
        OperationCase{"style-operation-error-response",
                      {"16:18 warning style-operation-error-response operation must define at least one 4xx error response",
                       "21:9 warning style-operation-error-response operation must define at least one 4xx error response",
                       "31:26 warning style-operation-error-response operation must define at least one 4xx error response",
                       "35:18 warning style-operation-error-response operation must define at least one 4xx error response"}},
        OperationCase{"style-operation-singular-tag",
                      {"7:13 warning style-operation-singular-tag the `GET` operation at path `/users` contains more than "
                       "one tag (2 is too many)"}},
        OperationCase{"style-operation-success-response",
                      {"8:7 warning style-operation-success-response operation `undefined operation (no operationId)` "
                       "must define at least a single `2xx` or `3xx` response",
                       "20:7 warning style-operation-success-response operation `a/b:c` uses an `integer` instead of a "
                       "`string` for response code `200`",
                       "24:7 warning style-operation-success-response operation `del` uses an `integer` instead of a "
                       "`string` for response code `404`"}},
        OperationCase{"style-operation-tag-defined",
                      {"7:14 warning style-operation-tag-defined tag `a` for `GET` /users operation is not defined as a "
                       "global tag",
                       "7:17 warning style-operation-tag-defined tag `a` for `GET` /users operation is not defined as a "
                       "global tag"}},
        OperationCase{"style-operation-tags",
                      {"14:7 warning style-operation-tags the bad id% is missing tags",
                       "18:7 warning style-operation-tags the a/b:c is missing tags",
                       "23:7 warning style-operation-tags the del is missing tags",
                       "35:7 warning style-operation-tags the `POST`  is missing tags"}}));

TEST(OperationFixes, DescriptionLabelAndTagRoundTrip) {
  testing::Linted l = testing::Run(kOperations, "style-operation-description");
  // Stops the test here if nothing was found, since the next line reads the first finding.
  ASSERT_FALSE(l.findings.empty());
  EXPECT_EQ(testing::FindingAt(l, 0)->Fix->Description(), "Add description to operation `GET` /users");
  std::string w = testing::RoundTrip(kOperations, "style-operation-description", 0, {"Lists users"}, 4);
  // The searched text runs on into `post:`, so it also proves that the new key lands at the end of
  // the `get` operation.
  EXPECT_NE(w.find("      description: Lists users\n    post:"), std::string::npos) << w;
  // The tag fix appends on every application.
  w = testing::RoundTrip(kOperations, "style-operation-tags", 0, {"users"}, 3, /*repeats_change=*/true);
  // Finding 0 of this rule is the `put` operation, which had no `tags` key, so the fix has to
  // create the list as well.
  EXPECT_NE(w.find("      tags:\n        - users\n"), std::string::npos) << w;
}

TEST(OperationFixes, GlobalTagAddedOnce) {
  testing::Linted l = testing::Run(kOperations, "style-operation-tag-defined");
  // The two findings are the two uses of `a` in `get`. Both carry a fix for the same global tag,
  // which is the duplicate case this test needs.
  ASSERT_EQ(l.findings.size(), 2u);
  auto& first = *testing::FindingAt(l, 0)->Fix;
  EXPECT_EQ(first.Description(), "Add tag `a` to global tags");
  // This fix is no `NodeFix`: it changes the document model, which is why the checks below read
  // `l.doc` and write with `model_edit`.
  EXPECT_FALSE(dynamic_cast<NodeFix*>(&first));
  testing::ApplyFix(l, first, {});
  testing::ApplyFix(l, *testing::FindingAt(l, 1)->Fix, {});
  // `pets` plus a single `a`: the second fix found the tag present and added nothing.
  ASSERT_EQ(l.doc->Tags.size(), 2u);
  EXPECT_EQ(l.doc->Tags[1]->Name, "a");
  const std::string w = testing::Written(l, /*model_edit=*/true);
  // Linting the written text again shows that the added tag reaches the output and settles both
  // findings.
  EXPECT_TRUE(testing::Findings(w, "style-operation-tag-defined").empty()) << w;
  int other = 0;
  // Applying the fix to something other than the document must give an error that names both
  // types.
  EXPECT_EQ(first.Apply(support::reflect::AnyRef::Of(other)).Message(), "expected *openapi.OpenAPI, got *int");
}

TEST(LinkOperationRule, UnknownOperationIds) {
  constexpr std::string_view doc = R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths:
  /a:
    get:
      operationId: getA
      responses:
        "200":
          description: ok
          links:
            good: {operationId: getA}
            bad: {operationId: nope}
            viaRef: {$ref: "#/components/links/L"}
components:
  links:
    L: {operationId: missing}
)";
  EXPECT_EQ(Findings(doc, "semantic-link-operation"),
            (Lines{"12:32 error validation-operation-not-found link.operationId value `nope` does not exist in document",
                   "16:22 error validation-operation-not-found link.operationId value `missing` does not exist in "
                   "document"}));
}

}  // namespace
}  // namespace openapi::openapi::linter::rules
