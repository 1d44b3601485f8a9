/*
 * Runs schema-level validation rules over small OpenAPI documents and compares the findings they
 * give as text. A test passes the `components.schemas` entries to SchemasDoc, which wraps them in
 * a minimal document, and Findings returns strings of the form `line:column severity rule-id
 * message`. Whole lists are compared, so a missing, extra or reordered finding fails the test, and
 * schemas that must pass sit beside those that must not. Expected positions depend on the exact
 * text of the inputs, so changing a header line or an indent moves them.
 */
#include "generator/internal/validation/schema_type_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/internal/validation/rules_test_util.h"

namespace generator::validation {
namespace {

using testing::Findings;
using V = std::vector<std::string>;

// Schemas start on line 6.
std::string SchemasDoc(std::string_view version, std::string_view schemas) {
  // Five header lines come first, and the caller's text follows unchanged. It must therefore bring
  // its own four-space indent to nest under `schemas:`, and its own line breaks.
  return "openapi: " + std::string(version) + "\ninfo: {title: t, version: '1'}\npaths: {}\ncomponents:\n  schemas:\n" +
         std::string(schemas);
}

TEST(SchemaTypeRulesTest, ValidateTypes) {
  const ValidateTypes rule;
  const std::string e = "error generator-validate-types ";
  // Column 9 is the `type` key just inside the brace of A. B declares `items` and stays silent.
  EXPECT_EQ(Findings(rule, SchemasDoc("3.0.3", "    A: {type: array}\n    B: {type: array, items: {type: string}}\n")),
            V{"6:9 " + e + "`items` attribute required for arrays in OpenAPI 3.0.X documents"});
  // The same bare array passes under 3.1.0, and a boolean `items` passes once `prefixItems` stands
  // beside it.
  EXPECT_TRUE(Findings(rule, SchemasDoc("3.1.0", "    A: {type: array}\n    P: {type: array, prefixItems: [{}], items: false}\n")).empty());
  // Without `prefixItems` the boolean is reported at the `items` key, column 22, even though its
  // value is `true` rather than `false`.
  EXPECT_EQ(Findings(rule, SchemasDoc("3.1.0", "    A: {type: array, items: true}\n")),
            V{"6:22 " + e + "`items` as `boolean` only valid when used with `prefixItems`"});
}

TEST(SchemaTypeRulesTest, ValidateCompositeSchemas) {
  const ValidateCompositeSchemas rule;
  // In B, X is referenced at indexes 0, 2 and 3. Both repeats name index 0 as the first
  // occurrence, so the last one is not paired with index 2, and the inline schema at index 1 still
  // counts as a position. C shows that two equal inline schemas are no duplicate references. The
  // expected list is in parentheses because the preprocessor would otherwise split the macro
  // argument at the commas between its braces.
  EXPECT_EQ(Findings(rule, SchemasDoc("3.1.0",
                                      "    X: {type: string}\n"
                                      "    A: {oneOf: [{type: 'null'}]}\n"
                                      "    B: {anyOf: [{$ref: '#/components/schemas/X'}, {type: string}, {$ref: '#/components/schemas/X'}, {$ref: '#/components/schemas/X'}]}\n"
                                      "    C: {allOf: [{type: string}, {type: string}]}\n")),
            (V{"7:18 warning generator-validate-composite-schemas `oneOf` cannot contain `type: null` only",
               "8:67 error generator-validate-composite-schemas duplicate schema reference found in `anyOf` (first occurrence at index `0`, duplicate at index `2`)",
               "8:101 error generator-validate-composite-schemas duplicate schema reference found in `anyOf` (first occurrence at index `0`, duplicate at index `3`)"}));
}

TEST(SchemaTypeRulesTest, ValidateNotSchemasAndCasing) {
  // The finding sits on the `not` key of A. The three escaped bytes are the UTF-8 form of a dash,
  // and the space after the last one ends the hex escape.
  EXPECT_EQ(Findings(ValidateNotSchemas(), SchemasDoc("3.1.0", "    A: {not: {type: string}}\n    B: {type: string}\n")),
            V{"6:9 error generator-validate-not-schemas schema uses `not`, which the SDK generator does not support \xE2\x80\x94 every operation reaching this schema will be silently dropped from the SDK"});
  const std::string w = "warning generator-validate-casing ";
  // Both later spellings are compared with the first one, so `PET` is reported against `Pet` and
  // not against `pet`. Owner has no near twin and gives nothing.
  EXPECT_EQ(Findings(ValidateCasing(), SchemasDoc("3.1.0", "    Pet: {}\n    pet: {}\n    PET: {}\n    Owner: {}\n")),
            (V{"7:5 " + w + "schema name `pet` differs from `Pet` only by casing and will collide in case-insensitive languages (e.g. C#) and filesystems",
               "8:5 " + w + "schema name `PET` differs from `Pet` only by casing and will collide in case-insensitive languages (e.g. C#) and filesystems"}));
}

}  // namespace
}  // namespace generator::validation

#include <memory>

#include "config/configuration.h"

namespace generator::validation {
namespace {

TEST(SchemaTypeRulesTest, ValidateBase64InputMode) {
  const ValidateBase64InputMode rule;
  const std::string w = "warning generator-validate-base64-input-mode ";
  // A passes through `format: byte` and E through `contentEncoding: base64`, where a type list of
  // string and null still counts as a string. B and D are reported at the extension's value,
  // columns 53 and 78, while C is reported at its `type` key. Each faulty schema gives a single
  // finding.
  EXPECT_EQ(Findings(rule, SchemasDoc("3.1.0",
                                      "    A: {type: string, format: byte, x-vantorel-base64-input-mode: file}\n"
                                      "    B: {type: string, x-vantorel-base64-input-mode: file}\n"
                                      "    C: {type: integer, x-vantorel-base64-input-mode: file}\n"
                                      "    D: {type: string, contentEncoding: base64, x-vantorel-base64-input-mode: blob}\n"
                                      "    E: {type: [string, 'null'], contentEncoding: base64, x-vantorel-base64-input-mode: file}\n")),
            (V{"7:53 " + w + "x-vantorel-base64-input-mode requires format:byte or contentEncoding:base64; extension will be ignored",
               "8:9 " + w + "x-vantorel-base64-input-mode requires a type:string schema; extension will be ignored",
               "9:78 " + w + "x-vantorel-base64-input-mode value \"blob\" is not allowed (supported: file)"}));
}

TEST(SchemaTypeRulesTest, CsharpOptionalNullableDecimal) {
  CsharpOptionalNullableDecimal rule;
  const std::string doc = SchemasDoc("3.1.0",
                                     "    Price:\n      type: object\n      required: [b]\n      properties:\n"
                                     "        a: {type: [number, 'null'], format: decimal}\n        b: {type: number, nullable: true, format: decimal}\n"
                                     "        c: {type: number, format: decimal}\n");
  EXPECT_TRUE(Findings(rule, doc).empty());  // no target, no configuration
  auto cfg = std::make_shared<config::Configuration>();
  cfg->Languages["csharp"].Cfg["presenceAwareJsonSerialization"] = support::reflect::AnyValue(true);
  // The rule now has the C# setting switched on and the `csharp` target, and the document that
  // passed a moment ago gives a finding.
  rule.SetConfig(cfg);
  rule.SetTarget("csharp", "csharp", "GA");
  EXPECT_EQ(Findings(rule, doc),
            V{"10:9 warning generator-csharp-optional-nullable-decimal C#: 'Price.a' (format: decimal) cannot be both optional and nullable without precision loss: treating as plain nullable 'decimal?' instead. Consider using a string-encoded decimal: 'type: string, format: decimal' to preserve both precision and presence awareness."});
  // The configuration stays in place here, so the change of target alone silences the rule.
  rule.SetTarget("go", "go", "GA");
  EXPECT_TRUE(Findings(rule, doc).empty());
}

}  // namespace
}  // namespace generator::validation

namespace generator::validation {
namespace {

TEST(SchemaTypeRulesTest, ValidateConstsDefaults) {
  const ValidateConstsDefaults rule;
  const std::string w = "warning generator-validate-consts-defaults ";
  EXPECT_EQ(Findings(rule, SchemasDoc("3.1.0",
                                      "    A: {type: string, default: 1}\n"
                                      "    B: {type: integer, const: 2.5}\n"
                                      "    C: {type: string, enum: [a, b], default: c}\n"
                                      "    D: {type: string, default: null}\n"
                                      "    E: {type: [string, 'null'], default: null}\n"
                                      "    F: {type: [integer, string], default: x}\n"
                                      "    G: {type: [integer, boolean], default: x}\n"
                                      "    H: {type: number, default: 3}\n"
                                      "    I: {type: integer, enum: [1, 2], default: '1'}\n")),
            (V{"6:23 " + w + "`default` value `1` does not match type `string`",
               "7:24 " + w + "`const` value `2.5` does not match type `integer`",
               "8:37 " + w + "`default` value `c` not present in `enum` values",
               "9:23 " + w + "`default` value `null` cannot be used with non-nullable type `string`",
               "12:35 " + w + "`default` value `x` does not match type `integer`",
               "12:35 " + w + "`default` value `x` does not match type `boolean`",
               "14:38 " + w + "`default` value `1` does not match type `integer`"}));
}

}  // namespace
}  // namespace generator::validation
