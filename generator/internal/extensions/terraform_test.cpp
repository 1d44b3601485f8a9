/*
 * Checks the Terraform, transform and testing readers against small YAML snippets, each loaded
 * through MapOf or as an operation. Values are compared directly, and failures mostly by exact
 * message, so rewording an error or reordering the checks in a reader breaks these tests. Finding
 * extracts the ValidationError that the transform reader returns, while the Terraform readers'
 * errors are compared as plain text.
 */
#include "generator/internal/extensions/terraform.h"

#include <gtest/gtest.h>

#include <string>

#include "generator/internal/extensions/test_util.h"
#include "openapi/openapi/operation.h"
#include "support/jq/jq.h"
#include "support/testing/env.h"

namespace generator::extensions {
namespace {

namespace oa = ::openapi::openapi;
using testutil::ErrorText;
using testutil::Finding;
using testutil::MapOf;

TEST(TerraformReaders, TextsFlagsAndDefaults) {
  Extensions ext;
  // Null and '' are checked side by side because the first must give no value and the second an
  // engaged empty string.
  EXPECT_FALSE(ext.HandleTerraformAliasToExtension(MapOf("x-vantorel-terraform-alias-to: null\n").get()).value());
  EXPECT_EQ(ext.HandleTerraformAliasToExtension(MapOf("x-vantorel-terraform-alias-to: ''\n").get()).value(), "");
  // The node kind is printed as a number: a list shows as 2 here, and below a mapping shows as 4
  // and a scalar as 8.
  EXPECT_EQ(ext.HandleTerraformAliasToExtension(MapOf("x-vantorel-terraform-alias-to: [a]\n").get()).error().Message(),
            "failed to parse extension value: unsupported YAML node kind: 2");
  EXPECT_EQ(ext.HandleWrappedAttributeExtension(MapOf("x-vantorel-wrapped-attribute: data\n").get()).value(), "data");

  auto both = ext.HandleTerraformIgnoreExtension(MapOf("x-vantorel-terraform-ignore: true\n").get());
  ASSERT_TRUE(both.has_value() && *both);
  EXPECT_TRUE((*both)->DataModel && (*both)->Schema);
  auto schema = ext.HandleTerraformIgnoreExtension(MapOf("x-vantorel-terraform-ignore: schema\n").get());
  ASSERT_TRUE(schema.has_value() && *schema);
  EXPECT_FALSE((*schema)->DataModel);
  EXPECT_TRUE((*schema)->Schema);
  // The field name dataModel is not an accepted value; only booleans and "schema" are.
  EXPECT_EQ(ext.HandleTerraformIgnoreExtension(MapOf("x-vantorel-terraform-ignore: dataModel\n").get()).error().Message(),
            "failed to parse extension value: invalid string value for x-vantorel-terraform-ignore extension: dataModel");

  // The key `other` has no field in the record and must not make the decode fail.
  auto def = ext.HandleTerraformCustomDefaultExtension(
      MapOf("x-vantorel-terraform-custom-default: {imports: [a], schemaDefinition: 'x()', other: 1}\n").get());
  ASSERT_TRUE(def.has_value() && *def) << ErrorText(def);
  EXPECT_EQ((*def)->SchemaDefinition, "x()");
  // Growing the clone's list must leave the original at one entry, which proves the vector is
  // copied and not shared.
  auto copy = Clone(def->get());
  copy->Imports->push_back("b");
  EXPECT_EQ((*def)->Imports->size(), 1u);
  EXPECT_EQ(Clone(static_cast<const TerraformCustomDefault*>(nullptr)), nullptr);
  // Here the decode itself succeeds; the refusal comes from the check for an empty
  // schemaDefinition afterwards.
  EXPECT_EQ(ext.HandleTerraformCustomDefaultExtension(MapOf("x-vantorel-terraform-custom-default: {imports: [a]}\n").get())
                .error()
                .Message(),
            "failed to parse extension value: schemaDefinition must be a non-empty string");
  EXPECT_EQ(ext.HandleTerraformCustomDefaultExtension(MapOf("x-vantorel-terraform-custom-default: x\n").get())
                .error()
                .Message(),
            "failed to parse extension value: unsupported YAML node kind: 8");

  // Pins the boolean spellings: "t" is accepted, while "yes" is refused although some YAML readers
  // treat it as true.
  EXPECT_EQ(ext.HandleTerraformWriteOnlyExtension(MapOf("x-vantorel-terraform-write-only: t\n").get()).value(), true);
  EXPECT_TRUE(ext.HandleTerraformWriteOnlyExtension(MapOf("x-vantorel-terraform-write-only: yes\n").get())
                  .error()
                  .Message()
                  .starts_with("failed to parse extension value: failed to parse boolean value: "));
  EXPECT_EQ(ext.HandleTerraformWriteOnlyExtension(MapOf("x-vantorel-terraform-write-only: {}\n").get()).error().Message(),
            "failed to parse extension value: unsupported YAML node kind: 4");
}

TEST(TransformReader, JqExpressions) {
  Extensions ext;
  const std::string from = "x-vantorel-transform-from-api";
  // Covers two allowances at once: blanks around the expression are trimmed, and the extra `note`
  // key is ignored.
  auto ok = ext.HandleTransformExtension(MapOf(from + ": {jq: '  .items[]|{id}  ', note: x}\n").get(),
                                         Extension::TransformFromAPI);
  ASSERT_TRUE(ok.has_value() && ok->has_value()) << ErrorText(ok);
  EXPECT_EQ((*ok)->Type, "jq");
  // The expected text comes from parsing the trimmed expression with the same parser, so the test
  // does not depend on how the printer lays it out.
  auto printed = support::jq::Parse(".items[]|{id}");
  ASSERT_TRUE(printed.has_value());
  EXPECT_EQ((*ok)->Config, printed->String());

  struct Bad {
    std::string value;
    std::string message;
  };
  // One row for each check before the jq parser runs: blank expression, missing field, wrong node
  // kind, and a jq value that is not text.
  const Bad bad[] = {
      {"{jq: '  '}", from + " jq expression cannot be empty"},
      {"{other: .}", from + " requires a 'jq' field"},
      {"'.a'", from + " must be a mapping with a 'jq' field"},
      {"{jq: {a: 1}}", from + " must be a valid mapping"},
  };
  for (const auto& b : bad) {
    auto got = ext.HandleTransformExtension(MapOf(from + ": " + b.value + "\n").get(), Extension::TransformFromAPI);
    ASSERT_FALSE(got.has_value()) << b.value;
    EXPECT_EQ(Finding(got.error())->Message, b.message);
  }
  // The message quotes the trimmed text, '.a |', and only its start is compared because the rest
  // is the jq parser's own wording.
  auto syntax = ext.HandleTransformExtension(MapOf(from + ": {jq: ' .a | '}\n").get(), Extension::TransformFromAPI);
  ASSERT_FALSE(syntax.has_value());
  EXPECT_TRUE(Finding(syntax.error())->Message.starts_with(from + ": '.a |' is an invalid jq expression: "))
      << Finding(syntax.error())->Message;
  // The other direction reads its own key.
  EXPECT_FALSE(ext.HandleTransformExtension(MapOf(from + ": {jq: .}\n").get(), Extension::TransformToAPI)
                   .value()
                   .has_value());
}

// Target and Template differ on purpose, so each list shows which of the two names was compared.
TEST(TestReaders, SwitchesListsAndDebugTemplate) {
  Extensions ext(types::Target{.Target = "go", .Template = "gov2", .Maturity = "GA"});
  // Overrides any VANTOREL_DEBUG from the surrounding environment, since a value of "true" would
  // switch the comparison to gov2 and fail the [python, go] case.
  support::testing::ScopedEnv debug("VANTOREL_DEBUG", nullptr);
  EXPECT_EQ(ext.IsTestingEnabled(MapOf("x-vantorel-test: true\n").get()).value(), true);
  EXPECT_EQ(ext.IsTestingEnabled(MapOf("x-vantorel-test: [python, go]\n").get()).value(), true);
  EXPECT_EQ(ext.IsTestingEnabled(MapOf("x-vantorel-test: [python]\n").get()).value(), false);
  EXPECT_FALSE(ext.IsTestingEnabled(MapOf("x-a: 1\n").get()).value().has_value());
  // A mapping is neither a boolean nor a list, so both attempts fail and the second error must
  // still match ErrExtensionUnmarshal.
  auto mapping = ext.IsTestingEnabled(MapOf("x-vantorel-test: {a: 1}\n").get());
  ASSERT_FALSE(mapping.has_value());
  EXPECT_TRUE(support::Is(mapping.error(), errors::ErrExtensionUnmarshal));
  {
    // The reader looks at the environment on each call, so the same `ext` now rejects go and
    // accepts gov2.
    support::testing::ScopedEnv on("VANTOREL_DEBUG", "true");
    EXPECT_EQ(ext.IsTestingEnabled(MapOf("x-vantorel-test: [go]\n").get()).value(), false);
    EXPECT_EQ(ext.IsTestingEnabled(MapOf("x-vantorel-test: [gov2]\n").get()).value(), true);
  }

  // One operation carries all three keys, so each reader must pick out its own.
  auto op = oa::testing::Load<oa::Operation>(
                "responses: {}\nx-vantorel-test-internal-id: t1\nx-vantorel-test-internal-directives: [a, b]\n"
                "x-vantorel-test-ignore: true\n")
                .object;
  EXPECT_EQ(ext.GetTestID(op.get()).value(), "t1");
  EXPECT_EQ(ext.GetTestID(nullptr).value(), "");
  EXPECT_EQ(ext.GetTestDirectives(op->Extensions.get()).value(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(ext.IsTestIgnored(op->Extensions.get()).value());
  // With the keys absent, the defaults are false for the ignore flag and an empty list for
  // directives, not errors.
  EXPECT_FALSE(ext.IsTestIgnored(MapOf("").get()).value());
  EXPECT_TRUE(ext.GetTestDirectives(MapOf("x-a: 1\n").get()).value().empty());
}

}  // namespace
}  // namespace generator::extensions
