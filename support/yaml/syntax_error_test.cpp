/*
 * Checks how a parse failure tells its place: the payload reached through `support::As` carries
 * line, column and text, and `WithColumn` adds the column to a message that lacks one.
 */
#include <gtest/gtest.h>

#include "support/yaml/yaml.h"

namespace {

TEST(SyntaxError, CarriesLineAndColumnBesideTheUnchangedText) {
  auto doc = support::yaml::Parse("a: 1\nb: [1, 2\nc: 3\n");
  ASSERT_FALSE(doc.has_value());
  const auto* pos = support::As<support::yaml::SyntaxError>(doc.error());
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(doc.error().Message(), pos->Text);
  EXPECT_TRUE(pos->Text.starts_with("yaml: line " + std::to_string(pos->Line) + ": ")) << pos->Text;
  EXPECT_GE(pos->Line, 2);
  EXPECT_GE(pos->Column, 1);

  auto unknown = support::yaml::Parse("a: *nope\n");
  ASSERT_FALSE(unknown.has_value());
  const auto* at = support::As<support::yaml::SyntaxError>(unknown.error());
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at->Line, 1);
  // The column is that of the '*': 'a', ':' and the blank take columns 1 to 3.
  EXPECT_EQ(at->Column, 4);
  EXPECT_EQ(unknown.error().Message(), "yaml: line 1: unknown anchor 'nope' referenced");
}

TEST(SyntaxError, WithColumnNamesTheColumnOnce) {
  namespace yaml = support::yaml;
  auto unknown = yaml::Parse("a: *nope\n");
  ASSERT_FALSE(unknown.has_value());
  const support::Error located = yaml::WithColumn(unknown.error());
  EXPECT_EQ(located.Message(), "yaml: line 1: unknown anchor 'nope' referenced at column 4");
  ASSERT_NE(support::As<yaml::SyntaxError>(located), nullptr);
  EXPECT_EQ(support::As<yaml::SyntaxError>(located)->Column, 4);
  // Applying it twice must not name the column twice.
  EXPECT_EQ(yaml::WithColumn(located).Message(), located.Message());

  auto bytes = yaml::Parse("a: \x01\n");  // a byte fault names its column already
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(yaml::WithColumn(bytes.error()).Message(), bytes.error().Message());
  EXPECT_EQ(yaml::WithColumn(support::New("other")).Message(), "other");
}

}  // namespace
