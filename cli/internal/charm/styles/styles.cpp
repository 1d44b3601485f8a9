/*
 * Defines the palette and the base styles, turns inline markers into terminal styling, and builds
 * boxes, messages, rules and key legends as strings. A framed message goes through Message, which
 * styles the heading and lines, then through MakeBoxed, which applies the inline markers and
 * measures the result before drawing the border. The overloads without a Screen or renderer pass
 * on the current one. The palette and styles are set up at start-up and only read afterwards.
 */
#include "cli/internal/charm/styles/styles.h"

#include <unistd.h>

#include <array>

#include "cli/internal/utils/utils.h"
#include "support/format.h"
#include "support/term/program.h"
#include "support/term/width.h"

namespace cli::charm::styles {
namespace {
using support::term::Style;

Style Fg(const support::term::AdaptiveColor& c) { return Style().Foreground(c); }

}  // namespace

// Each pair holds the value for light backgrounds, then the one for dark. The Inverse entries swap
// the pair of their base colour, except GreenInverse, whose dark value is its own, so it cannot be
// derived by swapping.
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
// Style(...) makes a copy, so the bold is kept and only the colour of the copy changes; the shared
// base is const.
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
  // `last` is left alone when nothing is found, so a colour seen in an earlier piece of text stays
  // in force. A sequence with no "m" before the line break is stepped over one character at a
  // time, so that a later one is still found.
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

// One set serves escaping and unescaping. A marker added to InjectMarkdownStyles has to be added
// here too, or it could not be written as plain text.
bool IsEscapable(char c) { return c == '*' || c == '^' || c == '`' || c == '\\'; }

// A backslash that escapes the character after it (not the one ending a terminal string
// sequence, ESC followed by a backslash).
bool EscapesAt(std::string_view text, std::size_t i) {
  return text[i] == '\\' && i + 1 < text.size() && IsEscapable(text[i + 1]) && (i == 0 || text[i - 1] != '\x1b');
}

// The first `marker` at or after `from` that no backslash escapes.
std::size_t FindMarker(std::string_view text, char marker, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (EscapesAt(text, i)) {
      // Skips the escaped character as well. With two backslashes before a "*", the first escapes
      // the second, and the "*" is a live marker.
      ++i;
      continue;
    }
    if (text[i] == marker) return i;
  }
  return std::string_view::npos;
}

std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Steps onto the escaped character, which is then copied without being tested itself: two
    // backslashes and a "*" become one backslash and a "*".
    if (EscapesAt(text, i)) ++i;
    out += text[i];
  }
  return out;
}

// Styles the spans of one marker. `p` is the start of the text not yet written, `search` the place
// to look for the next opening marker. For "a *b* c" the markers are at 2 and 4: "a " is written,
// then "b" styled, and `p` becomes 5, which leaves " c" for the end.
std::string Pass(const support::term::Renderer& r, std::string_view text, char marker, const Style& style,
                 std::string& lastEscape) {
  std::string out;
  std::size_t p = 0;
  std::size_t search = 0;
  const bool styled = !style.Sequence(r).empty();
  while (true) {
    std::size_t open = FindMarker(text, marker, search);
    if (open == std::string_view::npos) break;
    std::size_t close = FindMarker(text, marker, open + 1);
    if (close == std::string_view::npos) break;
    if (close == open + 1) {  // an empty pair is no span; the second marker may open one
      // `p` stays put, so the skipped marker is written as text. In "**a*" the search restarts at
      // 1, the span runs from 1 to 3, and the first "*" comes out before the bold "a".
      search = close;
      continue;
    }
    std::string_view plain = text.substr(p, open - p);
    // Scans only the text between spans, so a sequence inside a span does not count as the
    // surrounding colour.
    FindLastEscape(plain, lastEscape);
    out += plain;
    out += style.Render(r, text.substr(open + 1, close - open - 1));
    // Without colours nothing was switched off, so nothing is switched back on: plain output
    // stays free of escape sequences.
    if (styled) out += lastEscape;
    p = close + 1;
    search = p;
  }
  // Carries everything after the last span, including a marker that found no partner.
  out += text.substr(p);
  return out;
}

}  // namespace

std::string InjectMarkdownStyles(const support::term::Renderer& r, std::string_view text) {
  static const Style kBold = Style().Bold();
  static const Style kItalic = Style().Italic();
  // Shared by the three passes: each one starts from the last sequence the earlier ones saw, or
  // the reset sequence if there was none.
  std::string lastEscape(support::term::kReset);
  std::string s = Pass(r, text, '*', kBold, lastEscape);
  // Runs on the output of the bold pass, so for "*a ^b^ c*" it meets the bold sequence first and
  // writes it again after the italic "b".
  s = Pass(r, s, '^', kItalic, lastEscape);
  // Unescaping has to come last: a backslash dropped earlier would turn its plain marker into a
  // live one for the next pass.
  return Unescape(Pass(r, s, '`', AccentBoldStyle, lastEscape));
}

// Apply once per text. A second call escapes the added backslashes too, and they would then show
// on screen.
std::string EscapeMarkdown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (IsEscapable(c)) out += '\\';
    out += c;
  }
  return out;
}

std::string InjectMarkdownStyles(std::string_view text) {
  return InjectMarkdownStyles(support::term::DefaultRenderer(), text);
}

// Built anew for each call, so a default renderer set later is picked up by the next drawing.
Screen CurrentScreen() { return {support::term::DefaultRenderer(), TerminalWidth()}; }

int TerminalWidth() {
  // With output piped or redirected the width is 0: boxes then follow their text and rules get no
  // filler.
  if (!support::term::IsTerminal(STDOUT_FILENO)) return 0;
  return support::term::TerminalSize(STDOUT_FILENO).Width;
}

Style LeftBorder(const support::term::AdaptiveColor& colour) {
  return Style()
      .SetBorder(support::term::NormalBorder(), false, false, false, true)
      .BorderForeground(colour)
      .Padding(0, 0, 0, 1);
}

std::string MakeBoxed(std::string_view text, std::string_view light, std::string_view dark, double alignment) {
  return MakeBoxed(CurrentScreen(), text, light, dark, alignment);
}

std::string MakeBoxed(const Screen& screen, std::string_view text, std::string_view light, std::string_view dark,
                      double alignment) {
  // Done before measuring, so that the markers, which disappear, do not widen the box.
  const std::string styled = InjectMarkdownStyles(screen.Colors, text);
  const int textWidth = static_cast<int>(support::term::StringWidth(styled));
  Style box = Style()
                  .SetBorder(support::term::RoundedBorder())
                  .BorderForeground({std::string(light), std::string(dark)})
                  .Padding(0, 1)
                  .Align(alignment);
  // The added 2 is the padding; the 2 taken off leaves room for the side borders. At 80 columns,
  // 10 columns of text give 12 and 100 give 78. With width 0 the result is negative, no width is
  // set and nothing wraps.
  const int width = std::min(textWidth + 2, screen.Width - 2);
  if (width > 0) box.Width(width);
  return box.Render(screen.Colors, styled);
}

namespace {

// The callers fill this by position, so the field order matters. `colour` points into Palette,
// which outlives every message.
struct MessageLook {
  Style heading;
  Style line;
  const support::term::AdaptiveColor* colour;
  bool instructional;
};

// Joins the heading and lines with their styles already applied; MakeBoxed then handles the inline
// markers, restoring the line's colour after each span.
std::string Message(const Screen& screen, const MessageLook& look, std::string_view heading, double alignment,
                    std::span<const std::string> lines) {
  const std::string title = utils::CapitalizeFirst(heading);
  // The extra line break here and the two before each line make three, hence two blank lines under
  // an instructional heading and one between its lines.
  std::string text = look.instructional ? look.heading.Render(screen.Colors, title + "\n")
                                        : look.heading.Render(screen.Colors, title);
  for (const std::string& line : lines) {
    text += look.instructional ? "\n\n" : "\n";
    text += look.line.Render(screen.Colors, line);
  }
  return MakeBoxed(screen, text, look.colour->Light, look.colour->Dark, alignment);
}

}  // namespace

std::string RenderSuccessMessage(const Screen& screen, std::string_view heading, std::span<const std::string> lines) {
  return Message(screen, {SuccessStyle, MutedStyle, &Palette.Green, false}, heading, 0.5, lines);
}

std::string RenderWarningMessage(const Screen& screen, std::string_view heading, std::span<const std::string> lines) {
  return Message(screen, {WarningStyle, MutedStyle, &Palette.Yellow, false}, heading, 0.5, lines);
}

std::string RenderInfoMessage(const Screen& screen, std::string_view heading, std::span<const std::string> lines) {
  return Message(screen, {Fg(Palette.Blue).Bold(), Fg(Palette.Blue), &Palette.Blue, false}, heading, 0.5, lines);
}

std::string RenderErrorMessage(const Screen& screen, std::string_view heading, double alignment,
                               std::span<const std::string> lines) {
  // The alignment comes from the caller, whereas success, warning and info messages are centred
  // with 0.5.
  return Message(screen, {Fg(Palette.Red).Bold(), Fg(Palette.Red), &Palette.Red, false}, heading, alignment, lines);
}

std::string RenderInstructionalError(const Screen& screen, std::string_view heading,
                                     std::span<const std::string> lines) {
  // Heading and lines share one style without bold, unlike RenderErrorMessage, and the box is
  // aligned left.
  return Message(screen, {ErrorStyle, ErrorStyle, &Palette.Red, true}, heading, 0, lines);
}

std::string RenderInstructionalMessage(const Screen& screen, std::string_view heading,
                                       std::span<const std::string> lines) {
  return Message(screen, {InfoStyle, InfoStyle, &Palette.Blue, true}, heading, 0, lines);
}

std::string MakeSection(std::string_view title, std::string_view content, std::string_view light,
                        std::string_view dark) {
  return MakeSection(CurrentScreen(), title, content, light, dark);
}

std::string MakeSection(const Screen& screen, std::string_view title, std::string_view content,
                        std::string_view light, std::string_view dark) {
  // The content is an argument, not the format, so a percent sign in it stays as it is. Inline
  // markers in it are not applied here.
  return support::Sprintf("%s\n\n%s\n\n%s", MakeBreak(screen, title, "─", light, dark, true), content,
                          MakeBreak(screen, title, "─", light, dark, false));
}

std::string MakeBreak(std::string_view title, std::string_view character, std::string_view light,
                      std::string_view dark, bool downArrow) {
  return MakeBreak(CurrentScreen(), title, character, light, dark, downArrow);
}

std::string MakeBreak(const Screen& screen, std::string_view title, std::string_view character,
                      std::string_view light, std::string_view dark, bool downArrow) {
  // Appends the whole string each time, since a character such as "─" takes several bytes. Zero or
  // a negative count gives an empty string.
  auto repeat = [character](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += character;
    return out;
  };
  std::string line;
  if (title.empty()) {
    line = repeat(screen.Width);
  } else {
    const std::string_view arrow = downArrow ? " ↓ " : " ↑ ";
    // At width 40 the title "Summary" (7) and two arrows of 3 leave 27, halved to 13 a side: the
    // line is 39 columns, one short because the division rounds down. A title too wide makes this
    // negative, and it is printed without filler.
    const int fill = (screen.Width - static_cast<int>(support::term::StringWidth(title)) -
                      2 * static_cast<int>(support::term::StringWidth(arrow))) /
                     2;
    const std::string filler = repeat(fill);
    line = filler;
    line += arrow;
    line += title;
    line += arrow;
    line += filler;
  }
  return Style().Bold().Foreground({std::string(light), std::string(dark)}).Render(screen.Colors, line);
}

std::string RenderKeymapLegend(std::span<const std::string> keys, std::span<const std::string> labels) {
  return RenderKeymapLegend(support::term::DefaultRenderer(), keys, labels);
}

std::string RenderKeymapLegend(const support::term::Renderer& r, std::span<const std::string> keys,
                               std::span<const std::string> labels) {
  std::string out;
  const std::size_t n = std::min(keys.size(), labels.size());
  for (std::size_t i = 0; i < n; ++i) {
    out += keys[i];
    out += ' ';
    out += MutedStyle.Render(r, labels[i]);
    // Also follows the last pair, so the legend ends in two spaces.
    out += "  ";
  }
  return out;
}

}  // namespace cli::charm::styles
