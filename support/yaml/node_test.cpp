#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/reflect/yaml_node.h"
#include "support/yaml/node.h"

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
  n.Anchor = "a";
  n.HeadComment = "# head";
  n.LineComment = "# line";
  n.FootComment = "# foot";
  y::Node copy = n;
  copy.Tag = "!!str";
  copy.HeadComment += " more";
  copy.Anchor.clear();
  EXPECT_EQ(n.Tag, "!custom");
  EXPECT_EQ(n.HeadComment, "# head");
  EXPECT_EQ(n.Anchor, "a");
  EXPECT_EQ(copy.HeadComment, "# head more");
  EXPECT_EQ(copy.LineComment, "# line");
  EXPECT_EQ(copy.FootComment, "# foot");
  EXPECT_TRUE(copy.Anchor.empty());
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
  ASSERT_FALSE(ref.FieldByName("LineComment").SetText("# set"));
  EXPECT_EQ(n.LineComment, "# set");
}

}  // namespace
