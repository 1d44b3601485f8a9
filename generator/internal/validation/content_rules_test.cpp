/*
 * Runs each content rule over small YAML documents and compares the complete list of findings, in
 * order, with the expected texts. An expected text holds line and column, severity, rule ID and
 * message. The positions are therefore part of what is tested, and adding or removing a line in a
 * document shifts them.
 */
#include "generator/internal/validation/content_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/internal/validation/rules_test_util.h"

namespace generator::validation {
namespace {

using testing::Findings;
using V = std::vector<std::string>;

std::string Api(std::string_view paths) {
  return "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths:\n" + std::string(paths) +
         "components:\n  schemas:\n    Obj: {type: object}\n";
}

TEST(ContentRulesTest, ValidateRequests) {
  const ValidateRequests rule;
  // The reported position is that of the value `{}` after `json:`, not of the key: ten spaces and
  // `json: ` put it in column 17.
  EXPECT_EQ(Findings(rule, Api("  /a:\n    post:\n      requestBody:\n        content:\n"
                               "          application/json: {}\n          'text/plain; charset=utf-8': {}\n          json: {}\n")),
            V{"10:17 error generator-validate-requests content type not valid - found `json`: `mime: expected slash after first token`"});
}

TEST(ContentRulesTest, ValidateResponses) {
  const ValidateResponses rule;
  const std::string e = "error generator-validate-responses ";
  // `AXX` also has a bad media type, and its single finding shows that the content check is
  // skipped after a bad code. The two equal findings at 23:14 come from the two operations that
  // refer to the same response `R`.
  EXPECT_EQ(Findings(rule, Api("  /a:\n    get:\n      responses:\n        '2XX': {description: ok}\n        4xx: {description: ok}\n"
                               "        '200': {description: ok}\n        AXX: {description: x, content: {bad: {}}}\n"
                               "        '201': {$ref: '#/components/responses/R'}\n"
                               "  /b:\n    get:\n      responses:\n        '201': {$ref: '#/components/responses/R'}\n") +
                         "  responses:\n    R:\n      description: r\n      content:\n        bad: {}\n"),
            (V{"10:14 " + e + "status codes must be valid HTTP status code or wildcards in the form of `1XX`, `2XX`, etc - found `AXX`",
               "23:14 " + e + "content type not valid - found `bad`: `mime: expected slash after first token`",
               "23:14 " + e + "content type not valid - found `bad`: `mime: expected slash after first token`"}));
}

TEST(ContentRulesTest, ValidateContentType) {
  const ValidateContentType rule;
  auto body = [](const char* media, const char* schema) {
    return Api(std::string("  /a:\n    post:\n      requestBody:\n        content:\n          ") + media + ":\n            schema: " +
               schema + "\n");
  };
  const std::string obj = "error generator-validate-content-type multipart schema must be an `object`";
  struct Case {
    const char* media;
    const char* schema;
    V want;
  };
  // The cases pin the less obvious outcomes: `Multipart/form-data` with a capital is not taken for
  // multipart, `oneOf` hides `anyOf`, and the order inside a type list matters. In the `allOf`
  // case column 46 is the string member itself, not the `schema` key.
  const Case cases[] = {
      {"multipart/form-data", "{$ref: '#/components/schemas/Obj'}", {}},
      {"multipart/form-data", "{type: string}", {"9:13 " + obj}},
      {"multipart/mixed", "{type: string}", {"9:13 " + obj}},
      {"Multipart/form-data", "{type: string}", {}},
      {"multipart/form-data", "{oneOf: [{type: object}], anyOf: [{type: object}]}",
       {"9:13 warning generator-validate-content-type multipart schema must not contain `oneOf`"}},
      {"multipart/form-data", "{type: [object, 'null']}", {}},
      {"multipart/form-data", "{type: ['null', object]}", {"9:13 " + obj}},
      {"multipart/form-data", "{additionalProperties: true}", {}},
      {"multipart/form-data", "{}", {"9:13 " + obj}},
      {"multipart/form-data", "{type: array, items: {type: object}}", {}},
      {"multipart/form-data", "{allOf: [{type: object}, {type: string}]}", {"9:46 " + obj}},
  };
  // The media type and schema are printed on failure, because the loop would otherwise not show
  // which case broke.
  for (const Case& c : cases) EXPECT_EQ(Findings(rule, body(c.media, c.schema)), c.want) << c.media << " " << c.schema;
}

TEST(ContentRulesTest, MissingErrorResponse) {
  const MissingErrorResponse rule;
  const std::string hint = "hint generator-missing-error-response an error response should be defined for all operations";
  EXPECT_EQ(Findings(rule, Api("  /a:\n    get:\n      responses:\n        '200': {description: ok}\n        '201': {description: ok}\n"
                               "  /b:\n    get:\n      responses:\n        '200': {description: ok}\n"
                               "  /c:\n    get:\n      responses:\n        2XX: {description: ok}\n"
                               "  /d:\n    get:\n      responses:\n        default: {description: ok}\n"
                               "  /e:\n    get:\n      responses:\n        4XX: {description: ok}\n")),
            (V{"12:9 " + hint, "16:9 " + hint}));
}

}  // namespace
}  // namespace generator::validation

namespace generator::validation {
namespace {

TEST(ContentRulesTest, MissingExamples) {
  const MissingExamples rule;
  const std::string h = "hint generator-missing-examples ";
  // Parameter `r`, the `text/plain` body and schema `D` carry examples and must stay silent; the
  // example of `D` is an empty object. Both JSON contents refer to `C`, which has none.
  const std::string doc =
      "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths:\n  /a:\n    post:\n"
      "      parameters:\n        - {name: q, in: query, schema: {type: string}}\n        - {name: r, in: query, example: x, schema: {type: string}}\n"
      "      requestBody:\n        content:\n          application/json: {schema: {$ref: '#/components/schemas/C'}}\n"
      "          text/plain: {example: hi, schema: {type: string}}\n"
      "      responses:\n        '200':\n          description: ok\n          content:\n            application/json: {schema: {$ref: '#/components/schemas/C'}}\n"
      "components:\n  schemas:\n    C: {type: object}\n    D: {type: object, example: {}}\n";
  EXPECT_EQ(Findings(rule, doc),
            (V{"11:38 " + h + "missing example for `requestBody`. Consider adding an example",
               "17:40 " + h + "missing example for `responses`. Consider adding an example",
               "7:40 " + h + "missing example for parameter. Consider adding an example",
               "20:8 " + h + "missing example for component. Consider adding an example"}));
}

}  // namespace
}  // namespace generator::validation
