#include <gtest/gtest.h>

#include "support/yaml/source.h"
#include "support/yaml/yaml.h"

namespace y = support::yaml;

namespace {

TEST(YamlComments, AttachToTheNodesTheyBelongTo) {
  const char* text =
      "# before everything\n"
      "a: 1 # after one\n"
      "# head of b\n"
      "b: # after the key b\n"
      "  - x # after x\n"
      "  # head of y\n"
      "  - y\n"
      "  # foot of the list\n"
      "c: |  # on the header\n"
      "  text # not a comment\n"
      "d: 'quoted # not a comment'\n"
      "e: [p, q] # after the flow list\n"
      "f:\n"
      "  # head of g\n"
      "  g: h\n"
      "# after everything\n";
  auto doc = y::Parse(text);
  ASSERT_TRUE(doc.has_value()) << doc.error().Message();
  const y::Node& d = **doc;
  EXPECT_EQ(d.HeadComment(), "# before everything");
  EXPECT_EQ(d.FootComment(), "# after everything");
  const y::Node& m = *d.Content[0];
  EXPECT_EQ(m.Content[1]->LineComment(), "# after one");
  EXPECT_EQ(m.Content[2]->HeadComment(), "# head of b");
  EXPECT_EQ(m.Content[2]->LineComment(), "# after the key b");
  const y::Node& list = *m.Content[3];
  EXPECT_EQ(list.Content[0]->LineComment(), "# after x");
  EXPECT_EQ(list.Content[1]->HeadComment(), "# head of y");
  EXPECT_EQ(list.FootComment(), "# foot of the list");
  EXPECT_EQ(m.Content[5]->LineComment(), "# on the header");
  EXPECT_EQ(m.Content[5]->Value, "text # not a comment\n");
  EXPECT_EQ(m.Content[7]->Value, "quoted # not a comment");
  EXPECT_TRUE(m.Content[7]->LineComment().empty());
  EXPECT_EQ(m.Content[9]->LineComment(), "# after the flow list");
  EXPECT_EQ(m.Content[11]->Content[0]->HeadComment(), "# head of g");
  // Unedited, the text comes back as it was; written by the emitter, the comments come back
  // where they were.
  EXPECT_EQ(y::Emit(d).value(), text);
  y::DetachSource(**doc);
  auto out = y::Emit(d);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, std::string(text).replace(std::string(text).find("|  #"), 4, "| #"));
}

// A comment after the tag or anchor of a block collection is kept, on the key, and written
// back after the properties; the last input is the smallest one found by fuzzing.
TEST(YamlComments, AfterTheTagOrAnchorOfABlockCollection) {
  struct Case {
    const char* text;
    const char* comment;
    const char* emitted;
  };
  for (const Case& c : {Case{"a: !t # x\n  - b\n", "# x", "a: !t # x\n  - b\n"},
                        Case{"a: &m # x\n  b: 1\n", "# x", "a: &m # x\n  b: 1\n"},
                        Case{"a: #\n !\n-", "#", "a: ! #\n  -\n"}}) {
    auto doc = y::Parse(c.text);
    ASSERT_TRUE(doc.has_value()) << doc.error().Message();
    const y::Node& m = *(*doc)->Content[0];
    EXPECT_EQ(m.Content[0]->LineComment(), c.comment) << c.text;
    y::DetachSource(**doc);
    auto out = y::Emit(**doc);
    ASSERT_TRUE(out.has_value()) << c.text;
    EXPECT_EQ(*out, c.emitted);
    auto again = y::Parse(*out);
    ASSERT_TRUE(again.has_value()) << *out;
    EXPECT_EQ((*again)->Content[0]->Content[0]->LineComment(), c.comment) << *out;
  }
}

// The foot comment of a tagged block collection is measured against its entries' column, not
// its tag's, so it stays the collection's when written back (the smallest input fuzzing found).
TEST(YamlComments, FootOfATaggedBlockCollection) {
  auto doc = y::Parse("t:\n !\n-\n #");
  ASSERT_TRUE(doc.has_value()) << doc.error().Message();
  EXPECT_EQ((*doc)->Content[0]->Content[1]->FootComment(), "#");
  y::DetachSource(**doc);
  auto out = y::Emit(**doc);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, "t: !\n  -\n  #\n");
  auto again = y::Parse(*out);
  ASSERT_TRUE(again.has_value()) << *out;
  EXPECT_EQ((*again)->Content[0]->Content[1]->FootComment(), "#");
  EXPECT_TRUE((*again)->FootComment().empty());
}

TEST(YamlComments, EmptyValuesLeaveCommentsToTheNextKey) {
  auto doc = y::Parse("a:\n# head of b\nb: 1\nc: # on c\nd:\n");
  ASSERT_TRUE(doc.has_value());
  const y::Node& m = *(*doc)->Content[0];
  EXPECT_TRUE(m.Content[1]->HeadComment().empty());
  EXPECT_EQ(m.Content[2]->HeadComment(), "# head of b");
  EXPECT_EQ(m.Content[5]->LineComment(), "# on c");  // on the empty value
  EXPECT_EQ(y::Emit(**doc).value(), "a:\n# head of b\nb: 1\nc: # on c\nd:\n");
}

}  // namespace

namespace {

// Positions from the parser count characters; comments after non-ASCII text must still be
// found whole.
TEST(YamlComments, NonAsciiTextAndByteOrderMark) {
  const std::string text = "a: ééé # après\nb: | # ✓ header\n  ✓✓\nc: 1 # fin\n";
  for (const std::string& input : {text, "\xEF\xBB\xBF" + text}) {
    auto doc = y::Parse(input);
    ASSERT_TRUE(doc.has_value());
    const y::Node& m = *(*doc)->Content[0];
    EXPECT_EQ(m.Content[1]->LineComment(), "# après");
    EXPECT_EQ(m.Content[3]->LineComment(), "# ✓ header");
    EXPECT_EQ(m.Content[5]->LineComment(), "# fin");
    EXPECT_EQ(y::Emit(**doc).value(), input);  // byte order mark included
    y::DetachSource(**doc);
    EXPECT_EQ(y::Emit(**doc).value(), text);
  }
  // Long runs of ASCII between and after non-ASCII characters, where positions are mapped in
  // larger steps.
  const std::string longer =
      "title: Café del Mar, a long plain title # the name\n"
      "description_of_the_entry: a long plain scalar value with many words # after long\n"
      "# head of z\n"
      "z: ✓ then a tail text that is long enough # end\n"
      "list: [first item, second item] # ✓ flow\n";
  for (const std::string& input : {longer, "\xEF\xBB\xBF" + longer}) {
    auto doc = y::Parse(input);
    ASSERT_TRUE(doc.has_value());
    const y::Node& m = *(*doc)->Content[0];
    EXPECT_EQ(m.Content[1]->Value, "Café del Mar, a long plain title");
    EXPECT_EQ(m.Content[1]->LineComment(), "# the name");
    EXPECT_EQ(m.Content[3]->LineComment(), "# after long");
    EXPECT_EQ(m.Content[4]->HeadComment(), "# head of z");
    EXPECT_EQ(m.Content[5]->LineComment(), "# end");
    EXPECT_EQ(m.Content[7]->LineComment(), "# ✓ flow");
    EXPECT_EQ(y::Emit(**doc).value(), input);
    y::DetachSource(**doc);
    EXPECT_EQ(y::Emit(**doc).value(), longer);
  }
}

}  // namespace
