#include <gtest/gtest.h>

#include <string>
#include <memory>
#include <string_view>
#include <vector>

#include "support/reflect/yaml_node.h"
#include "support/yaml/node.h"
#include "support/yaml/source.h"
#include "support/yaml/yaml.h"

namespace y = support::yaml;

namespace {

TEST(YamlCompactText, ReadsAndComparesAsText) {
  const y::CompactText empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.str(), "");
  EXPECT_EQ(empty, "");

  struct Case {
    std::string_view text;
  } cases[] = {{"!!str"}, {"!!seq"}, {"!!map"}, {"!!int"}, {"!!bool"}, {"!!null"}, {"!!float"}, {"!!merge"},
               {"!!binary"}, {"!!timestamp"}, {"!!sts"}, {"!!strs"}, {"!str"}, {"!!timestamps"}, {"# a comment"},
               {"anchor"}, {"!"}, {"tag:yaml.org,2002:str"}};
  for (const auto& c : cases) {
    const y::CompactText t(c.text);
    EXPECT_FALSE(t.empty()) << c.text;
    EXPECT_EQ(t.size(), c.text.size()) << c.text;
    EXPECT_EQ(std::string_view(t), c.text);
    EXPECT_EQ(t.str(), std::string(c.text));
    EXPECT_EQ(t, c.text);
    EXPECT_EQ(c.text, t);
    EXPECT_NE(t, "!!other");
    EXPECT_EQ(t, y::CompactText(std::string(c.text)));
  }
  const y::CompactText tag("!!timestamp");
  EXPECT_TRUE(tag.starts_with("!!"));
  EXPECT_TRUE(tag.ends_with("stamp"));
  EXPECT_EQ(tag.substr(2), "timestamp");
  EXPECT_EQ("<" + tag + ">", "<!!timestamp>");
  EXPECT_STREQ(tag.c_str(), "!!timestamp");
}

TEST(YamlCompactText, CopiesAreIndependent) {
  y::CompactText a("# first");
  y::CompactText b = a;
  b += "\n# second";
  EXPECT_EQ(a, "# first");
  EXPECT_EQ(b, "# first\n# second");

  // Changing a standard tag in place leaves the tag itself alone.
  y::CompactText tag("!!str");
  y::CompactText other("!!str");
  tag.text() += "x";
  EXPECT_EQ(tag, "!!strx");
  EXPECT_EQ(other, "!!str");
  EXPECT_EQ(y::CompactText("!!str"), "!!str");

  y::CompactText moved = std::move(b);
  EXPECT_EQ(moved, "# first\n# second");
  EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty

  moved = "";
  EXPECT_TRUE(moved.empty());
  a.text().clear();
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a, y::CompactText());
  a = a;  // NOLINT: assignment to itself keeps the text
  EXPECT_TRUE(a.empty());
  y::CompactText self("# kept");
  const y::CompactText& alias = self;
  self = alias;
  EXPECT_EQ(self, "# kept");
}

// Copying a node copies its texts; the copy can be changed apart from the original.
TEST(YamlCompactText, NodeCopiesOwnTheirTexts) {
  y::Node n;
  n.Kind = y::Kind::Scalar;
  n.Tag = "!custom";
  n.Value = "v";
  n.SetAnchor("a");
  n.SetHeadComment("# head");
  n.SetLineComment("# line");
  n.SetFootComment("# foot");
  y::Node copy = n;
  copy.Tag = "!!str";
  copy.MutableHeadComment() += " more";
  copy.MutableAnchor().clear();
  EXPECT_EQ(n.Tag, "!custom");
  EXPECT_EQ(n.HeadComment(), "# head");
  EXPECT_EQ(n.Anchor(), "a");
  EXPECT_EQ(copy.HeadComment(), "# head more");
  EXPECT_EQ(copy.LineComment(), "# line");
  EXPECT_EQ(copy.FootComment(), "# foot");
  EXPECT_TRUE(copy.Anchor().empty());
}

// The node's description reads and writes its compact texts as strings.
TEST(YamlCompactText, DescribedAsString) {
  y::Node n;
  n.Tag = "!!int";
  auto ref = support::reflect::AnyRef::Of(n);
  auto tag = ref.FieldByName("Tag");
  ASSERT_TRUE(tag.Valid());
  EXPECT_EQ(tag.Type().Name(), "string");
  EXPECT_EQ(tag.Text(), "!!int");
  ASSERT_FALSE(tag.SetText("!!float"));
  EXPECT_EQ(n.Tag, "!!float");
  ASSERT_FALSE(ref.FieldByName("Extras").EnsureElem().FieldByName("LineComment").SetText("# set"));
  EXPECT_EQ(n.LineComment(), "# set");
}

// The anchor, the comments and the alias target live in a record of their own, made only for
// the nodes that have one of them: a parsed document without any gives none below its document
// node (which holds its source in one), and setting nothing makes none.
TEST(YamlNodeExtras, MadeOnlyForTheNodesThatHaveThem) {
  struct Case {
    std::string_view text;
    int with_extras;  // nodes below the document node
  } cases[] = {
      {"a: 1\nb: [x, {c: d}]\n", 0},
      {"{\"a\": [1, 2, {\"b\": null}]}", 0},
      {"a: 1 # one\nb: 2\n", 1},
      // The key b (its head comment), the anchored list and the alias; the first comment is the
      // document node's.
      {"# top\na: &x [1]\n# about b\nb: *x\n", 3},
  };
  for (const auto& c : cases) {
    auto doc = y::Parse(c.text);
    ASSERT_TRUE(doc) << c.text;
    EXPECT_TRUE((*doc)->HasExtras()) << c.text;
    EXPECT_NE(y::SourceOf(**doc), nullptr) << c.text;
    int with = 0;
    std::vector<const y::Node*> stack;
    for (const auto& n : (*doc)->Content) stack.push_back(n.get());
    while (!stack.empty()) {
      const y::Node* n = stack.back();
      stack.pop_back();
      with += n->HasExtras();
      for (const auto& k : n->Content) stack.push_back(k.get());
    }
    EXPECT_EQ(with, c.with_extras) << c.text;
  }

  y::Node n;
  n.SetAnchor("");
  n.SetHeadComment(std::string());
  n.SetAlias(nullptr);
  EXPECT_FALSE(n.HasExtras());
  EXPECT_TRUE(n.Anchor().empty());
  EXPECT_EQ(n.Alias(), nullptr);
  auto target = std::make_shared<y::Node>();
  n.SetAlias(target);
  ASSERT_TRUE(n.HasExtras());
  EXPECT_EQ(n.Alias(), target);
  n.SetAlias(nullptr);
  EXPECT_EQ(n.Alias(), nullptr);
  EXPECT_EQ(target.use_count(), 1);
}

// Through the node's description the extras are an optional record: absent on a plain node,
// and a copy made through the description owns its own.
TEST(YamlNodeExtras, DescribedAsAnOptionalRecord) {
  y::Node plain;
  auto extras = support::reflect::AnyRef::Of(plain).FieldByName("Extras");
  ASSERT_TRUE(extras.Valid());
  EXPECT_TRUE(extras.IsNil());

  y::Node n;
  n.SetLineComment("# kept");
  n.SetAnchor("a");
  auto field = support::reflect::AnyRef::Of(n).FieldByName("Extras");
  ASSERT_FALSE(field.IsNil());
  EXPECT_EQ(field.Elem().FieldByName("Anchor").Text(), "a");

  y::Node copy;
  ASSERT_FALSE(support::reflect::AnyRef::Of(copy).Set(support::reflect::AnyRef::Of(n)));
  EXPECT_EQ(copy.LineComment(), "# kept");
  copy.MutableLineComment() += " more";
  EXPECT_EQ(n.LineComment(), "# kept");
  support::reflect::AnyRef::Of(copy).FieldByName("Extras").Reset();
  EXPECT_FALSE(copy.HasExtras());
  EXPECT_EQ(n.Anchor(), "a");
}

}  // namespace
