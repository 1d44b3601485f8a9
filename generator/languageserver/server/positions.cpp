/*
 * Converts places in UTF-8 text between byte offsets, UTF-16 positions and code-point columns. The
 * three counting functions advance through the same `StepAt`, so they agree on where a character
 * starts. `LineIndex` scans the text once for its line starts; a later conversion finds the line
 * there and walks only that line's bytes. Node columns pass through a byte offset on their way to
 * a position.
 */
#include "generator/languageserver/server/positions.h"

#include <algorithm>

namespace generator::languageserver::server {

namespace {

// The length of the UTF-8 sequence that starts with byte b (1 for bytes that start none).
std::size_t SequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 1;
}

// The sequence at i, clipped to the text and to its continuation bytes.
std::size_t StepAt(std::string_view s, std::size_t i) {
  std::size_t n = SequenceLength(static_cast<unsigned char>(s[i]));
  // Starting at 1 makes a stray byte still advance, which the callers' loops need in order to end.
  std::size_t k = 1;
  while (k < n && i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80) ++k;
  return k;
}

}  // namespace

std::size_t UTF16Length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t k = StepAt(text, i);
    // Only a complete 4-byte sequence needs a surrogate pair; one cut short counts 1.
    units += k == 4 ? 2 : 1;
    i += k;
  }
  return units;
}

std::size_t UTF16ToByteOffset(std::string_view line, std::int64_t units) {
  std::size_t i = 0;
  std::int64_t seen = 0;
  while (i < line.size() && seen < units) {
    std::size_t k = StepAt(line, i);
    seen += k == 4 ? 2 : 1;
    i += k;
  }
  return i;
}

std::size_t CodePointsToByteOffset(std::string_view line, std::int64_t codePoints) {
  std::size_t i = 0;
  for (std::int64_t seen = 0; i < line.size() && seen < codePoints; ++seen) i += StepAt(line, i);
  return i;
}

LineIndex::LineIndex(std::string_view text) : text_(text) {
  starts_.push_back(0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts_.push_back(i + 1);
  }
}

std::size_t LineIndex::LineStart(std::size_t i) const { return i < starts_.size() ? starts_[i] : text_.size(); }

std::string_view LineIndex::Line(std::size_t i) const {
  if (i >= starts_.size()) return {};
  std::size_t begin = starts_[i];
  std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] - 1 : text_.size();
  if (end > begin && text_[end - 1] == '\r') --end;
  return text_.substr(begin, end - begin);
}

std::size_t LineIndex::Offset(Position p) const {
  // Tested before the cast, which would turn a negative line into a huge one and yield the text's
  // end.
  if (p.Line < 0) return 0;
  if (static_cast<std::size_t>(p.Line) >= starts_.size()) return text_.size();
  const auto line = static_cast<std::size_t>(p.Line);
  return starts_[line] + UTF16ToByteOffset(Line(line), std::max<std::int64_t>(p.Character, 0));
}

Position LineIndex::PositionOf(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  const auto line = static_cast<std::size_t>(it - starts_.begin()) - 1;
  std::string_view before = text_.substr(starts_[line], offset - starts_[line]);
  std::string_view whole = Line(line);
  if (before.size() > whole.size()) before = whole;  // inside a CRLF: the line's end
  return Position{.Line = static_cast<std::int64_t>(line), .Character = static_cast<std::int64_t>(UTF16Length(before))};
}

std::size_t LineIndex::OffsetOfNode(int line, int column) const {
  if (line <= 0) return 0;
  const auto l = static_cast<std::size_t>(line - 1);
  if (l >= starts_.size()) return text_.size();
  return starts_[l] + CodePointsToByteOffset(Line(l), std::max(column - 1, 0));
}

Position LineIndex::PositionOfNode(int line, int column) const {
  if (line <= 0 || column <= 0) return {};
  // For a 4-byte character followed by "a", column 3 is byte 5 and becomes Character 3.
  return PositionOf(OffsetOfNode(line, column));
}

Position LineIndex::EndOfLine(std::size_t i) const {
  i = std::min(i, starts_.size() - 1);
  return Position{.Line = static_cast<std::int64_t>(i), .Character = static_cast<std::int64_t>(UTF16Length(Line(i)))};
}

}  // namespace generator::languageserver::server
