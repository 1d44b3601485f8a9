#include "generator/pkg/markdown/markdown.h"

#include <gtest/gtest.h>

#include <string>

namespace md = generator::markdown;

TEST(FindHeadingLevel, RecognisesHeadingLines) {
  struct Case {
    const char* text;
    int level;
  } cases[] = {
      {"no headings here\nat all", 0},
      {"", 0},
      {"#Word", 1},                 // no blank needed after the "#"
      {"###", 2},                   // three "#" alone: level 2 whose text is "#"
      {"#   ", 0},                  // one "#" and blanks is no heading
      {"text\n## Second\n# First", 2},
      {"  # indented", 0},          // must start the line
      {"#\t\tx", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(md::FindHeadingLevel(c.text), c.level) << c.text;
}

TEST(AdjustHeadings, ShiftsRelativeToTheFirstHeading) {
  struct Case {
    int level;
    const char* in;
    const char* out;
  } cases[] = {
      {2, "# Title\ntext\n## Sub", "### Title\ntext\n#### Sub"},
      {2, "### Already\n#### Deeper", "### Already\n#### Deeper"},
      {5, "plain text\nwithout headings\n", "plain text\nwithout headings\n"},
      {0, "## Two\n### Three", "# Two\n## Three"},
      // Inside fenced code, a shell comment is shifted too.
      {1, "# A\n```sh\n# comment\n```", "## A\n```sh\n## comment\n```"},
      // The captured rest keeps its leading blanks; "###" alone is level 2 with text "#".
      {0, "##   spaced\n###", "#   spaced\n##"},
      // A computed count of 0 leaves the text without any "#".
      {0, "## Two\n# One", "# Two\n One"},
      {1, "#x\r\n", "##x\r\n"},
  };
  for (const auto& c : cases) {
    auto got = md::AdjustHeadings(c.level, c.in);
    ASSERT_TRUE(got.has_value()) << c.in;
    EXPECT_EQ(*got, c.out) << c.in;
  }
}

TEST(AdjustHeadings, NegativeLevelFails) {
  // The first heading has level 3; at L = 0 a later level-1 heading would need -1 "#".
  auto got = md::AdjustHeadings(0, "### Deep\n# Shallow");
  ASSERT_FALSE(got.has_value());
  EXPECT_NE(got.error().Message().find("negative"), std::string::npos);
}
