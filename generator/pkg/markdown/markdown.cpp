/*
 * Recognises heading lines in a text and rewrites their "#" runs so that the first heading lands
 * one below a given level. SplitLines hands out views into the caller's text, and ParseHeading
 * tests one such line at a time. AdjustHeadings first asks FindHeadingLevel for the reference
 * level, then goes over the lines again and copies the others unchanged.
 */
#include "generator/pkg/markdown/markdown.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace generator::markdown {
namespace {

struct Heading {
  int level = 0;
  std::string_view rest;  // everything after the level's "#" characters
};

// White space as the heading pattern's `\s` knows it.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Matches `^(#+)(\s*\S.*)$` against one line: the "#" run is greedy, so it gives back its last
// "#" only when nothing else on the line is a non-blank character.
std::optional<Heading> ParseHeading(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == '#') ++n;
  if (n == 0) return std::nullopt;
  std::string_view rest = line.substr(n);
  for (char c : rest) {
    if (!IsSpace(c)) return Heading{static_cast<int>(n), rest};
  }
  // Only blanks follow the run here, so "##  " becomes level 1 with the rest "#  ".
  if (n >= 2) return Heading{static_cast<int>(n - 1), line.substr(n - 1)};
  return std::nullopt;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    // The piece after the last newline is kept even when empty: "a\n" gives "a" and "", so joining
    // with "\n" restores the text exactly.
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

}  // namespace

int FindHeadingLevel(std::string_view text) {
  for (std::string_view line : SplitLines(text)) {
    if (auto h = ParseHeading(line)) return h->level;
  }
  return 0;
}

support::Result<std::string> AdjustHeadings(int level, std::string_view text) {
  const int first = FindHeadingLevel(text);
  if (first == 0 || first == level + 1) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  bool firstLine = true;
  for (std::string_view line : SplitLines(text)) {
    if (!firstLine) out.push_back('\n');
    firstLine = false;
    auto h = ParseHeading(line);
    if (!h) {
      out.append(line);
      continue;
    }
    // With level 0 and a first heading of level 2, a level 3 heading gets 0 + 3 - 2 + 1 = 2
    // characters.
    const long count = static_cast<long>(level) + h->level - first + 1;
    // Must come before the cast to size_t below, which would turn a negative count into a huge
    // one.
    if (count < 0) {
      return std::unexpected(support::Errorf("cannot adjust heading %q to a negative level %d",
                                             std::string(line), count));
    }
    out.append(static_cast<std::size_t>(count), '#');
    out.append(h->rest);
  }
  return out;
}

}  // namespace generator::markdown
