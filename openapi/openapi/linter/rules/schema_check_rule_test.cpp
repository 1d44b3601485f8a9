/*
 * Checks the exact messages of the oas-schema-check rule, mostly through a table of small schemas.
 * Each row is pasted into a minimal document as component A, linted by the shared test helper, and
 * its findings are compared as text lines, including position and severity. Because the document
 * skeleton is fixed, the expected position is the same for the whole table and rows list only
 * messages. A separate test covers boolean schemas and a very long pattern, which need a document
 * of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "openapi/openapi/linter/rules/rules_test_util.h"

namespace openapi::openapi::linter::rules {
namespace {

using Lines = std::vector<std::string>;

// One table row. The order of the expected messages matters, since whole vectors are compared; an
// empty list means that the schema must give no finding.
struct SchemaCheckCase {
  std::string name;
  std::string version;
  std::string schema;  // the component A, on one line
  Lines want;          // messages, all at 6:8
};

// The leading colons are required: inside this namespace a bare testing means the rules::testing
// helpers, not GoogleTest.
class SchemaCheck : public ::testing::TestWithParam<SchemaCheckCase> {};

TEST_P(SchemaCheck, Findings) {
  const SchemaCheckCase& c = GetParam();
  const std::string doc = "openapi: " + c.version +
                          "\ninfo: {title: t, version: \"1\"}\npaths: {}\ncomponents:\n  schemas:\n    A: " + c.schema +
                          "\n";
  Lines want;
  for (const std::string& m : c.want) want.push_back("6:8 error oas-schema-check " + m);
  // The schema text is printed on failure, so a mismatch shows its input without a lookup in the
  // table.
  EXPECT_EQ(testing::Findings(doc, "oas-schema-check"), want) << c.schema;
}

// The last argument names each test after its row, so names must be unique and made of letters and
// digits. Rows with several messages also pin that checks go on after a failure: with minLength -1
// and maxLength -2 both are reported as negative, and then the maximum as below the minimum.
INSTANTIATE_TEST_SUITE_P(
    Table, SchemaCheck,
    ::testing::Values(
        SchemaCheckCase{"ListTypeMismatch", "3.1.0", "{type: [string, number], minLength: 1}",
                        {"`minLength` constraint is only applicable to string types, not `number`"}},
        SchemaCheckCase{"IntegerPatternNamesNumber", "3.1.0", "{type: integer, pattern: a}",
                        {"`pattern` constraint is only applicable to string types, not `number`"}},
        SchemaCheckCase{"NullInListAddsNothing", "3.1.0", "{type: [string, \"null\"], minimum: 1}",
                        {"`minimum` constraint is only applicable to number/integer types, not `string`"}},
        SchemaCheckCase{"NullAlone", "3.1.0", "{type: \"null\", minimum: 1}",
                        {"`minimum` constraint is only applicable to number/integer types, not `null`"}},
        SchemaCheckCase{"UnknownTypeStillChecksEnumConst", "3.1.0", "{type: foo, const: a, enum: [b]}",
                        {"unknown schema type: `foo`", "`const` value type does not match schema type [`foo`]",
                         "`const` value `a` is not present in `enum` values"}},
        SchemaCheckCase{"NegativeLengths", "3.1.0", "{type: string, minLength: -1, maxLength: -2}",
                        {"`minLength` should be a non-negative number", "`maxLength` should be a non-negative number",
                         "`maxLength` should be greater than or equal to `minLength`"}},
        SchemaCheckCase{"BadPattern", "3.1.0", "{type: string, pattern: \"(\"}",
                        {"schema `pattern` should be a valid regular expression"}},
        SchemaCheckCase{"LookaheadIsNoRE2", "3.1.0", "{type: string, pattern: \"^(?=a)\"}",
                        {"schema `pattern` should be a valid regular expression"}},
        SchemaCheckCase{"EmptyPattern", "3.1.0", "{type: string, pattern: \"\"}", {}},
        SchemaCheckCase{"MultipleOfZero", "3.1.0", "{type: number, multipleOf: 0}",
                        {"`multipleOf` should be a number greater than `0`"}},
        SchemaCheckCase{"MaximumBelowMinimum", "3.1.0", "{type: number, maximum: 1, minimum: 2}",
                        {"`maximum` should be a number greater than or equal to `minimum`"}},
        SchemaCheckCase{"ExclusiveNumbers", "3.1.0", "{type: number, exclusiveMaximum: 1, exclusiveMinimum: 2}",
                        {"`exclusiveMaximum` should be greater than or equal to `exclusiveMinimum`"}},
        SchemaCheckCase{"ExclusiveBooleansNeverCompared", "3.0.3",
                        "{type: number, maximum: 3, minimum: 1, exclusiveMaximum: false, exclusiveMinimum: true}", {}},
        SchemaCheckCase{"Arrays", "3.1.0", "{type: array, minItems: 3, maxItems: 2, minContains: -1}",
                        {"`maxItems` should be greater than or equal to `minItems`",
                         "`minContains` should be a non-negative number"}},
        SchemaCheckCase{"RequiredWithoutProperties", "3.1.0", "{type: object, required: [a, b]}",
                        {"object contains `required` fields but no `properties`"}},
        SchemaCheckCase{"RequiredThroughRefIsUndefined", "3.1.0",
                        "{type: object, required: [a, b], properties: {b: {}}, allOf: [{$ref: \"#/components/schemas/B\"}]}\n"
                        "    B: {properties: {a: {}}}",
                        {"required property `a` is not defined in schema `properties`"}},
        SchemaCheckCase{"IntegerConst", "3.1.0", "{type: integer, const: 2.0}", {}},
        SchemaCheckCase{"IntegerConstFraction", "3.1.0", "{type: integer, const: 2.5}",
                        {"`const` value type does not match schema type [`integer`]"}},
        SchemaCheckCase{"EnumAndConst", "3.1.0", "{type: string, const: a, enum: [a, b]}",
                        {"schema uses both `enum` and `const` - this is likely an oversight as `const` restricts to a "
                         "single value"}},
        SchemaCheckCase{"EnumSingleAndConst", "3.1.0", "{type: string, const: a, enum: [a]}",
                        {"schema uses both `enum` with single value and `const` - consider using only `const`"}},
        SchemaCheckCase{"DiscriminatorInOneOf", "3.1.0",
                        "{type: object, discriminator: {propertyName: kind}, oneOf: [{properties: {kind: {}}}]}", {}},
        SchemaCheckCase{"DiscriminatorUndefined", "3.1.0", "{type: object, discriminator: {propertyName: kind}}",
                        {"discriminator property `kind` is not defined in schema properties"}}),
    [](const auto& info) { return info.param.name; });

// A plain test can reuse the name SchemaCheck because the table's suite is registered with its
// prefix, as Table/SchemaCheck.
TEST(SchemaCheck, BooleanSchemasAndHugePatterns) {
  const std::string doc = "openapi: 3.1.0\ninfo: {title: t, version: \"1\"}\npaths: {}\ncomponents:\n  schemas:\n"
                          "    T: true\n    F: false\n    P: {type: string, pattern: \"" +
                          std::string(20000, 'a') + "\"}\n";
  EXPECT_EQ(testing::Findings(doc, "oas-schema-check"),
            Lines{"8:8 error oas-schema-check schema `pattern` should be a valid regular expression"});
}

}  // namespace
}  // namespace openapi::openapi::linter::rules
