/*
 * Checks the OWASP rules about responses by running one rule at a time over a small YAML document
 * and comparing the findings with expected text. The table cases share one document, so a rule has
 * to report its own gaps there and stay quiet about the rest. The two fix tests go further: they
 * apply the fix of one finding, chosen by index, then look at the rewritten YAML and at how many
 * findings are left. Findings are compared as whole strings, so position, severity, wording and
 * order are all part of the contract.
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

// Expected positions count from the first line of this string, so inserting or moving a line
// shifts the numbers in the table. The three operations differ on purpose: get has almost nothing,
// put covers validation errors through the 4XX range, and post reaches its 401 through a reference
// and has a 500 whose reference has no target.
constexpr std::string_view kResponses = R"y(openapi: 3.1.0
info: {title: t, version: "1"}
paths:
  /a:
    get:
      responses:
        "200": {description: ok}
        default: {description: d}
    put:
      responses:
        "401": {description: no}
        4XX: {description: e}
        "429": {description: slow, content: {application/json: {}}, headers: {retry-after: {schema: {type: integer}}}}
    post:
      responses:
        "401": {$ref: "#/components/responses/Unauth"}
        "422": {description: bad}
        "500": {$ref: "#/components/responses/Missing"}
        "201": {description: made, headers: {X-RateLimit-Remaining: {schema: {type: integer}}}}
        "204": {description: none, headers: {RateLimit: {schema: {type: integer}}}}
components:
  responses:
    Unauth: {description: u, content: {application/json: {}}}
)y";

struct OwaspResponseCase {
  std::string rule;
  Lines want;
};

class OwaspResponseRules : public ::testing::TestWithParam<OwaspResponseCase> {};

TEST_P(OwaspResponseRules, Findings) { EXPECT_EQ(Findings(kResponses, GetParam().rule), GetParam().want); }

// In the rate-limit case the post 401 is reported at 23:13, where the referenced Unauth component
// stands, and before 17:16, so the order follows the responses and not the line numbers. The
// dangling 500 gives no rate-limit finding, yet its key is enough for the 500 rule. A response
// without headers gets the short message; 201 has X-RateLimit-Remaining, which is not in the
// accepted list, and gets the long one. The 204 passes with RateLimit.
INSTANTIATE_TEST_SUITE_P(
    Table, OwaspResponseRules,
    ::testing::Values(
        OwaspResponseCase{"owasp-define-error-responses-401",
                          {"7:9 warning owasp-define-error-responses-401 operation get /a is missing 401 Unauthorized "
                           "error response",
                           "11:30 warning owasp-define-error-responses-401 operation put /a has 401 response but missing "
                           "content schema"}},
        OwaspResponseCase{"owasp-define-error-responses-429",
                          {"7:9 warning owasp-define-error-responses-429 operation get /a is missing 429 Too Many Requests "
                           "response",
                           "16:9 warning owasp-define-error-responses-429 operation post /a is missing 429 Too Many "
                           "Requests response"}},
        OwaspResponseCase{"owasp-define-error-responses-500",
                          {"7:9 warning owasp-define-error-responses-500 operation get /a is missing 500 Internal Server "
                           "Error response",
                           "11:9 warning owasp-define-error-responses-500 operation put /a is missing 500 Internal Server "
                           "Error response"}},
        OwaspResponseCase{"owasp-define-error-validation",
                          {"7:9 warning owasp-define-error-validation operation get /a is missing validation error "
                           "response (should have 400, 422, or 4XX)"}},
        OwaspResponseCase{"owasp-rate-limit",
                          {"7:16 error owasp-rate-limit response 200 for operation get /a is missing rate limiting headers",
                           "11:16 error owasp-rate-limit response 401 for operation put /a is missing rate limiting headers",
                           "12:14 error owasp-rate-limit response 4XX for operation put /a is missing rate limiting headers",
                           "13:16 error owasp-rate-limit response 429 for operation put /a is missing rate limiting headers "
                           "(expected one of: X-RateLimit-Limit, X-Rate-Limit-Limit, RateLimit-Limit, RateLimit-Reset, "
                           "RateLimit)",
                           "23:13 error owasp-rate-limit response 401 for operation post /a is missing rate limiting headers",
                           "17:16 error owasp-rate-limit response 422 for operation post /a is missing rate limiting headers",
                           "19:16 error owasp-rate-limit response 201 for operation post /a is missing rate limiting headers "
                           "(expected one of: X-RateLimit-Limit, X-Rate-Limit-Limit, RateLimit-Limit, RateLimit-Reset, "
                           "RateLimit)"}},
        OwaspResponseCase{"owasp-rate-limit-retry-after", {}}));

TEST(OwaspResponseFixes, ErrorResponseRoundTrips) {
  std::string w = RoundTrip(kResponses, "owasp-define-error-responses-401", 0, {}, 2);  // the added 401 has no body yet
  // The new key goes after the last existing response, at the same indentation and in quotes. Two
  // findings remain because get has moved from lacking a 401 to having one without content, while
  // put is unchanged.
  EXPECT_NE(w.find("        default: {description: d}\n        \"401\":\n          description: Unauthorized\n"),
            std::string::npos)
      << w;
  w = RoundTrip(kResponses, "owasp-define-error-validation", 0, {}, 0);
  EXPECT_NE(w.find("\"400\":\n          description: Bad Request\n"), std::string::npos) << w;
}

// Covers both shapes the fix meets: a response with no headers at all, and one that already has a
// headers mapping.
TEST(OwaspResponseFixes, RetryAfter) {
  constexpr std::string_view doc = R"y(openapi: 3.1.0
info: {title: t, version: "1"}
paths:
  /a:
    get:
      responses:
        "429": {description: slow}
    put:
      responses:
        "429": {description: slow, headers: {RETRY-AFTER: {schema: {type: integer}}}}
)y";
  EXPECT_EQ(Findings(doc, "owasp-rate-limit-retry-after"),
            (Lines{"7:16 error owasp-rate-limit-retry-after 429 response for operation get /a is missing Retry-After header",
                   "10:16 error owasp-rate-limit-retry-after 429 response for operation put /a is missing Retry-After "
                   "header"}));
  // Index 0 is the get response, where the fix has to create the headers mapping before it can add
  // the entry. The flow style of the line is kept, and only the put finding remains.
  std::string w = RoundTrip(doc, "owasp-rate-limit-retry-after", 0, {}, 1);
  EXPECT_NE(w.find("\"429\": {description: slow, headers: {Retry-After: {description: Number of seconds to wait before "
                   "retrying, schema: {type: integer}}}}"),
            std::string::npos)
      << w;
  // Index 1 is the put response. The entry is appended to the existing mapping, and the
  // RETRY-AFTER key in front of it stays as it was.
  w = RoundTrip(doc, "owasp-rate-limit-retry-after", 1, {}, 1);
  EXPECT_NE(w.find("RETRY-AFTER: {schema: {type: integer}}, Retry-After:"), std::string::npos) << w;
}

}  // namespace
}  // namespace openapi::openapi::linter::rules
