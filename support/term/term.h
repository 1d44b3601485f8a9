// Terminal styling and detection: styles rendered as ANSI escape sequences.
//
// A `Style` is a small value (bold, italic, foreground and background colours, padding and
// margins) that turns a text into styled text with `Render`. Colours are `AdaptiveColor`s: one
// value for terminals with a light background and one for dark ones, each a "#RRGGBB" text; the
// `Renderer` picks the value for the background and reduces it to what the terminal shows
// (true colour, the 256-colour cube, the 16 basic colours, or nothing at all).
//
// The process-wide renderer is decided once, on first use, from standard error (where the
// CLI writes its console output): no colours and no attributes when standard error is not a
// terminal, when `NO_COLOR` is set to anything non-empty, or when `TERM` is "dumb"; true colour
// when `COLORTERM` says "truecolor" or "24bit"; 256 colours when `TERM` mentions "256color";
// the basic colours otherwise. The background counts as dark unless `COLORFGBG` says light.
// Padding is kept under every profile; only escape sequences are dropped.
//
//   support::term::Style warn = support::term::Style().Bold().Foreground({"#C0A802", "#FBE331"});
//   std::string line = warn.Render("careful");   // "\x1b[1;38;2;251;227;49mcareful\x1b[0m"
//
// Thread-safety: styles are plain values. `DefaultRenderer()` may be read from any thread;
// `SetDefaultRenderer` is meant for start-up and tests, before other threads render.
#pragma once

#include <cstdint>
#include <string>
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

// The reset sequence that ends every styled text.
inline constexpr std::string_view kReset = "\x1b[0m";

class Style {
 public:
  Style& Bold(bool on = true) { bold_ = on; return *this; }
  Style& Italic(bool on = true) { italic_ = on; return *this; }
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

  bool IsBold() const { return bold_; }
  bool IsItalic() const { return italic_; }
  const AdaptiveColor& GetForeground() const { return fg_; }
  const AdaptiveColor& GetBackground() const { return bg_; }

  // Renders with the process-wide renderer.
  std::string Render(std::string_view text) const { return Render(DefaultRenderer(), text); }
  // Each line is padded, then wrapped in the style's escape sequence and a reset. Padding
  // lines above and below are as wide as the widest padded line. A style without attributes
  // (or a profile without colours) adds no escape sequence.
  std::string Render(const Renderer& r, std::string_view text) const;

  // The opening escape sequence for this style, empty when it sets nothing under `r`.
  std::string Sequence(const Renderer& r) const;

 private:
  bool bold_ = false;
  bool italic_ = false;
  AdaptiveColor fg_;
  AdaptiveColor bg_;
  int padTop_ = 0, padRight_ = 0, padBottom_ = 0, padLeft_ = 0;
  int marginTop_ = 0, marginRight_ = 0, marginBottom_ = 0, marginLeft_ = 0;
};

// Terminal cells taken by a text: code points, escape sequences not counted.
std::size_t VisibleWidth(std::string_view text);

}  // namespace support::term
