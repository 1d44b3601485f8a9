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
      {"x: [a,b]\ny: [a, b]\nz: [[1],[2]]\n", "{\n  \"x\": [\"a\",\"b\"],\n  \"y\": [\"a\", \"b\"],\n  \"z\": [[1],[2]]\n}"},
      // Between collections the blanks are read from where each ends (its bracket right after
      // its last entry).
      {R"([{"name":"a"},{"name":"b"}])", R"([{"name":"a"},{"name":"b"}])"},
      {R"([{"name": "a"}, {"name": "b"}])", R"([{"name": "a"}, {"name": "b"}])"},
      {R"({"a":[{"x":[1,{"y":[]}]},{}],"b":[[],[true]],"c":[{},"s"]})", R"({"a":[{"x":[1,{"y":[]}]},{}],"b":[[],[true]],"c":[{},"s"]})"},
      {R"({"a": [[1, 2], [3]], "b": [{}, {}]})", R"({"a": [[1, 2], [3]], "b": [{}, {}]})"},
      // A flow collection spread over lines is spread in the output.
      {"{\"a\": 1,\n \"b\": 2}", "{\n  \"a\": 1,\n  \"b\": 2\n}"},
      {"[1,\n 2]", "[\n  1,\n  2\n]"},
      {"{\n\"a\": [1, 2]\n}", "{\n  \"a\": [1, 2]\n}"},
      // The blanks do not depend on the characters of the texts: columns count characters, and
      // a text whose source length is uncertain (it may have been written with escapes) leaves
      // the decision to the next one.
      {"{\"a\": [\"\u00df\", \"b\"]}", "{\"a\": [\"\u00df\", \"b\"]}"},
      {"{\"\u00df\": 1, \"b\": [\"\u65e5\u672c\", 2]}", "{\"\u00df\": 1, \"b\": [\"\u65e5\u672c\", 2]}"},
      {"{\"\u00df\":1,\"b\":[\"\u65e5\u672c\",2]}", "{\"\u00df\":1,\"b\":[\"\u65e5\u672c\",2]}"},
      {"x: [\u00df, b]\ny: [\u65e5\u672c,b]\n", "{\n  \"x\": [\"\u00df\", \"b\"],\n  \"y\": [\"\u65e5\u672c\",\"b\"]\n}"},
      {"{\"\\u00e9t\\u00e9\":1,\"b\":2}", "{\"\u00e9t\u00e9\":1,\"b\":2}"},
      {"[\"a\\/b\",\"c\",\"d\"]", "[\"a/b\",\"c\",\"d\"]"},
      {"{'it''s': 1, b: 2}", "{\"it's\": 1, \"b\": 2}"},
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
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      // The mapping's own keys win over merged ones; merged pairs come first.
      {"base: &b {a: 1, c: 3}\nm:\n  <<: *b\n  a: 2\n", "{\"base\":{\"a\":1,\"c\":3},\"m\":{\"c\":3,\"a\":2}}"},
      // The earlier merge source wins, also within a sequence of sources.
      {"x: &x {k: 1, j: 2}\ny: &y {k: 3}\nm: {<<: *x, <<: *y, z: 0}\nn: {<<: [*x]}\n",
       "{\"x\":{\"k\":1,\"j\":2},\"y\":{\"k\":3},\"m\":{\"k\":1,\"j\":2,\"z\":0},\"n\":{\"k\":1,\"j\":2}}"},
      {"a: &a {x: 1, w: 9}\nb: &b {x: 2, y: 2}\nm: {<<: [*a, *b], w: 0}\n",
       "{\"a\":{\"x\":1,\"w\":9},\"b\":{\"x\":2,\"y\":2},\"m\":{\"x\":1,\"y\":2,\"w\":0}}"},
      // A merged mapping's own merge keys are expanded first.
      {"b: &b {bb: 1}\nm: &m {<<: *b, own: 2}\nn: {<<: *m}\n",
       "{\"b\":{\"bb\":1},\"m\":{\"bb\":1,\"own\":2},\"n\":{\"bb\":1,\"own\":2}}"},
      // Only a plain "<<" (or one tagged !!merge) merges; a quoted one is an ordinary key.
      {"{\"m\": {\"<<\": {\"x\": 2}, \"y\": 3}}", "{\"m\":{\"<<\":{\"x\":2},\"y\":3}}"},
      {"m: {'<<': {x: 2}, y: 3}\n", "{\"m\":{\"<<\":{\"x\":2},\"y\":3}}"},
      {"m: {!!merge '<<': {x: 2}, y: 3}\n", "{\"m\":{\"x\":2,\"y\":3}}"},
      // Aliases are written as the node they stand for; an alias key by its target's text.
      {"a: &v [1, 2]\nb: *v\nk: &key name\n*key : value\n", "{\"a\":[1,2],\"b\":[1,2],\"k\":\"name\",\"name\":\"value\"}"},
  };
  for (const Case& c : cases) EXPECT_EQ(Compact(c.in), c.out) << c.in;
}

// A merge entry after other pairs: the object's merged pairs still come first, at every
// level, and what was written before the entry was met does not remain.
TEST(YAMLToJSON, LateMergeEntries) {
  const std::string_view doc =
      "b: &b\n  bb: 1\nc: &c\n  cc: 2\n"
      "outer:\n  list:\n    - p: 1\n      <<: *b\n    - q: 2\n  x:\n    k: 1\n    <<: *b\n  <<: *c\n"
      "after:\n  y: 1\n  <<: *b\n";
  const std::string want =
      "{\"b\":{\"bb\":1},\"c\":{\"cc\":2},"
      "\"outer\":{\"cc\":2,\"list\":[{\"bb\":1,\"p\":1},{\"q\":2}],\"x\":{\"bb\":1,\"k\":1}},"
      "\"after\":{\"bb\":1,\"y\":1}}";
  EXPECT_EQ(Compact(doc), want);
  EXPECT_EQ(Write(doc), *support::json::Indent(want, "", "  "));

  // Each of many nested objects meets its merge entry last; the work stays linear.
  const int levels = 300;
  std::string nested = "b: &b {bb: 1}\nv:\n";
  std::string expect = "{\"b\":{\"bb\":1},\"v\":";
  for (int i = 0; i < levels; ++i) {
    const std::string pad(2 * (i + 1), ' ');
    nested += pad + "k:\n";
    expect += "{\"bb\":1,\"k\":";
  }
  nested += std::string(2 * (levels + 1), ' ') + "leaf\n";
  expect += "\"leaf\"";
  for (int i = levels - 1; i >= 0; --i) nested += std::string(2 * (i + 1), ' ') + "<<: *b\n";
  for (int i = 0; i < levels; ++i) expect += "}";
  expect += "}";
  EXPECT_EQ(Compact(nested), expect);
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
  // So does one that explodes through merge keys: what a merge brings in is paid for too.
  std::string merges = "l0: &l0 {a: [x, x, x, x, x, x, x, x, x, x]}\n";
  for (int level = 1; level <= 5; ++level) {
    merges += "l" + std::to_string(level) + ": &l" + std::to_string(level) + " {";
    for (int k = 0; k < 10; ++k) merges += std::string(k ? ", " : "") + "k" + std::to_string(k) + ": {<<: *l" + std::to_string(level - 1) + "}";
    merges += "}\n";
  }
  err = YAMLToJSONWithConfig(Doc(merges), "", 0, false, out);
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
  alias->SetAlias(m);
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
