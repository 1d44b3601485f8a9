/*
 * Pins the exact text the style helpers produce, so a change of colour, padding, wrapping or
 * escape order fails here. Colour checks use a true-colour renderer and spell out the escape
 * sequences. Layout checks mostly use the ASCII profile, whose output has no escapes, so the
 * expected boxes and rules can be read as drawn. Helpers that lay text out also take a `Screen`,
 * which pairs a renderer with a terminal width, and width 0 stands for no terminal.
 */
#include "cli/internal/charm/styles/styles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/term/width.h"

namespace styles = cli::charm::styles;
namespace term = support::term;

namespace {

// The flag picks the dark variant of a two-colour style: with `true`, the pair "#000000",
// "#FFFFFF" renders as 255;255;255 in the MakeBreak test.
const term::Renderer kDark{term::Profile::TrueColor, true};
const term::Renderer kPlain{term::Profile::Ascii, true};

TEST(Styles, BaseStylesFollowThePalette) {
  // The attribute comes first (1 bold, 3 italic), then 38;2;r;g;b for the foreground, all in one
  // sequence closed by a single reset.
  EXPECT_EQ(styles::AccentBoldStyle.Render(kDark, "a"), "\x1b[1;38;2;251;227;49ma\x1b[0m");
  EXPECT_EQ(styles::StrongStyle.Render(kDark, "a"), "\x1b[1;38;2;243;240;227ma\x1b[0m");
  EXPECT_EQ(styles::MutedItalicStyle.Render(kDark, "a"), "\x1b[3;38;2;138;136;125ma\x1b[0m");
  // With the flag off the light variant is used, hence darker numbers than the accent yellow
  // above.
  EXPECT_EQ(styles::CursorStyle.Render({term::Profile::TrueColor, false}, "a"), "\x1b[38;2;175;154;4ma\x1b[0m");
  EXPECT_EQ(styles::ErrorStyle.Render({term::Profile::TrueColor, false}, "a"), "\x1b[38;2;84;18;27ma\x1b[0m");
  // The margin is one row above and below and two columns on each side. The blank rows are filled
  // to the full width, 2 + 1 + 2 = 5.
  EXPECT_EQ(styles::MarginStyle.Render(kDark, "a"), "     \n  a  \n     ");
}

TEST(InjectMarkdownStyles, Markers) {
  const std::string bold = "\x1b[1m";
  const std::string italic = "\x1b[3m";
  // The same bytes as AccentBoldStyle gives: backtick spans are accent bold.
  const std::string code = "\x1b[1;38;2;251;227;49m";
  // Two resets in a row are expected below. The first closes the span, the second restores what
  // was active before it, which is nothing. Where red was active, the red sequence stands in that
  // second place.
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

TEST(InjectMarkdownStyles, EscapedTextStaysAsItStands) {
  const std::string bold = "\x1b[1m";
  const std::string reset = "\x1b[0m";
  // Unescaped, most of these would lose characters: the two stars in the first text would pair up
  // around the dot. The texts ending in a backslash matter inside a span, where that backslash
  // comes right before the closing star and must not escape it.
  const std::string texts[] = {"$.paths.*.*[?@.x == 1]", "$.paths.*[?@.tags[0]=='Payments']", "a^b^c `x` \\*y*\\",
                               "C:\\dir\\", "*"};
  for (const std::string& t : texts) {
    // Escaping and then injecting has to give back the input byte for byte, with no stray reset,
    // because no span was opened.
    EXPECT_EQ(styles::InjectMarkdownStyles(kDark, styles::EscapeMarkdown(t)), t) << t;
    // Escaped text inside a span keeps its markers and the span its style.
    EXPECT_EQ(styles::InjectMarkdownStyles(kDark, "*" + styles::EscapeMarkdown(t) + "*"), bold + t + reset + reset) << t;
  }
  // A lone backslash before other characters is plain text, escaping nothing.
  EXPECT_EQ(styles::InjectMarkdownStyles(kDark, "a\\nb"), "a\\nb");
}

TEST(InjectMarkdownStyles, PlainOutputHasNoEscapes) {
  // Markers are removed even when the profile can't show their style.
  EXPECT_EQ(styles::InjectMarkdownStyles(kPlain, "a *b* `c` ^d^"), "a b c d");
}

}  // namespace

namespace {

// Wide enough that none of the boxes drawn with it wraps.
const styles::Screen kPlain100{{term::Profile::Ascii, true}, 100};

std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  for (std::string_view l : term::SplitLines(s)) out.emplace_back(l);
  return out;
}

TEST(MakeBoxed, ThreeLetterWordInAColouredRoundedBox) {
  const styles::Screen dark100{kDark, 100};
  const std::string green = "\x1b[38;2;99;172;103m";
  const std::string reset = "\x1b[0m";
  // Five dashes are the three letters plus one blank on each side. Each border piece has its own
  // colour and reset, so the border colour doesn't run into the text.
  EXPECT_EQ(styles::MakeBoxed(dark100, "abc", styles::Palette.Green.Light, styles::Palette.Green.Dark, 0.5),
            green + "╭─────╮" + reset + "\n" + green + "│" + reset + " abc " + green + "│" + reset + "\n" + green +
                "╰─────╯" + reset);
}

TEST(MakeBoxed, WidthFollowsTheTerminal) {
  // A 200-column line on an 80-column terminal wraps at 76 and the box spans all 80.
  std::string words;
  while (words.size() < 200) words += "word ";
  // Cuts the trailing blank of the 200 characters, so that the added "x" ends the text on a
  // visible character at exactly 200 columns.
  words.resize(199);
  words += "x";
  std::string box = styles::MakeBoxed({{term::Profile::Ascii, true}, 80}, words, "#000000", "#FFFFFF", 0);
  std::vector<std::string> lines = Lines(box);
  // Stops the test here on failure, since `lines[1]` is read below. More than three lines means
  // the text took at least two rows between the borders.
  ASSERT_GT(lines.size(), 3u);
  // Measures columns, not bytes: a border character is one column but three bytes in UTF-8.
  for (const std::string& l : lines) EXPECT_EQ(term::StringWidth(l), 80u) << l;
  // `substr` counts bytes: three for the bar, one blank and six for "word w" make 10.
  EXPECT_EQ(lines[1].substr(0, 10), "│ word w");
  // Without a terminal the box fits its text.
  EXPECT_EQ(styles::MakeBoxed({{term::Profile::Ascii, true}, 0}, "one\nthree", "#000000", "#FFFFFF", 0),
            "╭───────╮\n│ one   │\n│ three │\n╰───────╯");
  // Inline markers are styled before the text is measured.
  EXPECT_EQ(styles::MakeBoxed(kPlain100, "*ab*", "#000000", "#FFFFFF", 0), "╭────╮\n│ ab │\n╰────╯");
}

// The heading's first letter is raised, also when it is a multi-byte letter, and a leading digit
// stays. Success lines are centred with the odd blank on the right: "first line" in 15 columns
// gets 2 before and 3 after. Instructional boxes align left, with two blank rows under the heading
// and one between lines, and keep the heading's row even when it is empty.
TEST(Messages, Golden) {
  const std::vector<std::string> two{"first line", "second"};
  const std::vector<std::string> one{"run it"};
  const std::vector<std::string> none{};
  struct Case {
    std::string got, want;
  } cases[] = {
      {styles::RenderSuccessMessage(kPlain100, "generation done", two),
       "╭─────────────────╮\n│ Generation done │\n│   first line    │\n│     second      │\n╰─────────────────╯"},
      {styles::RenderWarningMessage(kPlain100, "careful", none), "╭─────────╮\n│ Careful │\n╰─────────╯"},
      {styles::RenderInfoMessage(kPlain100, "1 note", one), "╭────────╮\n│ 1 note │\n│ run it │\n╰────────╯"},
      {styles::RenderErrorMessage(kPlain100, "failed", 0, one), "╭────────╮\n│ Failed │\n│ run it │\n╰────────╯"},
      {styles::RenderInstructionalMessage(kPlain100, "next steps", two),
       "╭────────────╮\n│ Next steps │\n│            │\n│            │\n│ first line │\n│            │\n│ second     │\n╰────────────╯"},
      {styles::RenderInstructionalError(kPlain100, "", one), "╭────────╮\n│        │\n│        │\n│        │\n│ run it │\n╰────────╯"},
      {styles::RenderWarningMessage(kPlain100, "élan", none), "╭──────╮\n│ Élan │\n╰──────╯"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.got;
}

TEST(Messages, ColoursOfHeadingAndLines) {
  const styles::Screen dark{kDark, 100};
  const std::vector<std::string> lines{"x"};
  std::string box = styles::RenderSuccessMessage(dark, "ok", lines);
  EXPECT_NE(box.find("\x1b[1;38;2;99;172;103mOk\x1b[0m"), std::string::npos) << box;   // bold green
  EXPECT_NE(box.find("\x1b[38;2;138;136;125mx\x1b[0m"), std::string::npos) << box;     // dim grey
  // This heading is not bold, so its sequence starts with 38 and not with 1;38.
  box = styles::RenderInstructionalMessage(dark, "go", lines);
  EXPECT_NE(box.find("\x1b[38;2;103;159;225mGo\x1b[0m"), std::string::npos) << box;     // blue
}

TEST(MakeBreak, Golden) {
  const styles::Screen plain80{{term::Profile::Ascii, true}, 80};
  // Appends a string n times, because "─" is several bytes and can't be repeated as a single
  // `char`.
  auto rule = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "─";
    return s;
  };
  EXPECT_EQ(styles::MakeBreak(plain80, "", "─", "#000000", "#FFFFFF", true), rule(80));
  // The title with its arrows and blanks takes 10 columns, leaving 70, or 35 on each side. The
  // last argument chooses the arrow: true points down, false up.
  EXPECT_EQ(styles::MakeBreak(plain80, "Logs", "─", "#000000", "#FFFFFF", true), rule(35) + " ↓ Logs ↓ " + rule(35));
  // An odd remainder makes the line one column shorter than the terminal.
  std::string odd = styles::MakeBreak(plain80, "Steps", "─", "#000000", "#FFFFFF", false);
  // Here the middle is 11 columns; 69 remain, and halving rounds down to 34 on each side.
  EXPECT_EQ(odd, rule(34) + " ↑ Steps ↑ " + rule(34));
  EXPECT_EQ(term::StringWidth(odd), 79u);
  // A title wider than the terminal, or no terminal: no filler, no failure.
  EXPECT_EQ(styles::MakeBreak({{term::Profile::Ascii, true}, 0}, "Logs", "─", "#000000", "#FFFFFF", true), " ↓ Logs ↓ ");
  // The middle alone needs 16 columns against a width of 8, so the remainder is negative and must
  // give an empty filler.
  EXPECT_EQ(styles::MakeBreak({{term::Profile::Ascii, true}, 8}, "Long title", "=", "#000000", "#FFFFFF", true),
            " ↓ Long title ↓ ");
  // Bold in the given colour.
  EXPECT_EQ(styles::MakeBreak({kDark, 3}, "", "=", "#000000", "#FFFFFF", true), "\x1b[1;38;2;255;255;255m===\x1b[0m");
}

TEST(MakeSection, RulesAroundTheContent) {
  const styles::Screen plain20{{term::Profile::Ascii, true}, 20};
  // The heading takes 8 of 20 columns, leaving 6 on each side. The opening rule points down, the
  // closing one up, with a blank line between each rule and the content.
  EXPECT_EQ(styles::MakeSection(plain20, "ab", "body\nmore", "#000000", "#FFFFFF"),
            "────── ↓ ab ↓ ──────\n\nbody\nmore\n\n────── ↑ ab ↑ ──────");
}

TEST(RenderKeymapLegend, KeysPlainLabelsMuted) {
  const std::vector<std::string> keys{"esc"};
  const std::vector<std::string> labels{"quit"};
  // Two blanks follow each label, the last one included.
  EXPECT_EQ(styles::RenderKeymapLegend(kDark, keys, labels), "esc \x1b[38;2;138;136;125mquit\x1b[0m  ");
  const std::vector<std::string> two{"tab/↵", "esc"};
  const std::vector<std::string> twoLabels{"next", "quit"};
  // Keys and labels are paired by position.
  EXPECT_EQ(styles::RenderKeymapLegend(kPlain, two, twoLabels), "tab/↵ next  esc quit  ");
  EXPECT_EQ(styles::RenderKeymapLegend(kPlain, {}, {}), "");
}

TEST(LeftBorder, BarBeforeEveryLine) {
  // The shorter line is padded to the width of the longest, hence the blank after "a".
  EXPECT_EQ(styles::LeftBorder(styles::Palette.Yellow).Render(kPlain, "a\nbc"), "│ a \n│ bc");
  EXPECT_EQ(styles::LeftBorder(styles::Palette.Yellow).Render(kDark, "a"), "\x1b[38;2;251;227;49m│\x1b[0m a");
}

}  // namespace
