#include "support/term/term.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/text/utf8.h"

namespace support::term {
namespace {

std::string_view Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string_view(v) : std::string_view();
}

struct Rgb {
  int r = 0, g = 0, b = 0;
};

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

int Dist(const Rgb& a, const Rgb& b) {
  int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// xterm's 256-colour palette: the 6x6x6 cube (16..231) and the grey ramp (232..255).
int To256(const Rgb& c) {
  static constexpr std::array<int, 6> kLevels = {0, 95, 135, 175, 215, 255};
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
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    if (Dist(c, kBasic[static_cast<std::size_t>(i)]) < Dist(c, kBasic[static_cast<std::size_t>(best)])) best = i;
  }
  return best;
}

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
      int base = i < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
      seq += std::to_string(base + i % 8);
      break;
    }
    case Profile::Ascii:
      break;
  }
}

std::mutex g_mu;
std::optional<Renderer> g_renderer;

}  // namespace

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

Renderer DetectRenderer(int fd) {
  Renderer r;
  std::string_view fgbg = Env("COLORFGBG");
  if (auto pos = fgbg.rfind(';'); pos != std::string_view::npos) {
    std::string bg(fgbg.substr(pos + 1));
    char* end = nullptr;
    long n = std::strtol(bg.c_str(), &end, 10);
    // Backgrounds 7 and 9..15 are the light ones of the 16-colour palette.
    if (!bg.empty() && end && *end == '\0') r.DarkBackground = !(n == 7 || (n >= 9 && n <= 15));
  }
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

const Renderer& DefaultRenderer() {
  std::lock_guard lock(g_mu);
  if (!g_renderer) g_renderer = DetectRenderer(STDERR_FILENO);
  return *g_renderer;
}

void SetDefaultRenderer(Renderer r) {
  std::lock_guard lock(g_mu);
  g_renderer = r;
}

std::size_t VisibleWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < text.size() && !(text[j] >= 0x40 && text[j] <= 0x7e)) ++j;
      i = j < text.size() ? j + 1 : j;
      continue;
    }
    auto d = text::DecodeRune(text, i);
    i += d.Size > 0 ? d.Size : 1;
    ++width;
  }
  return width;
}

std::string Style::Sequence(const Renderer& r) const {
  if (r.ColorProfile == Profile::Ascii) return {};
  std::string seq;
  if (bold_) seq += "1";
  if (italic_) seq += seq.empty() ? "3" : ";3";
  AppendColor(seq, r, fg_, false);
  AppendColor(seq, r, bg_, true);
  if (seq.empty()) return {};
  return "\x1b[" + seq + "m";
}

std::string Style::Render(const Renderer& r, std::string_view text) const {
  const std::string open = Sequence(r);
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    std::size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  const bool padded = padTop_ > 0 || padBottom_ > 0 || padLeft_ > 0 || padRight_ > 0;
  std::size_t widest = 0;
  if (padded) {
    for (auto l : lines) widest = std::max(widest, VisibleWidth(l));
  }
  auto styled = [&](std::string_view body) {
    std::string s;
    if (open.empty()) return std::string(body);
    s.reserve(open.size() + body.size() + kReset.size());
    s += open;
    s += body;
    s += kReset;
    return s;
  };
  const std::string blank(widest + static_cast<std::size_t>(std::max(0, padLeft_) + std::max(0, padRight_)), ' ');
  std::vector<std::string> block;
  for (int i = 0; i < padTop_; ++i) block.push_back(styled(blank));
  for (std::string_view line : lines) {
    std::string body;
    if (padded) {
      body.append(static_cast<std::size_t>(std::max(0, padLeft_)), ' ');
      body += line;
      body.append(widest - VisibleWidth(line) + static_cast<std::size_t>(std::max(0, padRight_)), ' ');
    } else {
      body = std::string(line);
    }
    block.push_back(styled(body));
  }
  for (int i = 0; i < padBottom_; ++i) block.push_back(styled(blank));

  // Margins sit outside the styled block and take none of its attributes.
  const std::string left(static_cast<std::size_t>(std::max(0, marginLeft_)), ' ');
  const std::string right(static_cast<std::size_t>(std::max(0, marginRight_)), ' ');
  std::size_t blockWidth = 0;
  for (const std::string& l : block) blockWidth = std::max(blockWidth, VisibleWidth(l));
  const std::string empty(left.size() + blockWidth + right.size(), ' ');
  std::string out;
  auto add = [&out, first = true](const std::string& line) mutable {
    if (!first) out += '\n';
    first = false;
    out += line;
  };
  for (int i = 0; i < marginTop_; ++i) add(empty);
  for (const std::string& l : block) add(left + l + right);
  for (int i = 0; i < marginBottom_; ++i) add(empty);
  return out;
}

}  // namespace support::term
