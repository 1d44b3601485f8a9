/*
 * Checks the Markdown renderer from outside, through New and Render. Layout is compared with exact
 * strings under the Ascii profile, where no escape sequences get in the way; longer texts are
 * checked by measuring their lines. One styled case looks for the sequences themselves.
 */
#include "support/term/markdown.h"

#include <gtest/gtest.h>

#include <string>

#include "support/term/width.h"

namespace term = support::term;

namespace {

// The default margin of 2 applies, so the usual wrap of 40 leaves 38 columns for content.
std::string Render(std::string_view md, int wrap = 40, term::Renderer r = {term::Profile::Ascii, true}) {
  auto renderer = term::MarkdownRenderer::New({.Sheet = term::DarkMarkdownStyle(), .WordWrap = wrap, .Colors = r});
  EXPECT_TRUE(renderer.has_value());
  auto out = renderer->Render(md);
  EXPECT_TRUE(out.has_value());
  return out ? *out : std::string();
}

// In the link case the first line holds 28 columns, and the second url with its blank would bring
// it to 40, past the 38 available, so it moves to the next line.
TEST(Markdown, BlocksLaidOut) {
  struct Case {
    std::string md, want;
  } cases[] = {
      {"# Title\n\nSome *words* and `code`.", "\n   Title \n\n  Some words and code.\n"},
      {"## Part\n", "\n  ## Part\n"},
      {"- one\n- two\n  - nested\n", "\n  • one\n  • two\n    • nested\n"},
      {"3. c\n4. d\n", "\n  3. c\n  4. d\n"},
      {"- [x] done\n- [ ] open\n", "\n  • [✓] done\n  • [ ] open\n"},
      {"> quoted\n> text\n", "\n  │ quoted text\n"},
      {"```\nx = 1\n  y\n```\n", "\n    x = 1\n      y\n"},
      {"[site](https://example.com) and <https://a.b>", "\n  site https://example.com and\n  https://a.b\n"},
      {"a  \nb", "\n  a\n  b\n"},
      {"| A | Bee |\n|---|---|\n| 1 | 2 |\n", "\n  A │ Bee\n  ──┼────\n  1 │ 2  \n"},
      {"", "\n\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Render(c.md), c.want) << c.md;
}

TEST(Markdown, WrapsParagraphsAtTheWidth) {
  std::string para;
  for (int i = 0; i < 60; ++i) para += "word ";
  const std::string out = Render(para, 120);
  for (std::string_view line : term::SplitLines(out)) EXPECT_LE(term::StringWidth(line), 120u) << line;
  // Sixty words need 299 columns, at least three lines of 118, and the line break in front adds
  // one more.
  EXPECT_GT(term::SplitLines(out).size(), 3u);
  // Under colours the same layout, styled.
  const std::string styled = Render("# T\n\n**b**", 40, {term::Profile::TrueColor, true});
  EXPECT_NE(styled.find("\x1b[1"), std::string::npos) << styled;
  // The reset follows the text directly, as each styled run closes itself.
  EXPECT_NE(styled.find("b\x1b[0m"), std::string::npos) << styled;
}

TEST(Markdown, TheMarginIsASetting) {
  std::string para;
  for (int i = 0; i < 40; ++i) para += "word ";
  auto flush = term::MarkdownRenderer::New({.WordWrap = 30, .Margin = 0, .Colors = {term::Profile::Ascii, true}});
  ASSERT_TRUE(flush.has_value());
  auto out = flush->Render("# Title\n\n" + para + "\n\n- item\n");
  ASSERT_TRUE(out.has_value());
  const auto lines = term::SplitLines(*out);
  ASSERT_GT(lines.size(), 4u);
  EXPECT_EQ(lines[1], " Title ");
  EXPECT_EQ(lines[3].substr(0, 5), "word ");
  for (std::string_view line : lines) EXPECT_LE(term::StringWidth(line), 30u) << line;
  // A paragraph fills the whole width when there is no margin to leave.
  std::size_t widest = 0;
  for (std::string_view line : lines) widest = std::max<std::size_t>(widest, term::StringWidth(line));
  // Six words with their blanks fill 29 of the 30 columns; with a margin still taken off, fewer
  // would fit.
  EXPECT_GE(widest, 28u);
  // The closing line break leaves an empty last line, so the item is the one before it.
  EXPECT_EQ(lines[lines.size() - 2], "• item");
}

}  // namespace
