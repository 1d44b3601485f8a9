/*
 * Turns text into lines of ANSI escape sequences and spaces, and works out which colours the
 * terminal can show. The environment and a query to the terminal fill one process-wide renderer,
 * kept behind a mutex; rendering reads it, or one the caller passes in, to decide how a hex colour
 * is written. A styled block grows from the inside out: wrapped, aligned, padded, coloured line by
 * line, framed, then given margins, so the outer layers are sized from the inner ones. The join
 * functions combine finished blocks by cell width.
 */
#include "support/term/term.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/term/width.h"

namespace support::term {
namespace {

// An unset variable and one set to nothing both give an empty view, so callers can't tell them
// apart. The view points into the environment itself and is meant to be used at once.
std::string_view Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string_view(v) : std::string_view();
}

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// Accepts exactly '#' and six hex digits in either case: "#C0A802" gives 192, 168, 2. Anything
// else, the empty "no colour" text included, gives nothing, which `AppendColor` takes as no colour
// to add.
std::optional<Rgb> ParseHex(std::string_view s) {
  if (s.size() != 7 || s[0] != '#') return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  int v[6];
  for (int i = 0; i < 6; ++i) {
    v[i] = digit(s[static_cast<std::size_t>(i) + 1]);
    if (v[i] < 0) return std::nullopt;
  }
  return Rgb{v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]};
}

// Squared distance, without the root, because callers only compare results. The largest value, 3 *
// 255 * 255 = 195075, fits an int easily.
int Dist(const Rgb& a, const Rgb& b) {
  int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// xterm's 256-colour palette: the 6x6x6 cube (16..231) and the grey ramp (232..255).
int To256(const Rgb& c) {
  // Finds the nearest cube colour and a near grey, then keeps the closer one; a tie goes to the
  // cube. For 128,128,128 the cube offers 135,135,135 (distance 147) and the ramp 128,128,128
  // (distance 0), so the result is 232 + 12 = 244.
  static constexpr std::array<int, 6> kLevels = {0, 95, 135, 175, 215, 255};
  // The cube's steps are uneven, so the cut-offs lie halfway between neighbours: 48 between 0 and
  // 95, 115 between 95 and 135. From there the steps are 40 apart: 227 gives 192 / 40 = 4, which
  // is level 215.
  auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
  int ri = level(c.r), gi = level(c.g), bi = level(c.b);
  Rgb cube{kLevels[static_cast<std::size_t>(ri)], kLevels[static_cast<std::size_t>(gi)],
           kLevels[static_cast<std::size_t>(bi)]};
  int avg = (c.r + c.g + c.b) / 3;
  int gi2 = avg > 238 ? 23 : (avg - 3) / 10;
  if (gi2 < 0) gi2 = 0;
  int gv = 8 + gi2 * 10;
  Rgb grey{gv, gv, gv};
  if (Dist(c, grey) < Dist(c, cube)) return 232 + gi2;
  return 16 + 36 * ri + 6 * gi + bi;
}

// The 16 basic colours as xterm draws them; index 0..7 normal, 8..15 bright.
int To16(const Rgb& c) {
  static constexpr std::array<Rgb, 16> kBasic = {{{0, 0, 0},       {205, 0, 0},     {0, 205, 0},
                                                  {205, 205, 0},   {0, 0, 238},     {205, 0, 205},
                                                  {0, 205, 205},   {229, 229, 229}, {127, 127, 127},
                                                  {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                                  {92, 92, 255},   {255, 0, 255},   {0, 255, 255},
                                                  {255, 255, 255}}};
  // The strict comparison keeps the lowest index when two colours are equally near.
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    if (Dist(c, kBasic[static_cast<std::size_t>(i)]) < Dist(c, kBasic[static_cast<std::size_t>(best)])) best = i;
  }
  return best;
}

// Adds one colour's parameters to a sequence that may already hold others. The separator goes in
// only after the colour has parsed, so a missing colour leaves no stray ';' behind.
void AppendColor(std::string& seq, const Renderer& r, const AdaptiveColor& c, bool background) {
  const std::string& hex = r.DarkBackground ? c.Dark : c.Light;
  auto rgb = ParseHex(hex);
  if (!rgb) return;
  if (!seq.empty()) seq += ';';
  switch (r.ColorProfile) {
    case Profile::TrueColor:
      seq += background ? "48;2;" : "38;2;";
      seq += std::to_string(rgb->r) + ';' + std::to_string(rgb->g) + ';' + std::to_string(rgb->b);
      break;
    case Profile::ANSI256:
      seq += background ? "48;5;" : "38;5;";
      seq += std::to_string(To256(*rgb));
      break;
    case Profile::ANSI: {
      int i = To16(*rgb);
      // Bright colours have their own code range: index 9 as a foreground is 90 + 1 = 91, as a
      // background 100 + 1 = 101.
      int base = i < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
      seq += std::to_string(base + i % 8);
      break;
    }
    case Profile::Ascii:
      break;
  }
}

// Guards `g_renderer`, which stays empty until the first `DefaultRenderer` or `SetDefaultRenderer`
// call.
std::mutex g_mu;
std::optional<Renderer> g_renderer;

}  // namespace

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

Renderer DetectRenderer(int fd) {
  Renderer r;
  std::string_view fgbg = Env("COLORFGBG");
  // The background is the last field, whatever comes before it: "0;15" gives 15, a light one. A
  // last field that isn't wholly a number, such as "default", leaves the dark default in place.
  if (auto pos = fgbg.rfind(';'); pos != std::string_view::npos) {
    std::string bg(fgbg.substr(pos + 1));
    char* end = nullptr;
    long n = std::strtol(bg.c_str(), &end, 10);
    // Backgrounds 7 and 9..15 are the light ones of the 16-colour palette.
    if (!bg.empty() && end && *end == '\0') r.DarkBackground = !(n == 7 || (n >= 9 && n <= 15));
  }
  // This comes after the background has been read, so even a renderer without colours carries the
  // `DarkBackground` value from the environment.
  if (!IsTerminal(fd) || !Env("NO_COLOR").empty() || Env("TERM") == "dumb") {
    r.ColorProfile = Profile::Ascii;
    return r;
  }
  std::string_view colorterm = Env("COLORTERM");
  std::string_view term = Env("TERM");
  if (colorterm == "truecolor" || colorterm == "24bit") {
    r.ColorProfile = Profile::TrueColor;
  } else if (term.find("256color") != std::string_view::npos) {
    r.ColorProfile = Profile::ANSI256;
  } else {
    r.ColorProfile = Profile::ANSI;
  }
  return r;
}

std::optional<bool> QueryDarkBackground(int in, int out, int timeoutMs) {
  if (!IsTerminal(in) || !IsTerminal(out)) return std::nullopt;
  // A process in the background must not touch the terminal's modes (it would be stopped).
  // (A terminal that is not ours to control has no foreground for us and is fine.)
  if (const pid_t fg = ::tcgetpgrp(in); fg >= 0 && fg != ::getpgrp()) return std::nullopt;
  termios saved{};
  if (::tcgetattr(in, &saved) != 0) return std::nullopt;
  termios raw = saved;
  // Without ICANON the answer can be read though no newline ends it; without ECHO it doesn't show
  // up on the screen.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // With both at 0 a read returns at once with whatever is there, so `poll` alone does the waiting
  // and the deadline holds.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(in, TCSANOW, &raw) != 0) return std::nullopt;
  // The device-attributes request after the colour query is answered by every terminal, so
  // a terminal that ignores the colour query ends the wait early.
  static constexpr std::string_view kQuery = "\x1b]11;?\x07\x1b[c";
  std::optional<bool> dark;
  if (::write(out, kQuery.data(), kQuery.size()) == static_cast<ssize_t>(kQuery.size())) {
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
      // The time left is worked out anew in each round, so an answer that trickles in piece by
      // piece can't stretch the total wait.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{in, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[256];
      ssize_t n = ::read(in, buf, sizeof buf);
      if (n <= 0) break;
      answer.append(buf, static_cast<std::size_t>(n));
      // The search runs over everything gathered so far, because one answer may be split across
      // several reads.
      std::size_t da = answer.find("\x1b[?");
      if (da != std::string::npos && answer.find('c', da) != std::string::npos) break;
    }
    // "\x1b]11;rgb:RRRR/GGGG/BBBB" followed by BEL or ST; each channel has 1 to 4 hex digits.
    if (std::size_t at = answer.find("]11;rgb:"); at != std::string::npos) {
      std::string_view rest = std::string_view(answer).substr(at + 8);
      double channel[3] = {0, 0, 0};
      bool ok = true;
      for (int c = 0; c < 3 && ok; ++c) {
        std::size_t n = 0;
        unsigned v = 0;
        while (n < rest.size() && n < 4 && std::isxdigit(static_cast<unsigned char>(rest[n]))) {
          v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(rest[n])) ? rest[n] - '0' : (std::tolower(static_cast<unsigned char>(rest[n])) - 'a' + 10));
          ++n;
        }
        // A channel without digits fails here, before the division below, whose divisor would be 0
        // for n = 0.
        ok = n > 0;
        // Scales by the number of digits sent, so "ff" and "ffff" both give 1.0, and "8080" gives
        // 32896 / 65535, about 0.5.
        channel[c] = ok ? v / static_cast<double>((1u << (4 * n)) - 1) : 0;
        rest.remove_prefix(n);
        if (c < 2) ok = ok && !rest.empty() && rest[0] == '/';
        if (c < 2 && ok) rest.remove_prefix(1);
      }
      // Weighted brightness, with green counting most: "1e1e/1e1e/1e1e" comes to about 0.12 and is
      // dark. A malformed answer leaves `dark` empty, the same as no answer.
      if (ok) dark = 0.2126 * channel[0] + 0.7152 * channel[1] + 0.0722 * channel[2] < 0.5;
    }
  }
  ::tcsetattr(in, TCSANOW, &saved);
  return dark;
}

// The lock is held through detection and the query, so threads arriving during the first call wait
// and then share its result. The reference outlives the lock and points at the shared slot, so a
// later `SetDefaultRenderer` shows through it.
const Renderer& DefaultRenderer() {
  std::lock_guard lock(g_mu);
  if (!g_renderer) {
    Renderer r = DetectRenderer(STDERR_FILENO);
    if (r.ColorProfile != Profile::Ascii) {
      // Only a real answer replaces the background taken from the environment. Without colours the
      // query is skipped, since the background would make no difference.
      if (auto dark = QueryDarkBackground(STDIN_FILENO, STDOUT_FILENO, 150)) r.DarkBackground = *dark;
    }
    g_renderer = r;
  }
  return *g_renderer;
}

// Called before the first `DefaultRenderer`, this fills the slot, so neither detection nor the
// terminal query takes place.
void SetDefaultRenderer(Renderer r) {
  std::lock_guard lock(g_mu);
  g_renderer = r;
}

std::size_t VisibleWidth(std::string_view text) { return StringWidth(text); }

// Joins the attributes with ';' in a fixed order: bold with reverse gives "\x1b[1;7m". An empty
// result tells `Render` to leave out the closing reset as well.
std::string Style::Sequence(const Renderer& r) const {
  if (r.ColorProfile == Profile::Ascii) return {};
  std::string seq;
  if (bold_) seq += "1";
  if (italic_) seq += seq.empty() ? "3" : ";3";
  if (reverse_) seq += seq.empty() ? "7" : ";7";
  AppendColor(seq, r, fg_, false);
  AppendColor(seq, r, bg_, true);
  if (seq.empty()) return {};
  return "\x1b[" + seq + "m";
}

// Negative sizes count as 0, as they do in `Render`. Border sides count by the cell width of their
// glyph, not by its bytes, and only if that side is drawn.
int Style::HorizontalFrameSize() const {
  int n = std::max(0, padLeft_) + std::max(0, padRight_) + std::max(0, marginLeft_) + std::max(0, marginRight_);
  if (border_) {
    if (borderLeft_) n += static_cast<int>(StringWidth(border_->Left));
    if (borderRight_) n += static_cast<int>(StringWidth(border_->Right));
  }
  return n;
}

namespace {

// Repeats whole glyphs only: a two-cell glyph in 5 cells is drawn twice and fills 4. The check for
// zero width prevents a division by zero and a loop that never advances.
std::string Repeat(std::string_view glyph, std::size_t cells) {
  std::string out;
  const std::size_t w = StringWidth(glyph);
  if (w == 0) return out;
  out.reserve(glyph.size() * (cells / w));
  for (std::size_t i = 0; i + w <= cells; i += w) out += glyph;
  return out;
}

// `line` placed in `width` cells at `pos`.
std::string Place(std::string_view line, std::size_t width, Position pos) {
  // Never cuts: a line as wide as `width` or wider comes back unchanged, which also keeps the
  // unsigned gap from wrapping around. An odd gap puts the extra cell on the right: 5 spare cells
  // at 0.5 give 2 left and 3 right.
  const std::size_t w = StringWidth(line);
  if (w >= width) return std::string(line);
  const std::size_t gap = width - w;
  std::size_t left = 0;
  if (pos >= 1.0) {
    left = gap;
  } else if (pos > 0.0) {
    left = static_cast<std::size_t>(static_cast<double>(gap) * pos);
  }
  std::string out(left, ' ');
  out += line;
  out.append(gap - left, ' ');
  return out;
}

}  // namespace

std::string Style::Render(const Renderer& r, std::string_view input) const {
  const std::string open = Sequence(r);
  // Each line gets its own opening and reset, so the colour doesn't run into the border, the
  // margins or a neighbouring block. An empty body stays free of escapes.
  auto styled = [&](std::string_view body) {
    if (open.empty() || body.empty()) return std::string(body);
    std::string s;
    s.reserve(open.size() + body.size() + kReset.size());
    s += open;
    s += body;
    s += kReset;
    return s;
  };
  if (inline_) {
    std::string flat;
    for (char c : input) {
      if (c != '\n') flat += c;
    }
    return styled(flat);
  }

  const int padL = std::max(0, padLeft_), padR = std::max(0, padRight_);
  // Declared out here because `text`, and the line views split from it, point into this string
  // until the body is built.
  std::string wrapped;
  std::string_view text = input;
  if (width_ > 0) {
    // At least one cell is left for text, even where the padding uses up the whole width. Width 20
    // with 2 cells of padding on each side wraps at 16.
    wrapped = Wrap(input, std::max(1, width_ - padL - padR));
    text = wrapped;
  }
  std::vector<std::string_view> lines = SplitLines(text);
  const bool padded = padTop_ > 0 || padBottom_ > 0 || padL > 0 || padR > 0;
  // Without any of these, lines keep their own lengths and are styled as they are, with no
  // trailing blanks.
  const bool block = padded || width_ > 0 || border_.has_value() || align_ > 0.0;
  std::size_t inner = 0;  // cells of a line inside the padding
  if (block) {
    for (auto l : lines) inner = std::max(inner, StringWidth(l));
    if (width_ > 0) inner = std::max(inner, static_cast<std::size_t>(std::max(0, width_ - padL - padR)));
  }
  // Holds spaces only, so its byte count is also its cell count; the border code relies on this
  // for the length of its rules.
  const std::string blank(inner + static_cast<std::size_t>(padL + padR), ' ');
  std::vector<std::string> body;
  body.reserve(lines.size() + static_cast<std::size_t>(std::max(0, padTop_) + std::max(0, padBottom_)));
  for (int i = 0; i < padTop_; ++i) body.push_back(styled(blank));
  for (std::string_view line : lines) {
    if (!block) {
      body.push_back(styled(line));
      continue;
    }
    std::string b(static_cast<std::size_t>(padL), ' ');
    b += Place(line, inner, align_);
    b.append(static_cast<std::size_t>(padR), ' ');
    body.push_back(styled(b));
  }
  for (int i = 0; i < padBottom_; ++i) body.push_back(styled(blank));

  if (border_) {
    // The frame is painted by a style with just the border colour, so the text's bold, italic,
    // reverse and background don't reach it. With no border colour the glyphs stay plain.
    Style edge;
    edge.Foreground(borderFg_);
    const std::string edgeOpen = edge.Sequence(r);
    auto paint = [&](std::string_view glyphs) {
      if (edgeOpen.empty() || glyphs.empty()) return std::string(glyphs);
      std::string s = edgeOpen;
      s += glyphs;
      s += kReset;
      return s;
    };
    const Border& b = *border_;
    const std::size_t w = blank.size();
    std::vector<std::string> framed;
    framed.reserve(body.size() + 2);
    const std::string left = borderLeft_ ? paint(b.Left) : "";
    const std::string right = borderRight_ ? paint(b.Right) : "";
    auto rule = [&](std::string_view l, std::string_view mid, std::string_view rr) {
      std::string s;
      // A corner is drawn only where its vertical side is, which keeps the rules in line with the
      // body rows.
      if (borderLeft_) s += l;
      s += Repeat(mid, w);
      if (borderRight_) s += rr;
      return paint(s);
    };
    if (borderTop_) framed.push_back(rule(b.TopLeft, b.Top, b.TopRight));
    for (std::string& line : body) framed.push_back(left + line + right);
    if (borderBottom_) framed.push_back(rule(b.BottomLeft, b.Bottom, b.BottomRight));
    body = std::move(framed);
  }

  // Margins sit outside the styled block and take none of its attributes.
  const std::string left(static_cast<std::size_t>(std::max(0, marginLeft_)), ' ');
  const std::string right(static_cast<std::size_t>(std::max(0, marginRight_)), ' ');
  const bool margins = marginTop_ > 0 || marginBottom_ > 0 || !left.empty() || !right.empty();
  std::string out;
  if (!margins) {
    for (std::size_t i = 0; i < body.size(); ++i) {
      if (i > 0) out += '\n';
      out += body[i];
    }
    return out;
  }
  // Measured after framing, in cells, so that blank margin lines match the finished block: 10
  // cells with 2 on each side give lines of 14 spaces.
  std::size_t blockWidth = 0;
  for (const std::string& l : body) blockWidth = std::max(blockWidth, StringWidth(l));
  const std::string empty(left.size() + blockWidth + right.size(), ' ');
  auto add = [&out, first = true](const std::string& line) mutable {
    if (!first) out += '\n';
    first = false;
    out += line;
  };
  for (int i = 0; i < marginTop_; ++i) add(empty);
  for (const std::string& l : body) add(left + l + right);
  for (int i = 0; i < marginBottom_; ++i) add(empty);
  return out;
}

const Border& NormalBorder() {
  // The values go by position in the order of `Border`'s members: edges, corners, then joints. The
  // same holds for the two borders below.
  static const Border b{"─", "─", "│", "│", "┌", "┐", "└", "┘", "├", "┤", "┼", "┬", "┴"};
  return b;
}

const Border& RoundedBorder() {
  static const Border b{"─", "─", "│", "│", "╭", "╮", "╰", "╯", "├", "┤", "┼", "┬", "┴"};
  return b;
}

const Border& HiddenBorder() {
  static const Border b{" ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " "};
  return b;
}

std::string JoinHorizontal(Position pos, std::span<const std::string> blocks) {
  // These views point into the strings of `blocks`, which must stay unchanged until the rows are
  // put together.
  std::vector<std::vector<std::string_view>> split;
  std::vector<std::size_t> widths;
  std::size_t tallest = 0;
  for (const std::string& b : blocks) {
    split.push_back(SplitLines(b));
    widths.push_back(StringWidth(b));
    tallest = std::max(tallest, split.back().size());
  }
  std::string out;
  for (std::size_t row = 0; row < tallest; ++row) {
    if (row > 0) out += '\n';
    for (std::size_t i = 0; i < split.size(); ++i) {
      const std::size_t h = split[i].size();
      const std::size_t gap = tallest - h;
      // Rounds down, so an odd gap leaves the extra line below: 2 lines beside 5 at 0.5 start at
      // row 1, with 2 blank rows after them. Positions below 0 count as 0.
      std::size_t top = pos >= 1.0 ? gap : static_cast<std::size_t>(static_cast<double>(gap) * std::max(0.0, pos));
      std::string_view line;
      if (row >= top && row - top < h) line = split[i][row - top];
      out += line;
      // Fills each row to the block's full width, also where the block has no line, so the blocks
      // to its right stay in their columns. The `min` keeps the unsigned subtraction from going
      // below zero.
      out.append(widths[i] - std::min(widths[i], StringWidth(line)), ' ');
    }
  }
  return out;
}

std::string JoinVertical(Position pos, std::span<const std::string> blocks) {
  std::size_t widest = 0;
  // The widest line over all blocks has to be known before the first one is placed, hence the
  // separate pass.
  for (const std::string& b : blocks) widest = std::max(widest, StringWidth(b));
  std::string out;
  bool first = true;
  for (const std::string& b : blocks) {
    for (std::string_view line : SplitLines(b)) {
      if (!first) out += '\n';
      first = false;
      out += Place(line, widest, pos);
    }
  }
  return out;
}

}  // namespace support::term
