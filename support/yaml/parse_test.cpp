#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/yaml/testutil_test.h"
#include "support/yaml/top_test.h"
#include "support/yaml/yaml.h"

namespace y = support::yaml;

namespace {

using support::yaml::testing::Top;

TEST(YamlParse, ResolvesPlainScalarsByTheCoreSchema) {
  struct Case {
    const char* text;
    const char* tag;
  } cases[] = {
      {"", "!!null"},        {"~", "!!null"},          {"null", "!!null"},    {"NULL", "!!null"},
      {"Null", "!!null"},    {"nULL", "!!str"},        {"true", "!!bool"},    {"False", "!!bool"},
      {"TRUE", "!!bool"},    {"yes", "!!str"},         {"on", "!!str"},       {"y", "!!str"},
      {"12", "!!int"},       {"-12", "!!int"},         {"+7", "!!int"},       {"007", "!!int"},
      {"0o17", "!!int"},     {"0x1F", "!!int"},        {"0x", "!!str"},       {"1_000", "!!str"},
      {"1.5", "!!float"},    {"-.5", "!!float"},       {"1e3", "!!float"},    {"1.", "!!float"},
      {".inf", "!!float"},   {"-.Inf", "!!float"},     {".NaN", "!!float"},   {".", "!!str"},
      {"1e", "!!str"},       {"<<", "!!merge"},        {"2001-12-14", "!!timestamp"},
      {"2001-12-14t21:59:43.10-05:00", "!!timestamp"}, {"2001-12-14 21:59:43.10 -5", "!!timestamp"},
      {"2001-12-1", "!!str"}, {"1:20", "!!str"},       {"abc", "!!str"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(y::ResolvePlain(c.text), c.tag) << c.text;
  }
  // Quoted and block scalars are texts whatever they hold; an explicit tag wins.
  auto seq = Top("['12', \"true\", !!str 5, !!int '7']");
  ASSERT_EQ(seq->Content.size(), 4u);
  EXPECT_EQ(seq->Content[0]->Tag, "!!str");
  EXPECT_EQ(seq->Content[1]->Tag, "!!str");
  EXPECT_EQ(seq->Content[2]->Tag, "!!str");
  EXPECT_TRUE(y::HasStyle(seq->Content[2]->Style, y::Style::Tagged));
  EXPECT_EQ(seq->Content[3]->Tag, "!!int");
  EXPECT_EQ(y::ShortTag(*seq->Content[3]), "!!int");
}

TEST(YamlParse, KeepsStylesAnchorsAliasesAndPositions) {
  auto m = Top("a: &x 'one'\nb:\n  - \"two\"\n  - *x\nc: {d: e}\n");
  ASSERT_EQ(m->Kind, y::Kind::Mapping);
  ASSERT_EQ(m->Content.size(), 6u);
  const auto& one = m->Content[1];
  EXPECT_EQ(one->Anchor(), "x");
  EXPECT_EQ(one->Style, y::Style::SingleQuoted);
  EXPECT_EQ(one->Line, 1);
  EXPECT_EQ(one->Column, 4);  // the anchor starts the node
  const auto& seq = m->Content[3];
  EXPECT_EQ(seq->Kind, y::Kind::Sequence);
  EXPECT_EQ(seq->Line, 3);
  EXPECT_EQ(seq->Column, 3);
  EXPECT_EQ(seq->Content[0]->Style, y::Style::DoubleQuoted);
  const auto& alias = seq->Content[1];
  EXPECT_EQ(alias->Kind, y::Kind::Alias);
  EXPECT_EQ(alias->Value, "x");
  EXPECT_EQ(alias->Alias().get(), one.get());  // the very node, not a copy
  EXPECT_EQ(y::ResolveAlias(alias.get()), one.get());
  EXPECT_EQ(y::ShortTag(*alias), "!!str");
  EXPECT_TRUE(y::HasStyle(m->Content[5]->Style, y::Style::Flow));
}

TEST(YamlParse, DocumentsAndEmptyInput) {
  auto empty = y::Parse("");
  ASSERT_TRUE(empty);
  EXPECT_EQ((*empty)->Kind, y::Kind::Document);
  EXPECT_TRUE((*empty)->Content.empty());
  auto null_text = y::Parse(std::string_view());  // an empty view without storage
  ASSERT_TRUE(null_text);
  EXPECT_TRUE((*null_text)->Content.empty());

  auto all = y::ParseAll("a: 1\n---\nb: 2\n...\n--- [3]\n");
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[2]->Content[0]->Content[0]->Value, "3");
  auto none = y::ParseAll("  \n");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  // Parse takes the first document only; JSON goes through the same parser.
  auto first = y::Parse("x\n---\n[");
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)->Content[0]->Value, "x");
  auto json = Top(R"({"a": [1, 2.5, "s", true, null], "b": {}})");
  ASSERT_EQ(json->Kind, y::Kind::Mapping);
  nlohmann::json j;
  ASSERT_TRUE(y::testutil::ToJson(*json, j));
  EXPECT_EQ(j.dump(), R"({"a":[1.0,2.5,"s",true,null],"b":{}})");
}

TEST(YamlParse, ErrorsSayWhatAndWhere) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"a: 1\nb: [1, 2\n", "yaml: line 3: did not find expected ',' or ']'"},
      {"a: b: c\n", "yaml: line 1: mapping values are not allowed in this context"},
      {"a: *nope\n", "yaml: line 1: unknown anchor 'nope' referenced"},
      {"&a [*a]\n", "yaml: line 1: anchor 'a' value contains itself"},
      {"a:\n\t- b\n", "yaml: line 2: found character that cannot start any token"},
      // Faults in the bytes themselves are placed by their offset in the input.
      {"a: \"\xff\"\n", "yaml: line 1: invalid leading UTF-8 octet at column 5"},
      {"{\n  \"a\": 1,\n  \"b\": \"x\x80y\"\n}", "yaml: line 3: invalid leading UTF-8 octet at column 10"},
      {"a: 1\nb: 2\nc: \xff\n", "yaml: line 3: invalid leading UTF-8 octet at column 4"},
      {"a: 1\r\nb: 2\r\n\xc3\x9f: \xc3", "yaml: line 3: incomplete UTF-8 octet sequence at column 4"},
      {"a: 1\nb: \x01\n", "yaml: line 2: control characters are not allowed at column 4"},
      {"\xef\xbb\xbf" "a: \xff\n", "yaml: line 1: invalid leading UTF-8 octet at column 4"},
  };
  for (const auto& c : cases) {
    auto r = y::Parse(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().Message(), c.message) << c.text;
  }
  // UTF-16 input is placed by its code units.
  const std::string utf16("\xFF\xFE" "a\0:\0 \0\n\0b\0:\0 \0\x00\xDC", 18);
  auto r = y::Parse(utf16);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "yaml: line 2: unexpected low surrogate area at column 4");
}

// NEL, LS and PS are ordinary characters in YAML 1.2 (libyaml reads them as line breaks):
// values, keys, comments and positions keep them as the source has them.
TEST(YamlParse, NextLineAndSeparatorCharactersAreText) {
  const std::string nel = "\u0085", ls = "\u2028", ps = "\u2029";
  struct Case {
    std::string text, key, value;
  } cases[] = {
      {"{\"a\": \"x" + ls + " y\"}", "a", "x" + ls + " y"},
      {"{\"a\": \"x" + ps + "  y\"}", "a", "x" + ps + "  y"},
      {"{\"a\": \"x" + nel + "y\"}", "a", "x" + nel + "y"},
      {"a: x" + ls + " y\n", "a", "x" + ls + " y"},
      {"a: x" + ls + "y\n", "a", "x" + ls + "y"},
      {"a: 'x" + nel + " y'\n", "a", "x" + nel + " y"},
      {"{a: x" + ps + " y}\n", "a", "x" + ps + " y"},
      {"a: |\n  x" + ls + "  y\n", "a", "x" + ls + "  y\n"},
      {"a: >\n  x" + nel + " y\n  z\n", "a", "x" + nel + " y z\n"},
      {"k" + ls + "ey: v\n", "k" + ls + "ey", "v"},
      {ls + ": v\n", ls, "v"},
      // An escape that gives a private-use character stays that character.
      {"a: \"\\ue000\\uF8FF\\u07ff" + ls + nel + "\"\n", "a", "\ue000\uf8ff\u07ff" + ls + nel},
      {"\xc3\x9f: \"\\u2028" + ps + "\"\n", "\xc3\x9f", ls + ps},
  };
  for (const Case& c : cases) {
    const y::NodePtr top = Top(c.text);
    ASSERT_EQ(top->Kind, y::Kind::Mapping) << c.text;
    ASSERT_EQ(top->Content.size(), 2u) << c.text;
    EXPECT_EQ(top->Content[0]->Value, c.key) << c.text;
    EXPECT_EQ(top->Content[1]->Value, c.value) << c.text;
  }

  // Only line feeds and carriage returns end lines; comments keep the characters.
  auto doc = y::Parse("# one" + ls + "two\na: x" + nel + "y # three" + ps + "\nb: 1\n");
  ASSERT_TRUE(doc) << doc.error().Message();
  EXPECT_EQ((*doc)->HeadComment(), "# one" + ls + "two");
  const y::Node& m = *(*doc)->Content[0];
  ASSERT_EQ(m.Content.size(), 4u);
  EXPECT_EQ(m.Content[1]->LineComment(), "# three" + ps);
  EXPECT_EQ(m.Content[2]->Line, 3);
  EXPECT_EQ(m.Content[3]->Column, 4);
}

// C1 controls other than NEL (U+0080 to U+009F) are text inside quoted scalars, as in JSON
// strings, and refused anywhere else, where libyaml refuses them all.
TEST(YamlParse, ControlCharactersStandOnlyInQuotedScalars) {
  const std::string c80 = "\u0080", c8d = "\u008d", c9f = "\u009f", nel = "\u0085", ls = "\u2028";
  struct Taken {
    std::string text, key, value;
  } taken[] = {
      {"{\"a\": \"x" + c80 + "y\"}", "a", "x" + c80 + "y"},
      {"\"k" + c9f + "\": 'v" + c8d + " w'\n", "k" + c9f, "v" + c8d + " w"},
      // Folded across lines, next to NEL and LS, and beside an escape of the same character.
      {"a: \"x" + c80 + "\n  " + c9f + nel + ls + "\\x80\"\n", "a", "x" + c80 + " " + c9f + nel + ls + c80},
      {"- &n \"" + c8d + "\"\n- *n\n", "", ""},
  };
  for (const Taken& c : taken) {
    auto doc = y::Parse(c.text);
    ASSERT_TRUE(doc) << c.text << "\n" << doc.error().Message();
    const y::Node& top = *(*doc)->Content[0];
    if (top.Kind == y::Kind::Sequence) {
      ASSERT_EQ(top.Content.size(), 2u);
      EXPECT_EQ(top.Content[0]->Value, c8d);
      continue;
    }
    ASSERT_EQ(top.Content.size(), 2u) << c.text;
    EXPECT_EQ(top.Content[0]->Value, c.key) << c.text;
    EXPECT_EQ(top.Content[1]->Value, c.value) << c.text;
  }

  struct Refused {
    std::string text, message;
  } refused[] = {
      {"a: x" + c80 + "\n", "yaml: line 1: control characters are not allowed at column 5"},
      {"a: \"x\"\nb" + c9f + ": 1\n", "yaml: line 2: control characters are not allowed at column 2"},
      {"a: |\n  x" + c80 + "\n", "yaml: line 2: control characters are not allowed at column 4"},
      {"a: 1 # n" + c8d + "\n", "yaml: line 1: control characters are not allowed at column 9"},
      {"[\"" + c80 + "\", x" + c80 + "]", "yaml: line 1: control characters are not allowed at column 8"},
      {"a: \"" + c80 + "\"\n" + "# " + c9f, "yaml: line 2: control characters are not allowed at column 3"},
  };
  for (const Refused& c : refused) {
    auto doc = y::Parse(c.text);
    ASSERT_FALSE(doc.has_value()) << c.text;
    EXPECT_EQ(doc.error().Message(), c.message) << c.text;
  }
}

TEST(YamlParse, DeepNestingIsAnErrorNotACrash) {
  std::string deep(y::kMaxDepth, '[');
  EXPECT_TRUE(y::Parse(deep + std::string(y::kMaxDepth, ']')).has_value());
  auto r = y::Parse("[" + deep + std::string(y::kMaxDepth + 1, ']'));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "yaml: line 1: exceeded max depth of 1000");
  std::string block;
  for (int i = 0; i <= y::kMaxDepth; ++i) block += std::string(static_cast<std::size_t>(i), ' ') + "k:\n";
  EXPECT_FALSE(y::Parse(block).has_value());
}

// Parsed nodes share memory blocks; a node kept after its tree is gone must stay whole, and
// every block must go back once its last node is released, on whichever thread, also when
// the parse fails half-way (the sanitizer build reports reads of freed memory and leaks).
TEST(YamlParse, NodesOutliveTheirTreeAndReleaseTheirMemory) {
  std::string text = "base: &base {k: v}\nitems:\n";
  for (int i = 0; i < 5000; ++i) text += "  - {id: " + std::to_string(i) + ", ref: *base, name: item" + std::to_string(i) + "}\n";
  y::NodePtr first, last, alias;
  {
    auto doc = y::Parse(text);
    ASSERT_TRUE(doc.has_value()) << doc.error().Message();
    const y::Node& items = *(*doc)->Content[0]->Content[3];
    ASSERT_EQ(items.Content.size(), 5000u);
    first = items.Content.front();
    last = items.Content.back();
    alias = last->Content[3];
  }
  EXPECT_EQ(first->Content[1]->Value, "0");
  EXPECT_EQ(last->Content[5]->Value, "item4999");
  ASSERT_EQ(alias->Kind, y::Kind::Alias);
  EXPECT_EQ(alias->Alias()->Content[1]->Value, "v");
  std::thread([held = std::move(last)]() mutable { held.reset(); }).join();
  first.reset();
  EXPECT_EQ(alias->Alias()->Anchor(), "base");
  alias.reset();

  auto failed = y::Parse(text + "  - *missing\n");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message(), "yaml: line 5003: unknown anchor 'missing' referenced");
}

// The memory of a released tree is used again by the next parse: trees built into it, one
// after another and side by side, come out whole (the sanitizer build reports any read of a
// released node).
TEST(YamlParse, LaterParsesReuseReleasedMemory) {
  std::string text = "# items\nitems:\n";
  for (int i = 0; i < 12000; ++i) {
    text += "  - {id: " + std::to_string(i) + ", name: 'item " + std::to_string(i) + "'}  # n" + std::to_string(i) + "\n";
  }
  auto once = y::Parse(text);
  ASSERT_TRUE(once.has_value()) << once.error().Message();
  const std::string expected = y::Emit(**once).value();
  y::NodePtr kept = (*once)->Content[0]->Content[1]->Content[11999];
  once->reset();
  for (int round = 0; round < 2; ++round) {
    auto a = y::Parse(text);
    auto b = y::Parse(text);
    ASSERT_TRUE(a.has_value() && b.has_value());
    EXPECT_EQ(y::Emit(**a).value(), expected);
    a->reset();
    EXPECT_EQ(y::Emit(**b).value(), expected);
    const y::Node& items = *(*b)->Content[0]->Content[1];
    EXPECT_EQ(items.Content[7]->Content[3]->Value, "item 7");
    EXPECT_EQ(items.Content[7]->LineComment(), "# n7");
  }
  EXPECT_EQ(kept->Content[3]->Value, "item 11999");
  EXPECT_EQ(kept->LineComment(), "# n11999");
}

}  // namespace
