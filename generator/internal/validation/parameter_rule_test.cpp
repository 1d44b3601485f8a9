/*
 * Runs the parameter rule over small YAML documents and compares its complete list of findings, so
 * an extra or missing finding fails a case as much as a wrong text does. The first test puts
 * various parameter lists into one fixed GET operation and expects position, severity, rule ID and
 * message as one string. The second checks that names are compared within one webhook's operation
 * and not across webhooks.
 */
#include "generator/internal/validation/parameter_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/internal/validation/rules_test_util.h"

namespace generator::validation {
namespace {

using testing::Findings;
using V = std::vector<std::string>;

// The operation's parameters start on line 7, one a line.
std::string Params(std::string_view params) {
  return "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths:\n  /a/{id}:\n    get:\n      parameters:\n" + std::string(params);
}

TEST(ValidateParametersTest, Cases) {
  // The rule is const, so its non-const SetConfig and SetTarget are not called: the cases run
  // without a configuration and with a default target.
  const ValidateParameters rule;
  const std::string e = "error generator-validate-parameters ";
  struct Case {
    const char* name;
    const char* params;
    V want;
  };
  // The column shows which node a finding points at: 12 is the `name` key, 32 the `content` key
  // and 11 the start of the parameter's mapping. `user_id` and `userId` clash without a finding
  // when neither is overridden; the same pair is an error once one of the names comes from the
  // override extension.
  const Case cases[] = {
      {"quiet", "        - {name: id, in: path, required: true, schema: {type: string}}\n", {}},
      {"reserved header", "        - {name: Content-Type, in: header, schema: {type: string}}\n",
       {"7:12 warning generator-validate-parameters header name `Content-Type` is reserved and will be ignored"}},
      {"names clash silently", "        - {name: user_id, in: query}\n        - {name: userId, in: query}\n", {}},
      {"override clash",
       "        - {name: user_id, in: query}\n        - {name: other, in: query, x-vantorel-name-override: userId}\n",
       {"8:12 " + e + "`userId` (`UserID`) will collide with `user_id` (`UserID`) [line `7`] when converted to field name"}},
      {"locations apart",
       "        - {name: id, in: path, required: true}\n        - {name: x, in: query, x-vantorel-name-override: id}\n", {}},
      {"content", "        - {name: q, in: query, content: {application/json: {}, text/plain: {}}}\n",
       {"7:32 " + e + "parameters with multiple content types are not valid"}},
      {"allow empty",
       "        - {name: q, in: query, x-vantorel-allow-empty-value: true}\n        - {name: h, in: header, x-vantorel-allow-empty-value: true}\n",
       {"8:11 " + e + "parameter with `in` == `header` cannot use `x-vantorel-allow-empty-value` extension, only query parameters are supported"}},
  };
  // EXPECT lets the remaining cases run after a failure, and the case name tells which one failed.
  for (const Case& c : cases) EXPECT_EQ(Findings(rule, Params(c.params)), c.want) << c.name;
}

TEST(ValidateParametersTest, WebhooksAreToldApart) {
  const ValidateParameters rule;
  // Both names become the same field name and one is an override, which within a single operation
  // is an error. Here they belong to the POST operations of webhooks `a` and `b`, so nothing may
  // be reported.
  EXPECT_TRUE(Findings(rule, "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\nwebhooks:\n"
                             "  a:\n    post: {parameters: [{name: user_id, in: query}]}\n"
                             "  b:\n    post: {parameters: [{name: x, in: query, x-vantorel-name-override: userId}]}\n")
                  .empty());
}

}  // namespace
}  // namespace generator::validation
