/*
 * Exercises the OWASP rules on schema limits against one shared document, then tries their fixes.
 * The table part compares the complete list of findings for each rule, so a schema that is missing
 * from a list is a check that the rule accepts it. The fix part feeds answers in as strings, as a
 * user would type them, and checks the rewritten YAML along with the number of findings left. The
 * last test looks at the fix objects directly to see what a rejected answer does to their state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "openapi/openapi/linter/rules/rules_test_util.h"

namespace openapi::openapi::linter::rules {
namespace {

using testing::Findings;
using testing::RoundTrip;
using Lines = std::vector<std::string>;

// Each component on its own line, so that a finding's line names the schema (column 8).
constexpr std::string_view kLimits = R"y(openapi: 3.0.3
info: {title: t, version: "1"}
paths:
  /u/{userId}:
    get:
      parameters:
        - {name: userId, in: path, required: true, schema: {type: integer, format: int64, minimum: 1, maximum: 9}}
        - {name: X-Request-Id, in: header, schema: {type: string, maxLength: 5, format: uuid}}
        - {name: id, in: query, schema: {$ref: "#/components/schemas/Int"}}
      responses: {"200": {description: ok}}
components:
  schemas:
    Arr: {type: array, items: {type: string, enum: [a, b]}}
    Arr0: {type: array, maxItems: 0, items: {type: string, enum: [a]}}
    Str: {type: [string, "null"], enum: [], format: "", pattern: ""}
    Uuid: {type: string, format: uuid}
    Int: {type: integer, format: INT32, minimum: 0}
    Int2: {type: integer, format: int8, minimum: 0, exclusiveMaximum: false}
    Num: {type: number}
    Open: {type: object, additionalProperties: true}
    Schema: {type: object, additionalProperties: {}}
    Capped: {type: object, additionalProperties: true, maxProperties: 50}
    Closed: {type: object, additionalProperties: false}
    Untyped: {properties: {a: {type: string, const: ""}}}
)y";

// Pairs a rule id with the full list of findings it has to give on kLimits, in order.
struct LimitCase {
  std::string rule;
  Lines want;
};

class OwaspSchemaRules : public ::testing::TestWithParam<LimitCase> {};

TEST_P(OwaspSchemaRules, Findings) { EXPECT_EQ(Findings(kLimits, GetParam().rule), GetParam().want); }

// A keyword that is present but empty is where these rules differ. Str has an empty enum, format
// and pattern, and all three count as absent, so it is reported by both string rules. The empty
// const in Untyped and the maxItems of 0 in Arr0 do count. Formats are compared exactly, so INT32
// fails as int8 does. Capped still breaks the ban on additional properties, but its maxProperties
// satisfies the constrained rule. The numeric id finding at 7:60 points at the schema of the
// parameter, not at the parameter.
INSTANTIATE_TEST_SUITE_P(
    Table, OwaspSchemaRules,
    ::testing::Values(
        LimitCase{"owasp-array-limit", {"13:10 error owasp-array-limit schema of type `array` must specify `maxItems`"}},
        LimitCase{"owasp-string-limit",
                  {"15:10 error owasp-string-limit schema of type 'string' must specify maxLength, const, or enum to "
                   "prevent unbounded data",
                   "16:11 error owasp-string-limit schema of type 'string' must specify maxLength, const, or enum to "
                   "prevent unbounded data"}},
        LimitCase{"owasp-string-restricted",
                  {"15:10 error owasp-string-restricted schema of type `string` must specify `format`, `const`, `enum`, "
                   "or `pattern` to restrict content"}},
        LimitCase{"owasp-integer-format",
                  {"17:10 error owasp-integer-format schema of type `integer` must specify `format` as `int32` or `int64`",
                   "18:11 error owasp-integer-format schema of type `integer` must specify `format` as `int32` or `int64`"}},
        LimitCase{"owasp-integer-limit",
                  {"17:10 error owasp-integer-limit schema of type `integer` must specify `minimum` and `maximum` (or "
                   "`exclusiveMinimum` and `exclusiveMaximum`)"}},
        LimitCase{"owasp-no-additional-properties",
                  {"20:11 error owasp-no-additional-properties additionalProperties should not be set to true or define "
                   "a schema - set to false or omit it",
                   "21:13 error owasp-no-additional-properties additionalProperties should not be set to true or define "
                   "a schema - set to false or omit it",
                   "22:13 error owasp-no-additional-properties additionalProperties should not be set to true or define "
                   "a schema - set to false or omit it"}},
        LimitCase{"owasp-additional-properties-constrained",
                  {"20:11 hint owasp-additional-properties-constrained schema should define maxProperties when "
                   "additionalProperties is set to true or a schema",
                   "21:13 hint owasp-additional-properties-constrained schema should define maxProperties when "
                   "additionalProperties is set to true or a schema"}},
        LimitCase{"owasp-no-numeric-ids",
                  {"7:60 error owasp-no-numeric-ids parameter `userId` uses integer type for ID - use random IDs like "
                   "UUIDs instead of numeric IDs"}}));

TEST(OwaspSchemaFixes, RoundTrips) {
  // The fourth argument holds the answers the fix asks for, and the last is the number of findings
  // expected once it has been applied. Arr is the single finding here, so none remain.
  std::string w = RoundTrip(kLimits, "owasp-array-limit", 0, {"10"}, 0);
  EXPECT_NE(w.find("Arr: {type: array, items: {type: string, enum: [a, b]}, maxItems: 10}"), std::string::npos) << w;
  w = RoundTrip(kLimits, "owasp-integer-format", 0, {"int32"}, 1);
  EXPECT_NE(w.find("Int: {type: integer, format: int32, minimum: 0}"), std::string::npos) << w;
  // Answers are given as minimum, then maximum. The existing minimum of 0 is overwritten in place
  // with -5, while the absent maximum is appended. The format stays INT32 because a fix touches
  // just its own keywords.
  w = RoundTrip(kLimits, "owasp-integer-limit", 0, {"-5", "5"}, 0);
  EXPECT_NE(w.find("Int: {type: integer, format: INT32, minimum: -5, maximum: 5}"), std::string::npos) << w;
  w = RoundTrip(kLimits, "owasp-additional-properties-constrained", 0, {"20"}, 1);
  EXPECT_NE(w.find("Open: {type: object, additionalProperties: true, maxProperties: 20}"), std::string::npos) << w;
  // Three findings become two, since Open is flipped to false and Schema and Capped are left
  // alone.
  w = RoundTrip(kLimits, "owasp-no-additional-properties", 0, {}, 2);
  EXPECT_NE(w.find("Open: {type: object, additionalProperties: false}"), std::string::npos) << w;
  testing::Linted l = testing::Run(kLimits, "owasp-no-additional-properties");
  // Guards the lookup of index 1 below, which is the component named Schema.
  ASSERT_EQ(l.findings.size(), 3u);
  EXPECT_EQ(testing::FindingAt(l, 1)->Fix, nullptr);  // a schema object: nothing to flip
}

// A rejected answer must leave a fix as it was, so that a wrong entry cannot replace a good one or
// leave half a pair behind.
TEST(OwaspSchemaFixes, NumberAnswers) {
  testing::Linted l = testing::Run(kLimits, "owasp-string-limit");
  ASSERT_FALSE(l.findings.empty());
  // The reference points into the finding held by the Linted object, which therefore has to
  // outlive it.
  auto& fix = *testing::FindingAt(l, 0)->Fix;
  const std::vector<std::string> bad = {"12abc"}, good = {"12"};
  // An Error that tests false means success. The good answer goes first so that there is a stored
  // 12 for the bad one to threaten.
  ASSERT_FALSE(fix.SetInput(good));
  EXPECT_EQ(fix.SetInput(bad).Message(), "invalid number \"12abc\": strconv.ParseInt: parsing \"12abc\": invalid syntax");
  // The cast is unchecked and relies on the string limit rule attaching a setNumericPropertyFix.
  EXPECT_EQ(static_cast<setNumericPropertyFix&>(fix).value, 12);
  testing::Linted i = testing::Run(kLimits, "owasp-integer-limit");
  auto& limits = static_cast<setIntegerLimitsFix&>(*testing::FindingAt(i, 0)->Fix);
  const std::vector<std::string> half = {"1", "x"};
  EXPECT_EQ(limits.SetInput(half).Message(), "invalid maximum \"x\": strconv.ParseInt: parsing \"x\": invalid syntax");
  // The first answer, 1, is a valid number, yet minVal is still 0: neither bound is stored unless
  // both parse.
  EXPECT_EQ(limits.minVal, 0);
  EXPECT_EQ(limits.maxVal, 0);
}

}  // namespace
}  // namespace openapi::openapi::linter::rules
