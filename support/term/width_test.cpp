#include "support/term/width.h"

#include <gtest/gtest.h>

#include <string>

#include "support/term/term.h"

namespace term = support::term;

namespace {

TEST(Width, CellsOfTexts) {
  struct Case {
    std::string text;
    std::size_t want;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"\x1b[1;38;2;1;2;3mhé\x1b[0m", 2},
      {"日本", 4},                       // wide
      {"e\xcc\x81", 1},                  // e + combining acute
      {"\xff\xfe", 2},                   // invalid bytes: one cell each
      {"\x1b]8;;https://x\x07link\x1b]8;;\x07", 4},  // OSC hyperlink
      {"ab\ncdef\n", 4},                 // the widest line
      {"a\tb", 2},                       // control characters take none
  };
  for (const auto& c : cases) EXPECT_EQ(term::StringWidth(c.text), c.want) << c.text;
}

TEST(Width, WrapAtSpacesAndCutLongWords) {
  struct Case {
    std::string text;
    int width;
    std::string want;
  } cases[] = {
      {"one two three", 7, "one two\nthree"},
      {"one two three", 0, "one two three"},
      {"abcdefghij", 4, "abcd\nefgh\nij"},
      {"a  b", 10, "a  b"},
      {"fits\nalready", 4, "fits\nalre\nady"},
      {"日本語の文", 4, "日本\n語の\n文"},
      {"  indented words here", 10, "  indented\nwords here"},
      // Escapes stay with their words and take no room.
      {"\x1b[1mbold\x1b[0m word", 4, "\x1b[1mbold\x1b[0m\nword"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(term::Wrap(c.text, c.width), c.want) << c.text;
  }
  // No line of a wrapped text is wider than the width.
  std::string long_text;
  for (int i = 0; i < 50; ++i) long_text += "lorem ipsum dolor sit amet ";
  const std::string wrapped = term::Wrap(long_text, 33);
  for (std::string_view line : term::SplitLines(wrapped)) EXPECT_LE(term::StringWidth(line), 33u);
}

TEST(Width, TruncateKeepsEscapes) {
  EXPECT_EQ(term::Truncate("abcdef", 3), "abc");
  EXPECT_EQ(term::Truncate("\x1b[1mabcdef\x1b[0m", 2), "\x1b[1mab\x1b[0m");
  EXPECT_EQ(term::Truncate("日本語", 3), "日");
  EXPECT_EQ(term::Truncate("ab", -1), "");
}

}  // namespace

namespace {

const term::Renderer kPlain{term::Profile::Ascii, true};
const term::Renderer kTrue{term::Profile::TrueColor, true};

TEST(StyleLayout, BordersAlignmentAndWidth) {
  term::Style box;
  box.SetBorder(term::RoundedBorder()).Padding(0, 1);
  EXPECT_EQ(box.Render(kPlain, "ab\nc"), "╭────╮\n│ ab │\n│ c  │\n╰────╯");
  box.Align(term::Center);
  EXPECT_EQ(box.Render(kPlain, "abc\nd"), "╭─────╮\n│ abc │\n│  d  │\n╰─────╯");
  box.Align(term::Right).Width(7);
  EXPECT_EQ(box.Render(kPlain, "abc"), "╭───────╮\n│   abc │\n╰───────╯");
  // Chosen sides, a border colour of its own.
  term::Style bar;
  bar.SetBorder(term::NormalBorder(), false, false, false, true).BorderForeground({"#000000", "#FFFFFF"});
  EXPECT_EQ(bar.Render(kTrue, "x"), "\x1b[38;2;255;255;255m│\x1b[0mx");
  EXPECT_EQ(bar.Render(kPlain, "x\ny"), "│x\n│y");
  // Width wraps the words; inline drops line breaks and the frame.
  EXPECT_EQ(term::Style().Width(5).Render(kPlain, "aa bb cc"), "aa bb\ncc   ");
  EXPECT_EQ(term::Style().Inline().Padding(1, 1).Render(kPlain, "a\nb"), "ab");
  // Wide characters count two cells in the frame.
  EXPECT_EQ(box.Width(0).Align(term::Left).Render(kPlain, "日本"), "╭──────╮\n│ 日本 │\n╰──────╯");
}

TEST(StyleLayout, JoinBlocks) {
  const std::string a = "a\nbb";
  const std::string b = "1\n2\n3";
  const std::string pair[] = {a, b};
  EXPECT_EQ(term::JoinHorizontal(term::Left, pair), "a 1\nbb2\n  3");
  EXPECT_EQ(term::JoinHorizontal(term::Right, pair), "  1\na 2\nbb3");
  const std::string stack[] = {"abc", "d"};
  EXPECT_EQ(term::JoinVertical(term::Center, stack), "abc\n d ");
  EXPECT_EQ(term::JoinVertical(term::Left, stack), "abc\nd  ");
}

}  // namespace
