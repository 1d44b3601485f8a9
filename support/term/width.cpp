#include "support/term/width.h"

#include <utf8proc.h>

#include "support/text/utf8.h"

namespace support::term {

int RuneWidth(char32_t r) {
  if (r < 0x20 || r == 0x7f) return 0;
  if (r < 0x7f) return 1;
  if (r == 0x200d) return 0;
  int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(r));
  return w < 0 ? 0 : w;
}

std::size_t EscapeLength(std::string_view s, std::size_t pos) {
  if (pos >= s.size() || s[pos] != '\x1b') return 0;
  if (pos + 1 >= s.size()) return 1;
  const char kind = s[pos + 1];
  if (kind == '[') {
    std::size_t j = pos + 2;
    while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7e)) ++j;
    return (j < s.size() ? j + 1 : j) - pos;
  }
  if (kind == ']') {
    std::size_t j = pos + 2;
    while (j < s.size()) {
      if (s[j] == '\x07') return j + 1 - pos;
      if (s[j] == '\x1b' && j + 1 < s.size() && s[j + 1] == '\\') return j + 2 - pos;
      ++j;
    }
    return j - pos;
  }
  // Any other escape takes the printable byte after it (a two-byte sequence), or stands
  // alone. Either way it stays one piece, so wrapping never joins a stray escape byte and
  // the text after it into a sequence that was not there.
  if (kind >= 0x20 && kind <= 0x7e) return 2;
  return 1;
}

namespace {

// Walks a line: calls `esc(seq)` for escape sequences and `rune(bytes, width)` for the rest.
template <class Esc, class Rune>
void Walk(std::string_view s, Esc&& esc, Rune&& rune) {
  for (std::size_t i = 0; i < s.size();) {
    if (std::size_t n = EscapeLength(s, i); n > 0) {
      esc(s.substr(i, n));
      i += n;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      rune(s.substr(i, 1), RuneWidth(c));
      ++i;
      continue;
    }
    auto d = text::DecodeRune(s, i);
    std::size_t size = d.Size > 0 ? d.Size : 1;
    rune(s.substr(i, size), d.Valid ? RuneWidth(d.Rune) : 1);
    i += size;
  }
}

std::size_t LineWidth(std::string_view line) {
  std::size_t w = 0;
  Walk(line, [](std::string_view) {}, [&w](std::string_view, int cw) { w += static_cast<std::size_t>(cw); });
  return w;
}

// One line word-wrapped into `out`.
void WrapLine(std::string_view line, std::size_t width, std::string& out) {
  std::string cur;       // the line being filled
  std::size_t curW = 0;  // its width
  std::string word;      // the word being read (with its escapes)
  std::size_t wordW = 0;
  std::size_t blanks = 0;  // blanks between `cur` and `word`
  std::string blankEsc;    // escape sequences met among them, kept whole
  bool first = true;
  auto emit = [&] {
    if (!first) out += '\n';
    first = false;
    out += cur;
    cur.clear();
    curW = 0;
  };
  // The blanks go into the line, or are dropped at a break; their escapes always stay.
  auto placeBlanks = [&](bool keep) {
    if (keep) {
      cur.append(blanks, ' ');
      curW += blanks;
    }
    cur += blankEsc;
    blanks = 0;
    blankEsc.clear();
  };
  auto flushWord = [&] {
    if (word.empty()) return;
    if (curW + blanks + wordW <= width) {
      placeBlanks(true);
    } else {
      if (curW > 0) emit();
      placeBlanks(false);
    }
    if (wordW <= width) {
      cur += word;
      curW += wordW;
    } else {
      // A word wider than the line is cut into pieces of the line's width.
      Walk(word, [&](std::string_view e) { cur += e; },
           [&](std::string_view r, int cw) {
             if (curW + static_cast<std::size_t>(cw) > width && curW > 0) emit();
             cur += r;
             curW += static_cast<std::size_t>(cw);
           });
    }
    word.clear();
    wordW = 0;
  };
  Walk(line,
       [&](std::string_view e) {
         if (!word.empty()) {
           word += e;
         } else if (blanks > 0) {
           blankEsc += e;
         } else {
           cur += e;
         }
       },
       [&](std::string_view r, int cw) {
         if (r == " ") {
           flushWord();
           ++blanks;
         } else {
           word += r;
           wordW += static_cast<std::size_t>(cw);
         }
       });
  flushWord();
  // Trailing blanks are kept when they fit.
  placeBlanks(curW + blanks <= width);
  emit();
}

}  // namespace

std::vector<std::string_view> SplitLines(std::string_view s) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    std::size_t nl = s.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(s.substr(start));
      break;
    }
    lines.push_back(s.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

std::size_t StringWidth(std::string_view s) {
  std::size_t widest = 0;
  for (std::string_view line : SplitLines(s)) {
    std::size_t w = LineWidth(line);
    if (w > widest) widest = w;
  }
  return widest;
}

std::string Wrap(std::string_view s, int width) {
  if (width <= 0) return std::string(s);
  std::string out;
  out.reserve(s.size() + s.size() / 16);
  bool first = true;
  for (std::string_view line : SplitLines(s)) {
    if (!first) out += '\n';
    first = false;
    if (LineWidth(line) <= static_cast<std::size_t>(width)) {
      out += line;
    } else {
      WrapLine(line, static_cast<std::size_t>(width), out);
    }
  }
  return out;
}

std::string Truncate(std::string_view line, int width) {
  std::string out;
  std::size_t w = 0;
  const std::size_t limit = width < 0 ? 0 : static_cast<std::size_t>(width);
  bool full = false;
  Walk(line, [&](std::string_view e) { out += e; },
       [&](std::string_view r, int cw) {
         if (full || w + static_cast<std::size_t>(cw) > limit) {
           full = true;
           return;
         }
         out += r;
         w += static_cast<std::size_t>(cw);
       });
  return out;
}

}  // namespace support::term
