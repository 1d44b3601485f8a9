/*
 * Runs the pagination, retries and deprecation rules over short documents and compares the
 * findings as `line:column severity rule message` texts. The paths are written by each test and
 * set into a common head, so the expected positions follow from counting lines. Quiet cases matter
 * as much as the reported ones, since they fix what turns a hint or error off.
 */
#include "generator/internal/validation/extension_hint_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/internal/validation/rules_test_util.h"

namespace generator::validation {
namespace {

using testing::Findings;
using V = std::vector<std::string>;

// Paths start on line 3.
std::string PathsDoc(std::string_view paths, std::string_view root = "") {
  return "openapi: 3.1.0\ninfo: {title: t, version: '1'}\n" + std::string(root) + "paths:\n" + std::string(paths);
}

TEST(ExtensionHintRulesTest, Pagination) {
  const Pagination rule;
  const std::string msg = "hint generator-pagination pagination might be supported by this operation - consider adding `x-vantorel-pagination` extension";
  EXPECT_EQ(Findings(rule, PathsDoc("  /a:\n    get:\n      parameters: [{name: page, in: query}, {name: size, in: query}]\n")),
            V{"6:7 " + msg});
  // An empty extension is enough to stop the hint.
  EXPECT_TRUE(Findings(rule, PathsDoc("  /a:\n    get:\n      parameters: [{name: page, in: query}]\n      x-vantorel-pagination: {}\n")).empty());
  // `limit` stands on the path and not on the operation, and `Page` and `pageSize` are not exact
  // matches, so nothing is found.
  EXPECT_TRUE(Findings(rule, PathsDoc("  /a:\n    parameters: [{name: limit, in: query}]\n    get:\n"
                                      "      parameters: [{name: Page, in: query}, {name: pageSize, in: query}]\n")).empty());
}

TEST(ExtensionHintRulesTest, Retries) {
  const Retries rule;
  const std::string ops = "  /a:\n    get: {}\n  /b:\n    get: {}\n";
  // Two operations without the extension still give one hint, at the start of the document.
  EXPECT_EQ(Findings(rule, PathsDoc(ops)),
            V{"1:1 hint generator-retries retries should be configured - consider adding `x-vantorel-retries` extension globally or per-operation"});
  EXPECT_TRUE(Findings(rule, PathsDoc(ops, "x-vantorel-retries: {strategy: backoff}\n")).empty());
  // The extension on `/b` alone covers `/a` as well.
  EXPECT_TRUE(Findings(rule, PathsDoc("  /a:\n    get: {}\n  /b:\n    get: {x-vantorel-retries: {}}\n")).empty());
}

TEST(ExtensionHintRulesTest, Deprecation) {
  const ValidateDeprecation rule;
  EXPECT_EQ(rule.Description(),
            "Ensure correct usage of x-vantorel-deprecation-replacement and x-vantorel-deprecation-message extensions. "
            "Deprecations should provide a replacement and consistent messaging.");
  const std::string e = "error generator-validate-deprecation ";
  struct Case {
    const char* name;
    const char* paths;
    V want;
  };
  const Case cases[] = {
      {"not deprecated, both", "  /a:\n    get: {operationId: a, x-vantorel-deprecation-replacement: nope, x-vantorel-deprecation-message: m}\n",
       {"5:10 " + e + "operation must have a `deprecated` property set to `true` to use `x-vantorel-deprecation-replacement`",
        "5:10 " + e + "operation must have a `deprecated` property set to `true` to use `x-vantorel-deprecation-message`"}},
      {"own id", "  /a:\n    get: {operationId: a, deprecated: true, x-vantorel-deprecation-replacement: a, x-vantorel-deprecation-message: m}\n", {}},
      {"missing id", "  /a:\n    get: {operationId: a, deprecated: true, x-vantorel-deprecation-replacement: b}\n",
       {"5:10 " + e + "`x-vantorel-deprecation-replacement` not found, operation with id `b` doesn't exist"}},
      {"undecodable replacement", "  /a:\n    get: {operationId: a, deprecated: true, x-vantorel-deprecation-replacement: [b]}\n", {}},
      {"parameters",
       "  /a:\n    parameters: [{name: onPath, in: query}]\n    get:\n      parameters:\n"
       "        - {name: old, in: query, deprecated: true, x-vantorel-deprecation-replacement: onPath}\n"
       "        - {name: older, in: query, deprecated: true, x-vantorel-deprecation-replacement: old, x-vantorel-deprecation-message: m}\n"
       "        - {name: x, in: query, x-vantorel-deprecation-message: m}\n",
       {"8:11 " + e + "`x-vantorel-deprecation-replacement` not found, parameter with name `onPath` doesn't exist",
        "10:11 " + e + "parameter must have a `deprecated` property set to `true` to use `x-vantorel-deprecation-message`"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Findings(rule, PathsDoc(c.paths)), c.want) << c.name;
}

}  // namespace
}  // namespace generator::validation
