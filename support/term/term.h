// Terminal styling and detection: styles rendered as ANSI escape sequences.
//
// This is the base of the terminal UI toolkit; its other parts are
//   width.h     cell widths, word wrap and cutting of styled text
//   keys.h      the decoder of the keys a terminal sends
//   program.h   the event loop (model, update, view, commands) with inline drawing
//   widgets.h   text input, spinner, paginator, paged list
//   form.h      forms of confirmations, selections and text inputs, with themes
//   markdown.h  Markdown rendered for the terminal
//
// A `Style` is a small value (bold, italic, foreground and background colours, padding,
// margins, a border, a width with word wrap, a horizontal alignment, an inline switch) that
// turns a text into a styled block with `Render`. Widths are terminal cells (support/term/
// width.h): escape sequences take none, wide characters two. Colours are `AdaptiveColor`s: one
// value for terminals with a light background and one for dark ones, each a "#RRGGBB" text; the
// `Renderer` picks the value for the background and reduces it to what the terminal shows
// (true colour, the 256-colour cube, the 16 basic colours, or nothing at all).
//
// The process-wide renderer is decided once, on first use, from standard error (where the
// CLI writes its console output): no colours and no attributes when standard error is not a
// terminal, when `NO_COLOR` is set to anything non-empty, or when `TERM` is "dumb"; true colour
// when `COLORTERM` says "truecolor" or "24bit"; 256 colours when `TERM` mentions "256color";
// the basic colours otherwise. The background is asked of the terminal (an OSC 11 query with a
// short time-out) when standard input and output both are terminals; otherwise, or without an
// answer, `COLORFGBG` decides, and without that the background counts as dark.
// Padding is kept under every profile; only escape sequences are dropped.
//
//   support::term::Style warn = support::term::Style().Bold().Foreground({"#C0A802", "#FBE331"});
//   std::string line = warn.Render("careful");   // "\x1b[1;38;2;251;227;49mcareful\x1b[0m"
//
// Thread-safety: styles are plain values. `DefaultRenderer()` may be read from any thread;
// `SetDefaultRenderer` is meant for start-up and tests, before other threads render.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <span>
#include <string_view>

namespace support::term {

// What a terminal can show, from nothing to 24-bit colour.
enum class Profile : std::uint8_t { Ascii, ANSI, ANSI256, TrueColor };

// A colour pair; an empty text means "no colour" for that background.
struct AdaptiveColor {
  std::string Light;
  std::string Dark;
  bool Empty() const { return Light.empty() && Dark.empty(); }
};

struct Renderer {
  Profile ColorProfile = Profile::Ascii;
  bool DarkBackground = true;
};

// The process-wide renderer (decided on first call, see above).
const Renderer& DefaultRenderer();
// Replaces the process-wide renderer (tests, or a caller that knows better).
void SetDefaultRenderer(Renderer r);
// The renderer for output on file descriptor `fd`, from the environment and the terminal.
Renderer DetectRenderer(int fd);

// True when the file descriptor is a terminal.
bool IsTerminal(int fd);

// Asks the terminal on `in`/`out` for its background colour (OSC 11) and waits at most
// `timeoutMs` for the answer: true for a dark background, false for a light one, nothing
// without an answer. Both descriptors must be terminals and this process in the terminal's
// foreground; the terminal leaves canonical mode for the wait and is restored after.
std::optional<bool> QueryDarkBackground(int in, int out, int timeoutMs);

// The characters of a border: four edges, four corners and the five joints of inner rules.
struct Border {
  std::string Top, Bottom, Left, Right;
  std::string TopLeft, TopRight, BottomLeft, BottomRight;
  std::string MiddleLeft, MiddleRight, Middle, MiddleTop, MiddleBottom;
};
// "┌─┐ │ └─┘"
const Border& NormalBorder();
// "╭─╮ │ ╰─╯"
const Border& RoundedBorder();
// Blanks in place of every glyph: takes the room of a border without drawing one.
const Border& HiddenBorder();

// Horizontal position of a line within a block, 0 = left, 0.5 = centre, 1 = right.
using Position = double;
inline constexpr Position Left = 0.0;
inline constexpr Position Center = 0.5;
inline constexpr Position Right = 1.0;

// The reset sequence that ends every styled text.
inline constexpr std::string_view kReset = "\x1b[0m";

class Style {
 public:
  Style& Bold(bool on = true) { bold_ = on; return *this; }
  Style& Italic(bool on = true) { italic_ = on; return *this; }
  // Foreground and background swapped (a block cursor).
  Style& Reverse(bool on = true) { reverse_ = on; return *this; }
  Style& Foreground(AdaptiveColor c) { fg_ = std::move(c); return *this; }
  Style& Background(AdaptiveColor c) { bg_ = std::move(c); return *this; }
  // CSS order: top, right, bottom, left (in cells / lines).
  Style& Padding(int top, int right, int bottom, int left) {
    padTop_ = top; padRight_ = right; padBottom_ = bottom; padLeft_ = left;
    return *this;
  }
  Style& Padding(int vertical, int horizontal) { return Padding(vertical, horizontal, vertical, horizontal); }
  // Blank space around the padded block, never styled; same order as `Padding`.
  Style& Margin(int top, int right, int bottom, int left) {
    marginTop_ = top; marginRight_ = right; marginBottom_ = bottom; marginLeft_ = left;
    return *this;
  }
  Style& Margin(int vertical, int horizontal) { return Margin(vertical, horizontal, vertical, horizontal); }
  // A border drawn around the padded block, on the chosen sides (all four by default).
  Style& SetBorder(Border b, bool top = true, bool right = true, bool bottom = true, bool left = true) {
    border_ = std::move(b);
    borderTop_ = top; borderRight_ = right; borderBottom_ = bottom; borderLeft_ = left;
    return *this;
  }
  Style& BorderForeground(AdaptiveColor c) { borderFg_ = std::move(c); return *this; }
  // The block's width in cells, padding included and border and margins not: longer lines are
  // word-wrapped to the width less the padding, shorter ones filled up to it. 0: no width.
  Style& Width(int cells) { width_ = cells; return *this; }
  // Where lines shorter than the block sit in it.
  Style& Align(Position p) { align_ = p; return *this; }
  // Inline: the text stays on one line (line breaks dropped) and takes no padding, margins
  // or border.
  Style& Inline(bool on = true) { inline_ = on; return *this; }
  // A text the style carries (a prefix or a mark), drawn by `Render()` without argument.
  Style& SetString(std::string s) { string_ = std::move(s); return *this; }
  const std::string& String() const { return string_; }

  bool IsBold() const { return bold_; }
  bool IsItalic() const { return italic_; }
  const AdaptiveColor& GetForeground() const { return fg_; }
  const AdaptiveColor& GetBackground() const { return bg_; }
  const AdaptiveColor& GetBorderForeground() const { return borderFg_; }
  int GetWidth() const { return width_; }
  Position GetAlign() const { return align_; }
  bool HasBorder() const { return border_.has_value(); }
  // Cells that padding, border and margins add left and right of the text.
  int HorizontalFrameSize() const;

  // Renders with the process-wide renderer.
  std::string Render(std::string_view text) const { return Render(DefaultRenderer(), text); }
  // Renders the style's own string (`SetString`); empty: nothing, not even escapes.
  std::string Render() const { return string_.empty() ? std::string() : Render(string_); }
  // Steps: wrap to the width, align the lines in a block as wide as the width (or the widest
  // line when there is padding, a border or a centred or right alignment), pad, wrap each
  // line in the style's escape sequence and a reset, draw the border, add the margins.
  // Padding lines above and below are as wide as the widest padded line. A style without
  // attributes (or a profile without colours) adds no escape sequence.
  std::string Render(const Renderer& r, std::string_view text) const;

  // The opening escape sequence for this style, empty when it sets nothing under `r`.
  std::string Sequence(const Renderer& r) const;

 private:
  bool bold_ = false;
  bool italic_ = false;
  bool reverse_ = false;
  AdaptiveColor fg_;
  AdaptiveColor bg_;
  int padTop_ = 0, padRight_ = 0, padBottom_ = 0, padLeft_ = 0;
  int marginTop_ = 0, marginRight_ = 0, marginBottom_ = 0, marginLeft_ = 0;
  std::optional<Border> border_;
  bool borderTop_ = true, borderRight_ = true, borderBottom_ = true, borderLeft_ = true;
  AdaptiveColor borderFg_;
  int width_ = 0;
  Position align_ = Left;
  bool inline_ = false;
  std::string string_;
};

// Blocks of lines side by side, top-aligned at `pos` 0, centred at 0.5, bottom at 1; shorter
// blocks are filled with blank lines and every block keeps its width.
std::string JoinHorizontal(Position pos, std::span<const std::string> blocks);
// Blocks one under the other; narrower lines are filled to the widest at `pos`.
std::string JoinVertical(Position pos, std::span<const std::string> blocks);

// Terminal cells taken by a text (its widest line), escape sequences not counted; the same
// as `StringWidth` of support/term/width.h.
std::size_t VisibleWidth(std::string_view text);

}  // namespace support::term
