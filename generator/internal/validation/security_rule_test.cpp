/*
 * Covers the security rule with one document that breaks it in many ways at once, and with a
 * second that has no components. The result is compared as a whole ordered list, so it also fixes
 * that scheme findings come before those for requirements.
 */
#include "generator/internal/validation/security_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/internal/validation/rules_test_util.h"

namespace generator::validation {
namespace {

using testing::Findings;
using V = std::vector<std::string>;

// The rule runs without SetTarget, hence with a default target.
TEST(ValidateSecurityTest, Cases) {
  const ValidateSecurity rule;
  const std::string id = " generator-validate-security ";
  const std::string doc =
      "openapi: 3.1.0\ninfo: {title: t, version: '1'}\nsecurity:\n  - {missing: []}\n  - {}\n"
      "paths:\n  /a:\n    get:\n      security:\n        - {bearer: [], other: []}\n"
      "components:\n  securitySchemes:\n"
      "    bearer: {type: http, scheme: Bearer}\n"                                        // line 13
      "    digest: {type: http, scheme: digest}\n"                                        // 14
      "    key: {type: apiKey, in: header, name: authorization}\n"                        // 15
      "    oauth: {type: oauth2, flows: {implicit: {authorizationUrl: 'https://a', scopes: {}, x-vantorel-overridable-scopes: true}}}\n"
      "    device: {type: oauth2, flows: {deviceAuthorization: {deviceAuthorizationUrl: 'https://a', tokenUrl: 'https://b', scopes: {}}}}\n"
      "    one: {type: http, scheme: basic, x-vantorel-name-override: shared}\n"          // 18
      "    two: {type: http, scheme: basic, x-vantorel-name-override: shared}\n"          // 19
      "    three: {type: http, scheme: basic, x-vantorel-name-override: bearer}\n";       // 20
  // Positions differ by check: 14:34 is the value of `scheme`, 15:37 the `name` key, 16:45 the
  // value of `implicit` and 17:35 that of `flows`. Override collisions point at the opening brace
  // of the scheme, and unknown names at their key inside the requirement, such as 10:24 for
  // `other`.
  EXPECT_EQ(Findings(rule, doc),
            (V{"14:34 error" + id + "http security scheme `digest` has invalid scheme `digest` requires `basic`, `bearer`, or `custom`",
               "15:37 hint" + id + "apiKey security scheme `key` uses header `Authorization`; did you mean `type=http scheme=bearer`?",
               "16:45 warning" + id + "security scheme `oauth` uses `x-vantorel-overridable-scopes` extension which is not currently supported for OAuth2 `implicit` flow",
               "17:35 error" + id + "oauth2 security scheme `device` is missing a flow requires `implicit`, `password`, `clientCredentials` or `authorizationCode`",
               "19:10 error" + id + "x-vantorel-name-override collision: \"shared\" is already used by security scheme \"one\"",
               "20:12 error" + id + "x-vantorel-name-override collision: \"bearer\" conflicts with existing security scheme key",
               "4:6 warning" + id + "security scheme `missing` not found, assuming `type: apiKey`, `in: header`, `name: Authorization`",
               "10:24 warning" + id + "security scheme `other` not found, assuming `type: apiKey`, `in: header`, `name: Authorization`"}));
  // The same unknown name gives nothing here, because the rule returns before it looks at
  // requirements.
  EXPECT_TRUE(Findings(rule, "openapi: 3.1.0\ninfo: {title: t, version: '1'}\nsecurity: [{missing: []}]\npaths: {}\n").empty());
}

}  // namespace
}  // namespace generator::validation
