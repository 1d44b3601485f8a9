#include "cli/internal/charm/styles/styles.h"

#include <gtest/gtest.h>

namespace styles = cli::charm::styles;
namespace term = support::term;

namespace {

const term::Renderer kDark{term::Profile::TrueColor, true};
const term::Renderer kPlain{term::Profile::Ascii, true};

TEST(Styles, BaseStylesFollowThePalette) {
  EXPECT_EQ(styles::AccentBoldStyle.Render(kDark, "a"), "\x1b[1;38;2;251;227;49ma\x1b[0m");
  EXPECT_EQ(styles::StrongStyle.Render(kDark, "a"), "\x1b[1;38;2;243;240;227ma\x1b[0m");
  EXPECT_EQ(styles::MutedItalicStyle.Render(kDark, "a"), "\x1b[3;38;2;138;136;125ma\x1b[0m");
  EXPECT_EQ(styles::CursorStyle.Render({term::Profile::TrueColor, false}, "a"), "\x1b[38;2;175;154;4ma\x1b[0m");
  EXPECT_EQ(styles::ErrorStyle.Render({term::Profile::TrueColor, false}, "a"), "\x1b[38;2;84;18;27ma\x1b[0m");
  EXPECT_EQ(styles::MarginStyle.Render(kDark, "a"), "     \n  a  \n     ");
}

TEST(InjectMarkdownStyles, Markers) {
  const std::string bold = "\x1b[1m";
  const std::string italic = "\x1b[3m";
  const std::string code = "\x1b[1;38;2;251;227;49m";
  const std::string reset = "\x1b[0m";
  const std::string red = "\x1b[38;2;217;51;55m";
  struct Case {
    std::string in, want;
  } cases[] = {
      {"run `gen` now", "run " + code + "gen" + reset + reset + " now"},
      {"a *b* c", "a " + bold + "b" + reset + reset + " c"},
      {"a ^b^ c", "a " + italic + "b" + reset + reset + " c"},
      // The colour around the span is switched on again after it.
      {red + "one *two* three" + reset, red + "one " + bold + "two" + reset + red + " three" + reset},
      // Double markers: the inner pair matches, the outer markers stay.
      {"**x**", "*" + bold + "x" + reset + reset + "*"},
      // A lone marker or an empty pair is no span.
      {"2 * 3", "2 * 3"},
      {"a ** b", "a ** b"},
      // A span may cross a line break.
      {"*a\nb*", bold + "a" + reset + "\n" + bold + "b" + reset + reset},
  };
  for (const auto& c : cases) EXPECT_EQ(styles::InjectMarkdownStyles(kDark, c.in), c.want) << c.in;
}

TEST(InjectMarkdownStyles, PlainOutputHasNoEscapes) {
  EXPECT_EQ(styles::InjectMarkdownStyles(kPlain, "a *b* `c` ^d^"), "a b c d");
}

}  // namespace
