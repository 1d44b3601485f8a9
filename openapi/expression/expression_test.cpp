/*
 * Pins down how runtime expressions such as $request.body#/id behave through their public
 * interface: which ones validate, how they split, how they are found inside longer text, and when
 * a YAML scalar counts as one. Validation messages are compared whole, so a change of wording
 * fails here. Each test builds its own inputs, and the tests need no particular order.
 */
#include "openapi/expression/expression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "openapi/jsonpointer/jsonpointer.h"
#include "openapi/marshaller/factory.h"
#include "support/yaml/yaml.h"

namespace expression_tests {

namespace ex = openapi::expression;
using ex::Expression;

// The names stand in the order in which the error message prints them. Adding or reordering a type
// in the code means changing this string too.
const std::string kTypes =
    "url, method, statusCode, request, response, inputs, outputs, steps, workflows, sourceDescriptions, components";

TEST(Expression, PatternSourcesKeepTheirBytes) {
  const std::string header(ex::HeaderTokenPatternSource());
  EXPECT_EQ(header.size(), 29u);
  EXPECT_EQ(header, "^[!#$%&'*+\\-.^_`|~\\dA-Za-z]+$");
  const std::string name(ex::NamePatternSource());
  // The class holds the raw bytes 0x01 and 0x7F, not their escaped spelling. The length 8 counts
  // ^, [, 0x01, -, 0x7F, ], + and $, so a pattern with spelled-out escapes would fail.
  EXPECT_EQ(name, std::string("^[\x01-\x7F]+$", 8));
}

TEST(Expression, Validate) {
  const std::string header(ex::HeaderTokenPatternSource());
  const std::string name(ex::NamePatternSource());
  const std::string token(openapi::jsonpointer::TokenPatternSource());
  struct Case {
    std::string expression;
    std::string error;  // empty: valid
  } cases[] = {
      {"$url", ""},
      {"$method", ""},
      {"$statusCode", ""},
      {"{$request.path.id}", ""},
      {"$request.body", ""},
      {"$request.body#/items/0/id", ""},
      {"$request.header.X-Rate-Limit", ""},
      {"$response.query.page", ""},
      {"$steps.create.outputs.pet#/id", ""},
      {"$workflows.w1.outputs.x#/y", ""},
      {"$outputs.result#/a", ""},
      {"$sourceDescriptions.petstore.url#/info", ""},
      {"$components.parameters.p", ""},
      {"$url.x", "expression is not valid, extra characters after $url: $url.x"},
      {"$url#/a", "expression is not valid, json pointers are not allowed in current context: $url#/a"},
      {"$request.body.id", "expression is not valid, only json pointers are allowed after $request.body: $request.body.id"},
      {"$request.body#items",
       "validation error -- jsonpointer must start with /: items"},
      {"$request.body#/a~2", "validation error -- jsonpointer part must be a valid token [" + token + "]: /a~2"},
      {"$request.header", "expression is not valid, expected token after $request.header: $request.header"},
      {"$request.header.a:b", "header reference must be a valid token [" + header + "]: $request.header.a:b"},
      {"$request.query.a.b", "expression is not valid, expected name after $request.query: $request.query.a.b"},
      {"$request.path.x#/a", "expression is not valid, json pointers are not allowed in current context: $request.path.x#/a"},
      {"$request.cookie.x", "expression is not valid, expected one of [header, query, path, body] after $request: $request.cookie.x"},
      {"$response", "expression is not valid, expected one of [header, query, path, body] after $response: $response"},
      {"$inputs", "expression is not valid, expected name after $inputs: $inputs"},
      {"$inputs.a..b", "name reference must be a valid name [" + name + "]: $inputs.a..b"},
      {"$inputs.caf\xC3\xA9", "name reference must be a valid name [" + name + "]: $inputs.caf\xC3\xA9"},
      {"$request.path.\xC3\xA9", "path reference must be a valid name [" + name + "]: $request.path.\xC3\xA9"},
      {"$inputs.x#/a", "expression is not valid, json pointers are not allowed in current context: $inputs.x#/a"},
      {"$steps.create.inputs.x#/y",
       "expression is not valid, json pointers are not allowed in current context: $steps.create.inputs.x#/y"},
      {"$sourceDescriptions.petstore#/info",
       "expression is not valid, json pointers are not allowed in current context: $sourceDescriptions.petstore#/info"},
      {"$foo", "expression is not valid, must begin with one of [" + kTypes + "]: $foo"},
      {"see $url", "expression is not valid, must begin with one of [" + kTypes + "]: see $url"},
      {"url", "expression is not valid, must begin with $: url"},
  };
  // An unexpected success is turned into the word "valid", so the failure output shows it next to
  // the message that was wanted.
  for (const Case& c : cases) {
    support::Error err = Expression(c.expression).Validate();
    if (c.error.empty()) EXPECT_FALSE(err) << c.expression << ": " << err.Message();
    else EXPECT_EQ(err ? err.Message() : "valid", c.error) << c.expression;
  }
  EXPECT_TRUE(support::Is(Expression("$request.body#items").Validate(), openapi::jsonpointer::ErrValidation));
}

TEST(Expression, GetParts) {
  // The first name after the type becomes the reference and the later ones the parts: create, then
  // outputs and pet. What follows # is the pointer.
  auto p = Expression("$steps.create.outputs.pet#/id").GetParts();
  EXPECT_EQ(p.Type.str(), "steps");
  EXPECT_EQ(p.Reference, "create");
  EXPECT_EQ(p.Parts, (std::vector<std::string>{"outputs", "pet"}));
  EXPECT_EQ(p.JSONPointer.str(), "/id");
  EXPECT_EQ(Expression("{$inputs.petId}").GetParts().Reference, "petId");
  // The closing brace stays in the pointer here, while the reference of the braced expression
  // above comes back without it.
  EXPECT_EQ(Expression("{$response.body#/id}").GetJSONPointer().str(), "/id}");
  // A second # ends the pointer, so of /a#b just /a remains.
  EXPECT_EQ(Expression("$response.body#/a#b").GetJSONPointer().str(), "/a");
  EXPECT_EQ(Expression("$url").GetParts().Parts.size(), 0u);
  EXPECT_EQ(Expression("").GetType().str(), "");
}

TEST(Expression, ExtractAndIsExpression) {
  const auto texts = [](std::string_view text) {
    std::vector<std::string> out;
    for (const Expression& e : ex::ExtractExpressions(text)) out.push_back(e.str());
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(texts("Hello {$inputs.name}, code {$statusCode}"), (V{"{$inputs.name}", "{$statusCode}"}));
  EXPECT_EQ(texts("$request.body#/a b"), (V{"$request.body#/a"}));
  EXPECT_EQ(texts("{$response.body}#/data"), (V{"{$response.body}#/data"}));
  // The bare $url is dropped because a space ends it, while $method is kept because it runs to the
  // end of the text.
  EXPECT_EQ(texts("$url and $method"), (V{"$method"}));
  EXPECT_EQ(texts("$url "), V{});
  EXPECT_EQ(texts("$a$b"), V{}) << "a second $ drops the open expression";
  // Braces nest: the inner pair around a is matched first, so the expression ends at the last
  // brace.
  EXPECT_EQ(texts("{$x.y#/{a}}"), (V{"{$x.y#/{a}}"}));
  EXPECT_EQ(texts("\xC3\xA9$inputs.\xE2\x9C\x93"), (V{"$inputs.\xE2\x9C\x93"})) << "characters, not bytes";
  // Read leniently, C1 BD would decode to 1 * 64 + 61 = 125, the code of }. It must not count as
  // one, here or in the braced case below.
  EXPECT_EQ(texts("$x\xC1\xBD y"), V{}) << "an overlong form of } is no closing brace";
  EXPECT_EQ(texts("{$x\xC1\xBD}"), (V{"{$x\xC1\xBD}"})) << "bytes that form no character are kept as they are";

  for (const char* yes : {"$url", "{$url}", "$request.body#/a"}) EXPECT_TRUE(Expression(yes).IsExpression()) << yes;
  // The whole text has to be one expression, so even a trailing space rules it out.
  for (const char* no : {"$url ", "$foo", "see $url", "$url please", ""}) EXPECT_FALSE(Expression(no).IsExpression()) << no;
}

TEST(Expression, ValueOrExpression) {
  const auto top = [](std::string_view text) { return (*support::yaml::Parse(text))->Content[0]; };
  for (const char* text : {"$statusCode", "'$statusCode'"}) {
    auto r = ex::GetValueOrExpressionValue(top(text));
    ASSERT_TRUE(r.has_value());
    ASSERT_TRUE(r->Expression) << text;
    EXPECT_EQ(r->Expression->str(), "$statusCode");
    EXPECT_FALSE(r->Value);
  }
  // None of these counts as an expression: the mapping is not searched for the one inside it, and
  // the quoted text merely starts with one. The result carries the very node passed in, not a
  // copy.
  for (const char* text : {"200", "Hello", "{a: $url}", "'$url and more'"}) {
    auto node = top(text);
    auto r = ex::GetValueOrExpressionValue(node);
    ASSERT_TRUE(r.has_value()) << text;
    EXPECT_EQ(r->Value, node) << text;
    EXPECT_FALSE(r->Expression);
  }
  // A null node is no error: the result is present with both members unset.
  auto none = ex::GetValueOrExpressionValue(nullptr);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->Value || none->Expression);
  // The !!int tag demands a number, which abc is not, so the call fails instead of handing the
  // node back as a plain value.
  auto bad = ex::GetValueOrExpressionValue(top("!!int abc"));
  EXPECT_FALSE(bad.has_value()) << "a tagged value that does not decode";
}

TEST(Expression, RegisteredWithTheTypeFactory) {
  auto made = openapi::marshaller::CreateInstance(support::reflect::TypeOf<Expression>());
  ASSERT_NE(made.As<Expression>(), nullptr);
  EXPECT_TRUE(made.As<Expression>()->empty());
  EXPECT_EQ(support::reflect::TypeOf<Expression>().Name(), "expression.Expression");
}

}  // namespace expression_tests
