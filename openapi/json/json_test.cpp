#include "openapi/json/json.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/json/json.h"
#include "support/yaml/yaml.h"

namespace {

namespace y = support::yaml;
using openapi::json::YAMLToJSON;
using openapi::json::YAMLToJSONWithConfig;

y::NodePtr Doc(std::string_view text) {
  auto doc = y::Parse(text);
  EXPECT_TRUE(doc.has_value()) << text << ": " << (doc ? "" : doc.error().Message());
  return doc ? *doc : nullptr;
}

std::string Write(std::string_view yaml, std::string_view indent = " ", int count = 2, bool newline = false) {
  std::ostringstream out;
  support::Error err = YAMLToJSONWithConfig(Doc(yaml), indent, count, newline, out);
  EXPECT_FALSE(err) << yaml << ": " << err.Message();
  return out.str();
}

std::string Compact(std::string_view yaml) { return Write(yaml, "", 0); }

TEST(YAMLToJSON, BlockCollectionsSpreadOverLines) {
  EXPECT_EQ(Write("a: 1\nb:\n  - x\n  - {}\n  - []\nc: {}\n"),
            "{\n  \"a\": 1,\n  \"b\": [\n    \"x\",\n    {},\n    []\n  ],\n  \"c\": {}\n}");
  EXPECT_EQ(Write("a:\n  b: 1\n", "\t", 1), "{\n\t\"a\": {\n\t\t\"b\": 1\n\t}\n}");
  EXPECT_EQ(Write("- 1\n- 2\n", " ", 4), "[\n    1,\n    2\n]");
  // A negative count counts as zero: compact.
  EXPECT_EQ(Write("a: [1, 2]\n", " ", -3), "{\"a\":[1,2]}");
}

TEST(YAMLToJSON, KeepsOneLineFlowCollections) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"{\"a\": 1, \"b\": [1, 2]}", "{\"a\": 1, \"b\": [1, 2]}"},
      {"{\"a\":1,\"b\":[1,2]}", "{\"a\":1,\"b\":[1,2]}"},
      // The blank after a colon decides the commas of the object too.
      {"{\"a\":1, \"b\": 2}", "{\"a\":1,\"b\":2}"},
      {"{'k': v,w: x}", "{\"k\": \"v\", \"w\": \"x\"}"},
      {"x: [a,b]\ny: [a, b]\nz: [[1],[2]]\n", "{\n  \"x\": [\"a\",\"b\"],\n  \"y\": [\"a\", \"b\"],\n  \"z\": [[1], [2]]\n}"},
      // A flow collection spread over lines is spread in the output.
      {"{\"a\": 1,\n \"b\": 2}", "{\n  \"a\": 1,\n  \"b\": 2\n}"},
      {"[1,\n 2]", "[\n  1,\n  2\n]"},
      {"{\n\"a\": [1, 2]\n}", "{\n  \"a\": [1, 2]\n}"},
  };
  for (const Case& c : cases) EXPECT_EQ(Write(c.in), c.out) << c.in;
}

TEST(YAMLToJSON, CompactHasNoBlanks) {
  EXPECT_EQ(Compact("a: 1\nb: [1, 2]\nc: {d: x}\n"), "{\"a\":1,\"b\":[1,2],\"c\":{\"d\":\"x\"}}");
  EXPECT_EQ(Write("a: 1\n", "", 4), "{\"a\":1}");
}

TEST(YAMLToJSON, Scalars) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"007", "\"007\""},
      {"-007", "\"-007\""},
      {"-0", "-0"},
      {"0", "0"},
      {"0.5", "0.5"},
      {"1e3", "1e3"},
      {"12.50", "12.50"},
      {"True", "true"},
      {"FALSE", "false"},
      {"!!bool tRuE", "true"},
      {"~", "null"},
      {"!!null whatever", "null"},
      {"'1'", "\"1\""},
      {"2001-12-14", "\"2001-12-14\""},
      {"!custom 12", "\"12\""},
      {"yes", "\"yes\""},
      {"\"<a&b>\"", "\"<a&b>\""},
      {"\"tab\\tline\\ncr\\r\\u0001\\u2028\\u2029\\\\\\\"\"", "\"tab\\tline\\ncr\\r\\u0001\\u2028\\u2029\\\\\\\"\""},
      {"\"caf\\xe9 \\u2713\"", "\"caf\xc3\xa9 \xe2\x9c\x93\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Compact(c.in), c.out) << c.in;
}

// YAML writes numbers in forms JSON does not have; each becomes the JSON number it denotes
// exactly, or a string where there is none.
TEST(YAMLToJSON, ConvertsYAMLOnlyNumberForms) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"0x1F", "31"},
      {"0o17", "15"},
      {"+1", "1"},
      {"+12.5", "12.5"},
      {"-.5", "-0.5"},
      {".5", "0.5"},
      {"5.", "5.0"},
      {"+5.e2", "5.0e2"},
      {"1.E-2", "1.0E-2"},
      {".inf", "\".inf\""},
      {"-.Inf", "\"-.Inf\""},
      {".NaN", "\".NaN\""},
      {"!!int 1_000", "1000"},
      {"!!int -1_000_000", "-1000000"},
      {"!!float 1_000.5", "1000.5"},
      {"!!int 0b1010", "10"},
      {"!!int -0x1F", "-31"},
      {"!!int 0xFFFFFFFFFFFFFFFF", "18446744073709551615"},
      {"!!int 0x10000000000000000", "\"0x10000000000000000\""},
      {"!!int _1", "\"_1\""},
      {"!!int 12abc", "\"12abc\""},
      {"!!float .", "\".\""},
      {"!!int +007", "\"+007\""},
      {"!!bool yes", "\"yes\""},
  };
  for (const Case& c : cases) {
    const std::string got = Compact(c.in);
    EXPECT_EQ(got, c.out) << c.in;
    EXPECT_FALSE(support::json::Valid(got)) << c.in << " gave invalid JSON: " << got;
  }
}

TEST(YAMLToJSON, MergeKeysAndAliases) {
  // A key merged in and given directly is written twice, the merged value first.
  EXPECT_EQ(Compact("base: &b {a: 1}\nm:\n  <<: *b\n  a: 2\n"), "{\"base\":{\"a\":1},\"m\":{\"a\":1,\"a\":2}}");
  // The first merged pair per key wins; a sequence of sources contributes nothing here.
  EXPECT_EQ(Compact("x: &x {k: 1, j: 2}\ny: &y {k: 3}\nm: {<<: *x, <<: *y, z: 0}\nn: {<<: [*x]}\n"),
            "{\"x\":{\"k\":1,\"j\":2},\"y\":{\"k\":3},\"m\":{\"k\":1,\"j\":2,\"z\":0},\"n\":{}}");
  // Aliases are written as the node they stand for; an alias key by its target's text.
  EXPECT_EQ(Compact("a: &v [1, 2]\nb: *v\nk: &key name\n*key : value\n"),
            "{\"a\":[1,2],\"b\":[1,2],\"k\":\"name\",\"name\":\"value\"}");
}

TEST(YAMLToJSON, TrailingNewlineAndEmptyInput) {
  EXPECT_EQ(Write("a: 1\n", " ", 2, true), "{\n  \"a\": 1\n}\n");
  EXPECT_EQ(Write("a: 1\n", "", 0, true), "{\"a\":1}\n");
  EXPECT_EQ(Write("a: 1\n", "", 0, false), "{\"a\":1}");
  // A document without content writes nothing but the line feed that was asked for.
  EXPECT_EQ(Write("# nothing\n", " ", 2, true), "\n");
  EXPECT_EQ(Write("# nothing\n", " ", 2, false), "");

  std::ostringstream out;
  EXPECT_FALSE(YAMLToJSONWithConfig(nullptr, " ", 2, true, out));
  EXPECT_EQ(out.str(), "");
  EXPECT_FALSE(YAMLToJSON(Doc("a: [1]\n"), 2, out));
  EXPECT_EQ(out.str(), "{\n  \"a\": [1]\n}\n");
}

TEST(YAMLToJSON, FailuresWriteNothing) {
  // A node of no known kind inside a tree.
  y::NodePtr doc = Doc("a: 1\nb: 2\n");
  (*doc).Content[0]->Content[3] = std::make_shared<y::Node>();
  std::ostringstream out;
  support::Error err = YAMLToJSONWithConfig(doc, " ", 2, true, out);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "unknown node kind: 0");
  EXPECT_EQ(out.str(), "");

  // A document that explodes through aliases is refused, not written out.
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'j'; ++c) {
    std::string prev(1, static_cast<char>(c - 1));
    bomb += std::string(1, c) + ": &" + c + " [*" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev +
            ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + "]\n";
  }
  err = YAMLToJSONWithConfig(Doc(bomb), "", 0, false, out);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "json: document contains excessive aliasing");
  EXPECT_EQ(out.str(), "");
  // Ordinary use of aliases stays well inside the budget.
  std::string shared = "base: &b {a: 1, b: [1, 2, 3]}\n";
  for (int i = 0; i < 500; ++i) shared += "k" + std::to_string(i) + ": *b\n";
  EXPECT_FALSE(YAMLToJSONWithConfig(Doc(shared), "", 0, false, out));

  // A cycle built in code is an error, not a crash.
  y::NodePtr m = Doc("a: 1\n")->Content[0];
  auto alias = std::make_shared<y::Node>();
  alias->Kind = y::Kind::Alias;
  alias->Alias = m;
  m->Content[1] = alias;
  std::ostringstream cyc;
  err = YAMLToJSONWithConfig(m, "", 0, false, cyc);
  ASSERT_TRUE(err);
  EXPECT_EQ(cyc.str(), "");
  m->Content[1] = nullptr;  // break the ownership cycle

  // A failing stream is reported.
  std::ostringstream bad;
  bad.setstate(std::ios::badbit);
  EXPECT_TRUE(YAMLToJSONWithConfig(Doc("a: 1\n"), "", 0, false, bad));
}

// The deepest nesting the YAML library reads is written, in sanitizer builds too.
TEST(YAMLToJSON, DeepDocuments) {
  const int depth = y::kMaxDepth - 1;
  const std::string text = std::string(depth, '[') + std::string(depth, ']');
  const std::string got = Write(text);
  EXPECT_EQ(got, text);
  const std::string nested = Compact("a: &a " + text + "\nb: [*a, *a]\n");
  EXPECT_EQ(nested, "{\"a\":" + text + ",\"b\":[" + text + "," + text + "]}");
}

TEST(YAMLToJSON, NullChildrenAreWrittenAsNull) {
  y::NodePtr doc = Doc("a: 1\nb: [1, 2]\n");
  doc->Content[0]->Content[1] = nullptr;
  doc->Content[0]->Content[3]->Content[0] = nullptr;
  std::ostringstream out;
  EXPECT_FALSE(YAMLToJSONWithConfig(doc, "", 0, false, out));
  EXPECT_EQ(out.str(), "{\"a\":null,\"b\":[null,2]}");
}

}  // namespace
