#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/testing/testdata.h"
#include "support/yaml/source.h"
#include "support/yaml/testutil_test.h"
#include "support/yaml/yaml.h"

namespace y = support::yaml;
namespace tu = support::yaml::testutil;

namespace {

std::string Fixture(const std::string& name) {
  std::ifstream in(support::testing::SourcePath("support/yaml/testdata") / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Parse, emit, parse: the second tree must equal the first, comments included. The source is
// set aside, so that the emitter's own layout is what is written.
std::string RoundTrip(const std::string& text, const y::EmitOptions& options = {}) {
  auto doc = y::Parse(text);
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().Message());
  if (!doc) return "";
  y::DetachSource(**doc);
  auto out = y::Emit(**doc, options);
  EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().Message());
  if (!out) return "";
  auto again = y::Parse(*out);
  EXPECT_TRUE(again.has_value()) << *out;
  std::string why;
  if (again) {
    EXPECT_TRUE(tu::SameTree(**doc, **again, true, &why)) << why << "\n" << *out;
  }
  return *out;
}

y::NodePtr Scalar(std::string value, std::string tag = "!!str") {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Scalar;
  n->Tag = std::move(tag);
  n->Value = std::move(value);
  return n;
}

y::NodePtr Collection(y::Kind kind, std::vector<y::NodePtr> content) {
  auto n = std::make_shared<y::Node>();
  n->Kind = kind;
  n->Tag = kind == y::Kind::Mapping ? "!!map" : "!!seq";
  n->Content = std::move(content);
  return n;
}

TEST(YamlEmit, DocumentInOwnLayoutIsByteIdentical) {
  const std::string text = Fixture("canonical.yaml");
  EXPECT_EQ(RoundTrip(text), text);
}

// C1 controls read from JSON strings are written escaped in double quotes, whatever style the
// node asks for, and read back as the same characters.
TEST(YamlEmit, ControlCharactersAreEscapedAndReadBack) {
  const std::string json = "{\"a\xC2\x80\": \"x\xC2\x9F y\xC2\x85\", \"b\": [\"\xC2\x8D\"]}";
  EXPECT_EQ(RoundTrip(json), "{\"a\\x80\": \"x\\x9F y\\N\", \"b\": [\"\\x8D\"]}\n");
  for (y::Style style : {y::Style::Default, y::Style::SingleQuoted, y::Style::Literal, y::Style::Folded}) {
    auto top = Collection(y::Kind::Mapping, {Scalar("k"), Scalar("l\xC2\x80ine\nnext\xC2\x9F")});
    top->Content[1]->Style = style;
    auto out = y::Emit(*top);
    ASSERT_TRUE(out) << out.error().Message();
    EXPECT_EQ(*out, "k: \"l\\x80ine\\nnext\\x9F\"\n");
    auto again = y::Parse(*out);
    ASSERT_TRUE(again) << *out;
    EXPECT_EQ((*again)->Content[0]->Content[1]->Value, "l\xC2\x80ine\nnext\xC2\x9F");
  }
}

TEST(YamlEmit, OtherLayoutsKeepTheTreeAndComments) {
  const std::string out = RoundTrip(Fixture("reindent.yaml"));
  EXPECT_NE(out.find("  items:\n    - one\n    - two # second\n"), std::string::npos) << out;
  EXPECT_NE(out.find("    # Foot of items at their own level.\n  literal: |2\n     leading space kept\n"),
            std::string::npos)
      << out;
  // JSON keeps its flow layout, on one line per collection.
  const std::string json = RoundTrip(Fixture("sample.json"));
  EXPECT_NE(json.find(R"("info": {"title": "JSON \"doc\"", "version": "1"})"), std::string::npos) << json;
}

TEST(YamlEmit, IndentationSetting) {
  const std::string text = "a:\n  b:\n    - c\n";
  struct Case {
    int indent;
    const char* want;
  } cases[] = {
      {2, "a:\n  b:\n    - c\n"},         {0, "a:\n    b:\n        - c\n"}, {1, "a:\n  b:\n    - c\n"},
      {10, "a:\n  b:\n    - c\n"},        {3, "a:\n   b:\n      - c\n"},   {-1, "a:\n  b:\n    - c\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundTrip(text, {.Indent = c.indent}), c.want) << c.indent;
  }
  EXPECT_EQ(RoundTrip("- a: 1\n  b: 2\n", {.Indent = 4}), "-   a: 1\n    b: 2\n");
}

TEST(YamlEmit, NodesMadeInCodeGetSafeStyles) {
  struct Case {
    const char* value;
    const char* tag;
    const char* want;
  } cases[] = {
      {"plain", "!!str", "v: plain\n"},
      {"123", "!!str", "v: \"123\"\n"},
      {"true", "!!str", "v: \"true\"\n"},
      {"null", "!!str", "v: \"null\"\n"},
      {"", "!!str", "v: \"\"\n"},
      {"1.5e3", "!!str", "v: \"1.5e3\"\n"},
      {"yes", "!!str", "v: \"yes\"\n"},
      {"No", "!!str", "v: \"No\"\n"},
      {"OFF", "!!str", "v: \"OFF\"\n"},
      {"y", "!!str", "v: \"y\"\n"},
      {"1:20", "!!str", "v: \"1:20\"\n"},
      {"a: b", "!!str", "v: \"a: b\"\n"},
      {"- x", "!!str", "v: \"- x\"\n"},
      {"x #y", "!!str", "v: \"x #y\"\n"},
      {" lead", "!!str", "v: \" lead\"\n"},
      {"tab\there", "!!str", "v: tab\there\n"},
      {"bell\a", "!!str", "v: \"bell\\a\"\n"},
      {"two\nlines", "!!str", "v: |-\n  two\n  lines\n"},
      {"end\n", "!!str", "v: |\n  end\n"},
      {"héllo ✓", "!!str", "v: héllo ✓\n"},
      {"42", "!!int", "v: 42\n"},
      {"abc", "!!int", "v: !!int abc\n"},
      {"2001-12-14", "!!str", "v: \"2001-12-14\"\n"},
      {"x", "!custom", "v: !custom x\n"},
      {"", "!!null", "v:\n"},
  };
  for (const auto& c : cases) {
    auto m = Collection(y::Kind::Mapping, {Scalar("v"), Scalar(c.value, c.tag)});
    auto out = y::Emit(*m);
    ASSERT_TRUE(out.has_value()) << c.value;
    EXPECT_EQ(*out, c.want) << c.value;
    auto back = y::Parse(*out);
    ASSERT_TRUE(back.has_value()) << *out;
    const auto& v = *(*back)->Content[0]->Content[1];
    EXPECT_EQ(v.Value, c.value);
    EXPECT_EQ(y::ShortTag(v), c.tag) << *out;
  }
  // Inside a flow collection multi-line text is double-quoted.
  auto flow = Collection(y::Kind::Sequence, {Scalar("a\nb"), Scalar("c, d")});
  flow->Style = y::Style::Flow;
  EXPECT_EQ(y::Emit(*flow).value(), "[\"a\\nb\", \"c, d\"]\n");
  // Keys get the same care.
  auto keys = Collection(y::Kind::Mapping, {Scalar("200"), Scalar("ok"), Scalar("multi\nline"), Scalar("x")});
  EXPECT_EQ(y::Emit(*keys).value(), "\"200\": ok\n? |-\n  multi\n  line\n: x\n");
}

TEST(YamlEmit, CommentsMadeInCodeAndEmptyDocuments) {
  auto m = Collection(y::Kind::Mapping, {Scalar("a"), Scalar("1", "!!int")});
  m->Content[0]->SetHeadComment("about a");
  m->Content[1]->SetLineComment("# one");
  auto doc = std::make_shared<y::Node>();
  doc->Kind = y::Kind::Document;
  doc->SetHeadComment("# top");
  doc->SetFootComment("# end");
  doc->Content.push_back(m);
  EXPECT_EQ(y::Emit(*doc).value(), "# top\n# about a\na: 1 # one\n# end\n");
  doc->Content.clear();
  EXPECT_EQ(y::Emit(*doc).value(), "# top\n# end\n");
  EXPECT_EQ(y::Emit(y::Node{}).value(), "null\n");
  EXPECT_EQ(RoundTrip("---\n"), "---\n");
  EXPECT_EQ(RoundTrip("# only a comment\n"), "# only a comment\n");
}

TEST(YamlEmit, RefusesWhatCannotBeWritten) {
  auto bad = Scalar("\xff\xfe");
  auto out = y::Emit(*bad);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Message(), "yaml: cannot emit invalid UTF-8 text \"\\xff\\xfe\"");
  // A collection that contains itself (only code can build one) ends in an error.
  auto loop = Collection(y::Kind::Sequence, {});
  loop->Content.push_back(loop);
  EXPECT_FALSE(y::Emit(*loop).has_value());
  loop->Content.clear();  // break the cycle so the test does not leak
}

}  // namespace

namespace {

TEST(YamlEmit, TagsComeBackAsTheSameTag) {
  for (const char* text : {"!!str a\n", "!local a\n", "!<tag:example.com,2000:x> a\n", "!<!a%25b%11> a\n", "!%23 a\n",
                           "%TAG !e! tag:example.com,2000:\n--- !e!thing a\n"}) {
    auto doc = y::Parse(text);
    ASSERT_TRUE(doc.has_value()) << text;
    auto out = y::Emit(**doc);
    ASSERT_TRUE(out.has_value());
    auto again = y::Parse(*out);
    ASSERT_TRUE(again.has_value()) << *out;
    EXPECT_EQ((*again)->Content[0]->Tag, (*doc)->Content[0]->Tag) << *out;
  }
}

}  // namespace

namespace {

TEST(YamlEmit, LongKeysUseTheExplicitForm) {
  // Implicit keys stop at 1024 characters as written; escapes count.
  for (const std::string& key : {std::string(300, '\x01'), std::string(1500, 'k'), std::string(100, 'k')}) {
    auto m = Collection(y::Kind::Mapping, {Scalar(key), Scalar("v")});
    auto out = y::Emit(*m);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->starts_with("? "), key.size() > 200) << *out;
    auto back = y::Parse(*out);
    ASSERT_TRUE(back.has_value()) << back.error().Message();
    EXPECT_EQ((*back)->Content[0]->Content[0]->Value, key);
  }
}

}  // namespace

namespace {

// Inputs that once came out unreadable or with comments moved.
TEST(YamlEmit, OddPlacementsReadBack) {
  for (const char* text : {"{?\n\n:fob r}\n", "- [\r;:\r#o\n= ]\n", "-\n#\n  a: .288\n", "-\n#\n|\n",
                           "\n#z- L -\n?\n #z!!null x\n !!bin\n", "- [\r\r#\t \n ]\n",
                           "o;: #z-\n#z \r?\n #z-!!nulh x\n-\n-\n",
                           // later lines of a top-level text that would end the document
                           "'a\n\n ---\n\n b'\n", "'x\n\n ... y'\n", "\"a\\n...\\nb\\n\"\n",
                           // a block text whose first line starts with a tab
                           ">1\n \t      2`\n  \t    ", "k: |2\n  \tx\n"}) {
    RoundTrip(text);
  }
}

}  // namespace

namespace {

// The value of key `a` in the first document of `text`.
const y::Node* ValueOfA(const y::Node& doc) {
  if (doc.Content.empty() || !doc.Content[0] || doc.Content[0]->Kind != y::Kind::Mapping) return nullptr;
  const y::Node& top = *doc.Content[0];
  for (std::size_t i = 0; i + 1 < top.Content.size(); i += 2)
    if (top.Content[i]->Value == "a") return top.Content[i + 1].get();
  return nullptr;
}

}  // namespace

// A block scalar given a new value is written in a style and chomping that read back as that
// value exactly, whatever style, chomping and indentation the old one had and whatever stood
// after it in the source (blank lines, lines of blanks, more entries, the end of the text).
TEST(YamlEmit, EditedBlockScalarsReadBackAsTheirNewValue) {
  const std::string headers[] = {"|", "|-", "|+", ">", ">-", ">+", "|2", "|4+", ">1-"};
  const std::string bodies[] = {"    old\n", "    old\n    more\n"};
  const std::string trailers[] = {"", "\n", "   \n", " \n\n", "\n     \n", "      \n"};
  const std::string rests[] = {"", "b: 1\n", "# note\nb: 1\n"};
  const std::string values[] = {"edited value", "edited value\n", "edited value\n\n", "edited value\n ",
                                "edited value \n", "\n", "", " lead\n", "two\nlines", "two\n\nlines\n\n\n",
                                "\tx\n", "x\n  deeper\ny\n"};
  int checked = 0;
  for (const std::string& header : headers)
    for (const std::string& body : bodies)
      for (const std::string& trailer : trailers)
        for (const std::string& rest : rests) {
          const std::string text = "a: " + header + "\n" + body + trailer + rest;
          for (const std::string& value : values) {
            auto doc = y::Parse(text);
            if (!doc) continue;  // an indentation indicator the body does not meet
            y::Node* a = const_cast<y::Node*>(ValueOfA(**doc));
            ASSERT_NE(a, nullptr) << text;
            a->Value = value;
            auto out = y::Emit(**doc);
            ASSERT_TRUE(out) << text;
            auto again = y::Parse(*out);
            ASSERT_TRUE(again) << "--- source\n" << text << "--- written\n" << *out;
            const y::Node* b = ValueOfA(**again);
            ASSERT_NE(b, nullptr) << *out;
            EXPECT_EQ(b->Value, value) << "--- source\n" << text << "--- written\n" << *out;
            ++checked;
          }
        }
  EXPECT_GT(checked, 1000);
}
