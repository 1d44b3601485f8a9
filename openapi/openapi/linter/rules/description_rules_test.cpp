/*
 * Checks rules about summaries, descriptions, reference siblings and examples against exact
 * finding lines. One shared document serves a table in which each row names a rule and the
 * findings it must give; since a row lists the complete result, places that must stay silent are
 * tested by their absence. Separate tests cover the version limits of one rule, the written result
 * of a description fix, and missing examples.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "openapi/openapi/linter/rules/rules_test_util.h"

namespace openapi::openapi::linter::rules {
namespace {

using testing::Findings;
using Lines = std::vector<std::string>;

// Near misses sit beside the hits. `Tag` and `tag` differ in case and `" x"` and `x` by a blank,
// so neither pair is a duplicate. `medieval(` is a hit because the search for `eval(` ignores word
// borders, while `EVAL(` and `eval (` are none. `<scripts` contains `<script` and is enough for a
// finding in S.
constexpr std::string_view kDescriptionTexts = R"y(openapi: 3.1.0
info: {title: t, version: "1", summary: Same, description: Same}
tags:
  - {name: a, summary: Tag, description: tag}
paths:
  /users/{id}:
    summary: " x"
    description: x
    parameters:
      - {name: id, in: path, required: true, schema: {type: string}}
    get:
      summary: Lists
      description: Lists
      parameters:
        - {name: limit, in: query, description: "", schema: {type: integer}}
        - {name: q, in: query, description: "medieval(", schema: {type: string}}
      responses:
        "200":
          description: "<script src=x> and eval(1)"
components:
  parameters:
    Bare: {name: bare, in: query, schema: {type: string}}
  responses:
    S: {description: "EVAL( eval ( <SCRIPT <scripts"}
)y";

struct DescriptionCase {
  std::string rule;
  Lines want;
};

class DescriptionRules : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(DescriptionRules, Findings) { EXPECT_EQ(Findings(kDescriptionTexts, GetParam().rule), GetParam().want); }

// In the last row, `id` belongs to the path item, so its message names no operation, and `limit`
// is reported because its description is an empty string. The finding for `id` points at the
// parameter, the one for `limit` at the empty value. The undescribed component parameter Bare
// gives no finding.
INSTANTIATE_TEST_SUITE_P(
    Table, DescriptionRules,
    ::testing::Values(
        DescriptionCase{"style-description-duplication",
                        {"2:41 warning style-description-duplication summary is identical to description in /info",
                         "12:16 warning style-description-duplication summary is identical to description in "
                         "/paths/~1users~1{id}/get"}},
        DescriptionCase{"semantic-no-eval-in-markdown",
                        {"16:45 error semantic-no-eval-in-markdown description contains content with `eval\\(`, forbidden",
                         "19:24 error semantic-no-eval-in-markdown description contains content with `eval\\(`, forbidden"}},
        DescriptionCase{"semantic-no-script-tags-in-markdown",
                        {"19:24 error semantic-no-script-tags-in-markdown description contains content with `<script`, "
                         "forbidden",
                         "24:22 error semantic-no-script-tags-in-markdown description contains content with `<script`, "
                         "forbidden"}},
        DescriptionCase{"style-oas3-parameter-description",
                        {"10:9 warning style-oas3-parameter-description parameter `id` is missing a description",
                         "15:49 warning style-oas3-parameter-description parameter `limit` in `get /users/{id}` is "
                         "missing a description"}}));

TEST(DescriptionRules, RefSiblingsOnlyIn30) {
  constexpr std::string_view schemas = R"(
info: {title: t, version: "1"}
paths: {}
components:
  schemas:
    A: {type: string}
    B: {$ref: "#/components/schemas/A", description: b}
    C: {$ref: "#/components/schemas/A"}
)";
  EXPECT_EQ(Findings("openapi: 3.0.3" + std::string(schemas), "style-no-ref-siblings"),
            Lines{"7:8 warning style-no-ref-siblings schema contains $ref with sibling properties, which is not allowed "
                  "in OAS 3.0.x"});
  auto rule = testing::MakeBuiltin("style-no-ref-siblings");
  // The limit to 3.0.x is tested through the list of versions that the rule declares.
  EXPECT_EQ(rule->Versions(), (std::vector<std::string>{"3.0.0", "3.0.1", "3.0.2", "3.0.3"}));
}

TEST(DescriptionRules, ParameterDescriptionFixRoundTrip) {
  testing::Linted l = testing::Run(kDescriptionTexts, "style-oas3-parameter-description");
  ASSERT_EQ(l.findings.size(), 2u);
  EXPECT_EQ(testing::FindingAt(l, 1)->Fix->Description(), "Add description to parameter 'limit'");
  // The fix fills the empty description where it stands, before `schema`. The finding for `id` is
  // the one that remains.
  const std::string w = testing::RoundTrip(kDescriptionTexts, "style-oas3-parameter-description", 1, {"Page size"}, 1);
  EXPECT_NE(w.find("{name: limit, in: query, description: Page size, schema: {type: integer}}"), std::string::npos) << w;
}

// An object schema needs no example where its parent has one, as with `r` and the JSON media type,
// and the `default` of D also suffices. An example inside the schema does not serve the parameter,
// so `q` is reported. The string schemas N and `s` are not.
constexpr std::string_view kExamples = R"y(openapi: 3.1.0
info: {title: t, version: "1"}
paths:
  /a:
    get:
      parameters:
        - {name: q, in: query, schema: {type: string, example: x}}
        - {name: r, in: query, example: 1, schema: {type: object}}
        - $ref: "#/components/parameters/P"
        - $ref: "#/components/parameters/P"
      responses:
        "200":
          description: ok
          content:
            application/json:
              example: {}
              schema: {type: object}
            text/plain:
              schema: {type: [object, "null"]}
components:
  schemas:
    O: {type: object, properties: {s: {type: string}}}
    D: {type: object, default: {}}
    N: {type: string}
  parameters:
    P: {name: p, in: query, schema: {type: string}}
)y";

TEST(ExampleMissingRule, Findings) {
  EXPECT_EQ(Findings(kExamples, "oas3-example-missing"),
            (Lines{"19:23 hint oas3-example-missing schema is missing `example` or `examples`",
                   "22:8 hint oas3-example-missing schema is missing `example` or `examples`",
                   "7:11 hint oas3-example-missing parameter is missing `example` or `examples`",
                   "26:8 hint oas3-example-missing parameter is missing `example` or `examples`",
                   "19:15 hint oas3-example-missing media type is missing `example` or `examples`"}));
  EXPECT_TRUE(Findings("openapi: 3.1.0\ninfo: {title: t, version: \"1\"}\npaths: {}\n", "oas3-example-missing").empty());
}

}  // namespace
}  // namespace openapi::openapi::linter::rules
