// The CLI's one look: the colour palette, the base styles, inline Markdown markers and the
// framed messages, sections, rule lines and key legends every command prints.
//
// Every console text of the CLI takes its colours from `Palette` (fourteen adaptive colours,
// one value for light and one for dark terminal backgrounds) and its look from the base
// styles below, built once before any command runs. `InjectMarkdownStyles` lets any message
// mark spans: *bold*, ^italic^ and `code` (bold in the accent colour); the logger runs every
// text it writes through it.
//
//   logger.Println(styles::InfoStyle.Render("Generating *typescript* SDK"));
//   std::string s = styles::InjectMarkdownStyles("run `vantorel run` first");
//
// The renderers return text and print nothing:
//
//   logger.Println(styles::RenderSuccessMessage("generation complete", "3 files written"));
//   logger.Println(styles::MakeSection("Summary", body, styles::Palette.Blue.Light, styles::Palette.Blue.Dark));
//
// Rendering goes through the process-wide terminal renderer (support/term): without a
// terminal, with NO_COLOR or TERM=dumb, styles render as the plain text. Boxes and rules
// take the width of the terminal on standard output; the overloads taking a `Screen` draw
// for a given renderer and width instead.
//
// Thread-safety: the palette and the base styles are constants after start-up; every
// function may be called from any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/term/term.h"

namespace cli::charm::styles {

struct PaletteColors {
  support::term::AdaptiveColor Yellow;
  support::term::AdaptiveColor DimYellow;
  support::term::AdaptiveColor Highlight;
  support::term::AdaptiveColor HighlightInverse;
  support::term::AdaptiveColor Red;
  support::term::AdaptiveColor RedInverse;
  support::term::AdaptiveColor Green;
  support::term::AdaptiveColor GreenInverse;
  support::term::AdaptiveColor Grey;
  support::term::AdaptiveColor DimGrey;
  support::term::AdaptiveColor White;
  support::term::AdaptiveColor GreyInverse;
  support::term::AdaptiveColor Blue;
  support::term::AdaptiveColor BlueInverse;
};

extern const PaletteColors Palette;

// Base styles, built in this order (derived ones from the finished style they name).
extern const support::term::Style AccentBoldStyle;   // Yellow, bold
extern const support::term::Style StrongStyle;       // AccentBoldStyle with White
extern const support::term::Style SuccessStyle;      // Green, bold
extern const support::term::Style InfoStyle;         // Blue
extern const support::term::Style WarningStyle;      // Yellow
extern const support::term::Style ErrorStyle;        // Red
extern const support::term::Style AccentStyle;       // Yellow
extern const support::term::Style AccentDimStyle;    // AccentStyle with DimYellow
extern const support::term::Style MutedStyle;        // DimGrey
extern const support::term::Style MutedItalicStyle;  // MutedStyle, italic
extern const support::term::Style CaptionStyle;      // copy of MutedItalicStyle
extern const support::term::Style CursorStyle;       // copy of AccentDimStyle
extern const support::term::Style PlainStyle;        // no attributes
extern const support::term::Style MarginStyle;       // margin 1 above and below, 2 left and right

// The text rendered bold, without colour.
std::string MakeBold(std::string_view text);

// Replaces each run between two equal markers ("*" bold, "^" italic, "`" AccentBoldStyle) by
// the run in that style, markers removed. After a styled run the last escape sequence seen in
// the text before it is written again (the reset sequence when none was seen), so that the
// colour around the span goes on. Unmatched markers stay. A backslash before a marker or a
// backslash makes that character plain text (the backslash is dropped): see `EscapeMarkdown`.
// The result is for the terminal: run it through here once.
std::string InjectMarkdownStyles(std::string_view text);
std::string InjectMarkdownStyles(const support::term::Renderer& r, std::string_view text);

// The text with every marker and backslash escaped, so that `InjectMarkdownStyles` shows it as
// it stands. Every text from outside (paths, selectors, keys, values, error messages) goes
// through here before it joins a message.
std::string EscapeMarkdown(std::string_view text);

// Where a text is drawn: the colours and the terminal width (0: no terminal).
struct Screen {
  support::term::Renderer Colors;
  int Width = 0;
};
// The process-wide renderer and the width of the terminal on standard output.
Screen CurrentScreen();

// The columns of the terminal on standard output; 0 when it is not a terminal.
int TerminalWidth();

// A style drawing a "│" bar of the normal border in `colour` before every line, padding 1.
support::term::Style LeftBorder(const support::term::AdaptiveColor& colour);

// The text (inline Markdown applied) in a rounded box in the given colour, with one column of
// padding on each side, its lines placed at `alignment` (0 left, 0.5 centre, 1 right). A text
// wider than the terminal is word-wrapped so that the box spans the terminal.
std::string MakeBoxed(std::string_view text, std::string_view light, std::string_view dark, double alignment);
std::string MakeBoxed(const Screen& screen, std::string_view text, std::string_view light, std::string_view dark,
                      double alignment);

// Framed messages: the heading with its first letter upper-cased, then one line per body line.
std::string RenderSuccessMessage(const Screen& screen, std::string_view heading, std::span<const std::string> lines);
std::string RenderWarningMessage(const Screen& screen, std::string_view heading, std::span<const std::string> lines);
std::string RenderInfoMessage(const Screen& screen, std::string_view heading, std::span<const std::string> lines);
std::string RenderErrorMessage(const Screen& screen, std::string_view heading, double alignment,
                               std::span<const std::string> lines);
// Left-aligned, with two blank lines under the heading and one between lines.
std::string RenderInstructionalError(const Screen& screen, std::string_view heading,
                                     std::span<const std::string> lines);
std::string RenderInstructionalMessage(const Screen& screen, std::string_view heading,
                                       std::span<const std::string> lines);

template <class... Lines>
std::string RenderSuccessMessage(std::string_view heading, const Lines&... lines) {
  return RenderSuccessMessage(CurrentScreen(), heading, std::vector<std::string>{std::string(lines)...});
}
template <class... Lines>
std::string RenderWarningMessage(std::string_view heading, const Lines&... lines) {
  return RenderWarningMessage(CurrentScreen(), heading, std::vector<std::string>{std::string(lines)...});
}
template <class... Lines>
std::string RenderInfoMessage(std::string_view heading, const Lines&... lines) {
  return RenderInfoMessage(CurrentScreen(), heading, std::vector<std::string>{std::string(lines)...});
}
template <class... Lines>
std::string RenderErrorMessage(std::string_view heading, double alignment, const Lines&... lines) {
  return RenderErrorMessage(CurrentScreen(), heading, alignment, std::vector<std::string>{std::string(lines)...});
}
template <class... Lines>
std::string RenderInstructionalError(std::string_view heading, const Lines&... lines) {
  return RenderInstructionalError(CurrentScreen(), heading, std::vector<std::string>{std::string(lines)...});
}
template <class... Lines>
std::string RenderInstructionalMessage(std::string_view heading, const Lines&... lines) {
  return RenderInstructionalMessage(CurrentScreen(), heading, std::vector<std::string>{std::string(lines)...});
}

// The content between two rules carrying the title, arrows down above and up below.
std::string MakeSection(std::string_view title, std::string_view content, std::string_view light,
                        std::string_view dark);
std::string MakeSection(const Screen& screen, std::string_view title, std::string_view content,
                        std::string_view light, std::string_view dark);

// One bold rule line across the terminal in the colour: the character repeated, or with a
// title between arrows (" ↓ " or " ↑ ") in its middle. When the title does not fit, or no
// width is known, the filler is empty.
std::string MakeBreak(std::string_view title, std::string_view character, std::string_view light,
                      std::string_view dark, bool downArrow);
std::string MakeBreak(const Screen& screen, std::string_view title, std::string_view character,
                      std::string_view light, std::string_view dark, bool downArrow);

// "key label  " for each pair, labels muted. Lists of unequal length use the common part.
std::string RenderKeymapLegend(std::span<const std::string> keys, std::span<const std::string> labels);
std::string RenderKeymapLegend(const support::term::Renderer& r, std::span<const std::string> keys,
                               std::span<const std::string> labels);

}  // namespace cli::charm::styles
