// The CLI's one look: the colour palette, the base styles and inline Markdown markers.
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
// Rendering goes through the process-wide terminal renderer (support/term): without a
// terminal, with NO_COLOR or TERM=dumb, styles render as the plain text.
//
// Thread-safety: the palette and the base styles are constants after start-up; every
// function may be called from any thread.
#pragma once

#include <string>
#include <string_view>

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
// colour around the span goes on. Unmatched markers stay.
std::string InjectMarkdownStyles(std::string_view text);
std::string InjectMarkdownStyles(const support::term::Renderer& r, std::string_view text);

}  // namespace cli::charm::styles
