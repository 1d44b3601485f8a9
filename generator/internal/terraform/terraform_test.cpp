#include "generator/internal/terraform/terraform.h"

#include <gtest/gtest.h>

#include <string>

#include "support/hcl/hcl.h"

namespace tf = generator::terraform;
namespace hcl = support::hcl;

namespace {

TEST(TerraformNames, ResourceNamesAndSchemaVersions) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {
      {"user", true},  {"my resource-1", true}, {"ab", true},    {"A_b", true},
      {"a", false},    {"1user", false},        {"user!", false}, {"", false},
      {"_user", false}, {"us\xc3\xa9r", false}, {"user\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tf::IsResourceNameValid(c.name), c.valid) << c.name;
  EXPECT_TRUE(tf::IsResourceSchemaVersionValid(0));
  EXPECT_TRUE(tf::IsResourceSchemaVersionValid(3));
  EXPECT_FALSE(tf::IsResourceSchemaVersionValid(-1));
}

TEST(JSONToHCLExpression, ValuesInTheCanonicalLayout) {
  struct Case {
    const char* json;
    const char* want;
  } cases[] = {
      {R"({"b": 1, "a": "x"})", "jsonencode({\n  a = \"x\"\n  b = 1\n})"},
      {"[1, 2]", "jsonencode([1, 2])"},
      {R"("abc")", R"(jsonencode("abc"))"},
      {"true", "jsonencode(true)"},
      {"null", "jsonencode(null)"},
      {"{}", "jsonencode({})"},
      {"[]", "jsonencode([])"},
      {"0.1", "jsonencode(0.1)"},
      {"-2.5", "jsonencode(-2.5)"},
      {"12345678901234567890", "jsonencode(12345678901234567000)"},
      {"1e21", "jsonencode(1000000000000000000000)"},
      {"1.5e-7", "jsonencode(0.00000015)"},
      {"0", "jsonencode(0)"},
      // Keys that are no identifier are quoted; equals signs of a block of members align.
      {R"({"long-name": 1, "x": 2, "a b": 3, "1st": 4})",
       "jsonencode({\n  \"1st\"     = 4\n  \"a b\"     = 3\n  long-name = 1\n  x         = 2\n})"},
      {R"({"o": {"in": [true, null]}, "e": {}})",
       "jsonencode({\n  e = {}\n  o = {\n    in = [true, null]\n  }\n})"},
      // HCL escapes and template introducers.
      {R"("a\"b\\c\nd\te ${x} %{y} $z")", R"(jsonencode("a\"b\\c\nd\te $${x} %%{y} $z"))"},
      {R"("\u0001\u200b")", R"(jsonencode("\u0001\u200b"))"},
      // Strings are NFC: "e" with a combining acute becomes one character.
      {"\"e\\u0301\"", "jsonencode(\"\xc3\xa9\")"},
  };
  for (const auto& c : cases) {
    const std::string got = tf::JSONToHCLExpression(c.json);
    EXPECT_EQ(got, c.want) << c.json;
    // The expression reads back as HCL and is already in the canonical layout.
    const std::string attr = "v = " + got + "\n";
    auto parsed = hcl::Parse(attr, "x.tf");
    EXPECT_FALSE(parsed.Diags.HasErrors()) << got;
    EXPECT_EQ(hcl::Format(attr), attr) << got;
  }
}

TEST(JSONToHCLExpression, TextThatCannotBeConvertedComesBackQuoted) {
  struct Case {
    std::string json;
    std::string want;
  } cases[] = {
      {"hello", "\"hello\""},
      {"", "\"\""},
      {"{\"a\": }", "\"{\\\"a\\\": }\""},
      {"tab\there\\", "\"tab\\there\\\\\""},
      {"bad\xff byte", "\"bad\\xff byte\""},
      {"\x01 \xe2\x80\x8b \xc3\xa9", "\"\\x01 \\u200b \xc3\xa9\""},
  };
  for (const auto& c : cases) EXPECT_EQ(tf::JSONToHCLExpression(c.json), c.want) << c.json;
}

TEST(JSONToHCLExpression, SizeAndNestingAreBounded) {
  const std::string deep = std::string(tf::kMaxJSONDepth + 1, '[') + std::string(tf::kMaxJSONDepth + 1, ']');
  auto r = tf::ConvertJSONToHCL(deep);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "JSON example nests deeper than 100 levels");
  EXPECT_EQ(tf::JSONToHCLExpression(deep), "\"" + deep + "\"");

  // Brackets inside strings do not count.
  const std::string inString = "\"" + std::string(300, '[') + "\"";
  EXPECT_TRUE(tf::ConvertJSONToHCL(inString));

  const std::string atLimit = std::string(tf::kMaxJSONDepth, '[') + std::string(tf::kMaxJSONDepth, ']');
  auto ok = tf::ConvertJSONToHCL(atLimit);
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_FALSE(hcl::Parse("v = " + *ok + "\n", "x.tf").Diags.HasErrors());

  const std::string big = "\"" + std::string(tf::kMaxJSONBytes, 'a') + "\"";
  auto tooBig = tf::ConvertJSONToHCL(big);
  ASSERT_FALSE(tooBig);
  EXPECT_NE(tooBig.error().Message().find("larger than the limit"), std::string::npos);
}

}  // namespace
