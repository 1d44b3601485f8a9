/*
 * Runs the authentication, credential and transport rules over one shared YAML document and
 * compares the rendered findings with a table. Further tests add a global security requirement to
 * that document and check the text that fixes write back. Expected findings hold line and column
 * numbers, so the document's layout is part of the tests.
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

constexpr std::string_view kAuth = R"y(openapi: 3.1.0
info: {title: t, version: "1"}
servers:
  - url: http://api.test/v1
  - url: /v1
  - url: https://api.test
paths:
  /a/{token}:
    parameters:
      - {name: token, in: path, required: true, schema: {type: string}}
    get:
      parameters:
        - {name: access_token, in: query, schema: {type: string}}
        - {name: api_key, in: query, schema: {type: string}}
        - {name: X-Api-Key, in: header, schema: {type: string}}
      responses: {"200": {description: ok}}
    post:
      responses: {"200": {description: ok}}
    put:
      security: []
      responses: {"200": {description: ok}}
    options:
      responses: {"200": {description: ok}}
components:
  securitySchemes:
    basic: {type: http, scheme: Basic}
    nego: {type: http, scheme: negotiate}
    bearer: {type: http, scheme: bearer, bearerFormat: JWT, description: "follows rfc8725"}
    upper: {type: HTTP, scheme: basic}
    key: {type: apiKey, name: k, in: query}
    hkey: {type: apiKey, name: k, in: header}
    oauth:
      type: oauth2
      flows: {clientCredentials: {tokenUrl: "https://t.test", scopes: {}}}
)y";

// One row of the table: a rule id and the full list of findings it must give, in order. An extra
// finding fails the row just as a missing one does.
struct AuthCase {
  std::string rule;
  Lines want;
};

class OwaspAuthRules : public ::testing::TestWithParam<AuthCase> {};

TEST_P(OwaspAuthRules, Findings) { EXPECT_EQ(Findings(kAuth, GetParam().rule), GetParam().want); }

// Near misses in the document matter as much as hits. `upper` has type `HTTP` and is not expected
// under the basic rule, `hkey` sits in a header and is not expected under the URL rule, and the
// `options` operation is expected under none of the protection rules. The `put` with `security:
// []` is expected only under the strict rule.
INSTANTIATE_TEST_SUITE_P(
    Table, OwaspAuthRules,
    ::testing::Values(
        AuthCase{"owasp-auth-insecure-schemes",
                 {"27:32 error owasp-auth-insecure-schemes security scheme `nego` uses `negotiate` which is outdated or "
                  "insecure - use modern authentication like `OAuth 2.0` or `bearer` tokens"}},
        AuthCase{"owasp-no-http-basic",
                 {"26:33 error owasp-no-http-basic security scheme `basic` uses `HTTP` `Basic` authentication, which is "
                  "insecure - use `OAuth 2.0` or another secure method",
                  "27:32 error owasp-no-http-basic security scheme `nego` uses `HTTP` `negotiate` authentication, which "
                  "is insecure - use `OAuth 2.0` or another secure method"}},
        AuthCase{"owasp-no-api-keys-in-url",
                 {"30:38 error owasp-no-api-keys-in-url security scheme `key` passes API key via URL `query` parameter - "
                  "use header instead for security"}},
        AuthCase{"owasp-jwt-best-practices",
                 {"28:74 error owasp-jwt-best-practices security scheme `bearer` must explicitly declare support for "
                  "RFC8725 in the description",
                  "33:7 error owasp-jwt-best-practices security scheme `oauth` must explicitly declare support for "
                  "RFC8725 in the description"}},
        AuthCase{"owasp-no-credentials-in-url",
                 {"10:16 error owasp-no-credentials-in-url URL parameter `token` appears to contain credentials - avoid "
                  "passing sensitive data in URLs",
                  "13:18 error owasp-no-credentials-in-url URL parameter `access_token` appears to contain credentials - "
                  "avoid passing sensitive data in URLs"}},
        AuthCase{"owasp-security-hosts-https-oas3",
                 {"4:10 error owasp-security-hosts-https-oas3 server URL `http://api.test/v1` must use HTTPS protocol for "
                  "security",
                  "5:10 error owasp-security-hosts-https-oas3 server URL `/v1` must use HTTPS protocol for security"}},
        AuthCase{"owasp-protection-global-safe",
                 {"12:7 hint owasp-protection-global-safe operation get /a/{token} is not protected by any security "
                  "scheme"}},
        AuthCase{"owasp-protection-global-unsafe",
                 {"18:7 error owasp-protection-global-unsafe operation post /a/{token} is not protected by any security "
                  "scheme"}},
        AuthCase{"owasp-protection-global-unsafe-strict",
                 {"18:7 hint owasp-protection-global-unsafe-strict operation post /a/{token} must be protected by a "
                  "security scheme (empty security array not allowed)",
                  "20:7 hint owasp-protection-global-unsafe-strict operation put /a/{token} must be protected by a "
                  "security scheme (empty security array not allowed)"}}));

TEST(OwaspAuthRules, GlobalSecurityProtectsEverything) {
  const std::string doc = std::string(kAuth).replace(std::string(kAuth).find("servers:"), 8, "security: [{key: []}]\nservers:");
  // All three rules must fall silent, the strict one too, although `put` still has its empty
  // security array.
  for (const char* rule : {"owasp-protection-global-safe", "owasp-protection-global-unsafe", "owasp-protection-global-unsafe-strict"})
    EXPECT_TRUE(Findings(doc, rule).empty()) << rule;
}

TEST(OwaspAuthFixes, RoundTrips) {
  std::string w = RoundTrip(kAuth, "owasp-security-hosts-https-oas3", 0, {}, 1);
  EXPECT_NE(w.find("  - url: https://api.test/v1\n"), std::string::npos) << w;
  testing::Linted l = testing::Run(kAuth, "owasp-security-hosts-https-oas3");
  // Finding 1 is the relative `/v1`. The cast gives null if the fix does not describe changes,
  // hence the assertion before it is used. `change` does not own the fix, so `l` has to stay in
  // scope.
  auto* change = dynamic_cast<ChangeDescriber*>(testing::FindingAt(l, 1)->Fix.get());
  ASSERT_TRUE(change);
  EXPECT_EQ(change->DescribeChange(), (std::pair<std::string, std::string>{}));  // a relative URL stays
  w = RoundTrip(kAuth, "owasp-jwt-best-practices", 0, {}, 1);
  // `bearer` already has a description: the sentence is appended inside the existing quotes. The
  // lower-case `rfc8725` there did not satisfy the rule.
  EXPECT_NE(w.find("description: \"follows rfc8725 This scheme follows RFC8725 best practices.\""), std::string::npos) << w;
  w = RoundTrip(kAuth, "owasp-jwt-best-practices", 1, {}, 1);
  // `oauth` has no description, so a new key is written, indented by six spaces like its `type`
  // and `flows`.
  EXPECT_NE(w.find("      description: This scheme follows RFC8725 best practices.\n"), std::string::npos) << w;
}

}  // namespace
}  // namespace openapi::openapi::linter::rules
