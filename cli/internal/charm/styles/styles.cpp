#include "cli/internal/charm/styles/styles.h"

#include <array>

namespace cli::charm::styles {
namespace {
using support::term::Style;

Style Fg(const support::term::AdaptiveColor& c) { return Style().Foreground(c); }

}  // namespace

const PaletteColors Palette = {
    .Yellow = {"#C0A802", "#FBE331"},
    .DimYellow = {"#AF9A04", "#AF9A04"},
    .Highlight = {"#212015", "#FBE331"},
    .HighlightInverse = {"#FBE331", "#212015"},
    .Red = {"#54121B", "#D93337"},
    .RedInverse = {"#D93337", "#54121B"},
    .Green = {"#5B8537", "#63AC67"},
    .GreenInverse = {"#63AC67", "#293D2A"},
    .Grey = {"#4B4A3F", "#B4B2A6"},
    .DimGrey = {"#68675F", "#8A887D"},
    .White = {"#16150E", "#F3F0E3"},
    .GreyInverse = {"#B4B2A6", "#4B4A3F"},
    .Blue = {"#1D2A3A", "#679FE1"},
    .BlueInverse = {"#679FE1", "#1D2A3A"},
};

// Definitions in one translation unit run in order, so derived styles see finished bases.
const Style AccentBoldStyle = Fg(Palette.Yellow).Bold();
const Style StrongStyle = Style(AccentBoldStyle).Foreground(Palette.White);
const Style SuccessStyle = Fg(Palette.Green).Bold();
const Style InfoStyle = Fg(Palette.Blue);
const Style WarningStyle = Fg(Palette.Yellow);
const Style ErrorStyle = Fg(Palette.Red);
const Style AccentStyle = Fg(Palette.Yellow);
const Style AccentDimStyle = Style(AccentStyle).Foreground(Palette.DimYellow);
const Style MutedStyle = Fg(Palette.DimGrey);
const Style MutedItalicStyle = Style(MutedStyle).Italic();
const Style CaptionStyle = MutedItalicStyle;
const Style CursorStyle = AccentDimStyle;
const Style PlainStyle = Style();
const Style MarginStyle = Style().Margin(1, 2);

std::string MakeBold(std::string_view text) { return Style().Bold().Render(text); }

namespace {

// The last colour or attribute sequence ("\x1b[" ... "m", not crossing a line break) in `s`.
void FindLastEscape(std::string_view s, std::string& last) {
  for (std::size_t i = 0; i + 1 < s.size();) {
    if (s[i] == '\x1b' && s[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < s.size() && s[j] != 'm' && s[j] != '\n') ++j;
      if (j < s.size() && s[j] == 'm') {
        last.assign(s.substr(i, j + 1 - i));
        i = j + 1;
        continue;
      }
    }
    ++i;
  }
}

std::string Pass(const support::term::Renderer& r, std::string_view text, char marker, const Style& style,
                 std::string& lastEscape) {
  std::string out;
  std::size_t p = 0;
  std::size_t search = 0;
  const bool styled = !style.Sequence(r).empty();
  while (true) {
    std::size_t open = text.find(marker, search);
    if (open == std::string_view::npos) break;
    std::size_t close = text.find(marker, open + 1);
    if (close == std::string_view::npos) break;
    if (close == open + 1) {  // an empty pair is no span; the second marker may open one
      search = close;
      continue;
    }
    std::string_view plain = text.substr(p, open - p);
    FindLastEscape(plain, lastEscape);
    out += plain;
    out += style.Render(r, text.substr(open + 1, close - open - 1));
    // Without colours nothing was switched off, so nothing is switched back on: plain output
    // stays free of escape sequences.
    if (styled) out += lastEscape;
    p = close + 1;
    search = p;
  }
  out += text.substr(p);
  return out;
}

}  // namespace

std::string InjectMarkdownStyles(const support::term::Renderer& r, std::string_view text) {
  static const Style kBold = Style().Bold();
  static const Style kItalic = Style().Italic();
  std::string lastEscape(support::term::kReset);
  std::string s = Pass(r, text, '*', kBold, lastEscape);
  s = Pass(r, s, '^', kItalic, lastEscape);
  return Pass(r, s, '`', AccentBoldStyle, lastEscape);
}

std::string InjectMarkdownStyles(std::string_view text) {
  return InjectMarkdownStyles(support::term::DefaultRenderer(), text);
}

}  // namespace cli::charm::styles
