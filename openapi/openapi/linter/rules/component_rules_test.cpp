#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "openapi/openapi/linter/rules/rules_test_util.h"

namespace openapi::openapi::linter::rules {
namespace {

using testing::Findings;
using testing::RoundTrip;
using Lines = std::vector<std::string>;

// The entries mark the edges of the rule. C's description of two blanks counts as present, while
// R's empty string counts as missing. The boolean schema T, the unresolved Broken, the callback CB
// and the path item PI give no finding.
constexpr std::string_view kDescriptions = R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths: {}
components:
  schemas:
    A: {type: string}
    B: {$ref: "#/components/schemas/A"}
    C: {type: string, description: "  "}
    T: true
  parameters:
    P: {name: p, in: query, schema: {type: string}}
    Described: {name: d, in: query, description: d, schema: {type: string}}
    ToDescribed: {$ref: "#/components/parameters/Described"}
    ToP: {$ref: "#/components/parameters/P"}
    Broken: {$ref: "#/components/parameters/Missing"}
  responses:
    R: {description: ""}
  callbacks:
    CB: {}
  pathItems:
    PI: {}
)";

// ToDescribed passes because the parameter it refers to has a description, and ToP is reported
// because P has none. The schema B is judged by its own keys beside the `$ref`.
TEST(ComponentDescriptionRule, FindingsInKindAndMapOrder) {
  EXPECT_EQ(Findings(kDescriptions, "style-component-description"),
            (Lines{"6:5 hint style-component-description `schemas` component `A` is missing a description",
                   "7:5 hint style-component-description `schemas` component `B` is missing a description",
                   "11:5 hint style-component-description `parameters` component `P` is missing a description",
                   "14:5 hint style-component-description `parameters` component `ToP` is missing a description",
                   "17:5 hint style-component-description `responses` component `R` is missing a description"}));
  EXPECT_TRUE(Findings("openapi: 3.1.0\ninfo: {title: t, version: \"1\"}\npaths: {}\n", "style-component-description").empty());
}

TEST(ComponentDescriptionRule, FixesWriteIntoTheJudgedObject) {
  testing::Linted l = testing::Run(kDescriptions, "style-component-description");
  ASSERT_EQ(l.findings.size(), 5u);
  EXPECT_EQ(testing::FindingAt(l, 3)->Fix->Description(), "Add description to parameter 'ToP'");
  EXPECT_EQ(testing::FindingAt(l, 3)->Fix->Prompts()[0].Message, "Enter description for parameter 'ToP'");
  // B's fix writes beside its $ref; ToP's fix writes into the parameter P it refers to.
  std::string w = RoundTrip(kDescriptions, "style-component-description", 1, {"the b"}, 4);
  EXPECT_NE(w.find("B: {$ref: \"#/components/schemas/A\", description: the b}"), std::string::npos) << w;
  // Three of the five findings remain here, because P and ToP both read the description now
  // written into P. Fixing B above settles one finding and leaves four.
  w = RoundTrip(kDescriptions, "style-component-description", 3, {"the p"}, 3);
  EXPECT_NE(w.find("P: {name: p, in: query, schema: {type: string}, description: the p}"), std::string::npos) << w;
  // The empty answer list is refused by its count, before the fix stores anything.
  EXPECT_EQ(testing::FindingAt(l, 0)->Fix->SetInput({}).Message(), "expected 1 response, got 0");
}

// Pet is used through a reference to a part of it, Used through `api.yaml#`, key through a
// security requirement, Marked through the boolean `x-used: true`, and Self through its own
// reference. Elsewhere stays unused because the reference to that name goes to `other.yaml`, and
// QuotedMark because its mark is a string and not a boolean.
constexpr std::string_view kUnused = R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths:
  /pets:
    get:
      security: [{key: []}]
      parameters: [{$ref: "api.yaml#/components/parameters/Used"}]
      responses:
        "200":
          description: ok
          content:
            application/json:
              schema: {$ref: "#/components/schemas/Pet/properties/name"}
        "400": {$ref: "other.yaml#/components/responses/Elsewhere"}
components:
  schemas:
    Pet: {type: object, properties: {name: {type: string}}}
    A: {type: string}
    B: {type: object, properties: {a: {$ref: "#/components/schemas/A"}}}
    Self: {type: object, properties: {me: {$ref: "#/components/schemas/Self"}}}
    Marked: {type: string, x-used: true}
    QuotedMark: {type: string, x-used: "true"}
    "a/b": {type: string}
  parameters:
    Used: {name: u, in: query, schema: {type: string}}
    Unresolved: {$ref: "#/components/parameters/Nowhere"}
  responses:
    Elsewhere: {description: e}
  securitySchemes:
    key: {type: apiKey, name: k, in: header}
    other: {type: apiKey, name: o, in: header}
)";

// A is used only by B, which nothing uses: both are unused, as `remove-unused` removes both.
TEST(UnusedComponentRule, Findings) {
  EXPECT_EQ(Findings(kUnused, "semantic-unused-component"),
            (Lines{"18:5 warning semantic-unused-component `#/components/schemas/A` is potentially unused or has been orphaned",
                   "19:5 warning semantic-unused-component `#/components/schemas/B` is potentially unused or has been orphaned",
                   "22:5 warning semantic-unused-component `#/components/schemas/QuotedMark` is potentially unused or has been orphaned",
                   "23:5 warning semantic-unused-component `#/components/schemas/a~1b` is potentially unused or has been orphaned",
                   "26:5 warning semantic-unused-component `#/components/parameters/Unresolved` is potentially unused or has been orphaned",
                   "28:5 warning semantic-unused-component `#/components/responses/Elsewhere` is potentially unused or has been orphaned",
                   "31:5 warning semantic-unused-component `#/components/securitySchemes/other` is potentially unused or has been orphaned"}));
}

TEST(UnusedComponentRule, RemovalNeedsExactYes) {
  testing::Linted l = testing::Run(kUnused, "semantic-unused-component");
  ASSERT_EQ(l.findings.size(), 7u);
  // Index 3 is the schema `a/b`. The texts show it as a JSON Pointer, in which `/` is written
  // `~1`.
  auto& fix = *testing::FindingAt(l, 3)->Fix;
  EXPECT_EQ(fix.Description(), "Remove unused component #/components/schemas/a~1b");
  EXPECT_EQ(fix.Prompts()[0].Message, "Remove unused component #/components/schemas/a~1b?");
  // The three refusals run in turn on the same loaded document, so each must leave the entry in
  // place for the next.
  for (std::string answer : {"yes", "YES", "No"}) {
    testing::ApplyFix(l, fix, {answer});
    EXPECT_NE(testing::Written(l).find("\"a/b\""), std::string::npos) << answer;
  }
  // "Yes" removes the entry with its unescaped name, the others stay in order.
  const std::string w = RoundTrip(kUnused, "semantic-unused-component", 3, {"Yes"}, 6);
  EXPECT_EQ(w.find("a/b"), std::string::npos) << w;
  EXPECT_NE(w.find("    QuotedMark: {type: string, x-used: \"true\"}\n  parameters:"), std::string::npos) << w;
}

// The absolute reference begins with the `$self` address and so points into this document. Nothing
// else refers to R, so the empty result rests on that match.
TEST(UnusedComponentRule, SelfNamesTheDocument) {
  constexpr std::string_view doc = R"(openapi: 3.2.0
$self: https://example.com/api.yaml
info: {title: t, version: "1"}
paths:
  /a:
    get:
      responses:
        "200": {$ref: "https://example.com/api.yaml#/components/responses/R"}
components:
  responses:
    R: {description: r}
)";
  EXPECT_TRUE(Findings(doc, "semantic-unused-component").empty());
}

}  // namespace
}  // namespace openapi::openapi::linter::rules
