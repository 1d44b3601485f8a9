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
  EXPECT_EQ(at->Column, 4);
  EXPECT_EQ(unknown.error().Message(), "yaml: line 1: unknown anchor 'nope' referenced");
}

}  // namespace
