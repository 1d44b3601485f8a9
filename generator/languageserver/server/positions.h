// Positions between the three ways of counting a place in a text that meet in the language
// server: byte offsets (the stored text), YAML node columns (counted from 1 in characters,
// that is code points, as the YAML parser counts them) and LSP positions (zero-based lines and
// UTF-16 code units, the protocol's default encoding).
//
// Every conversion clamps: a character past the end of its line stops at the line's end, a
// line past the end of the text stops at the text's end, so a position from outside always
// lands inside the text and a range made here never leaves it.
//
//   LineIndex lines(text);
//   std::size_t at = lines.Offset({.Line = 3, .Character = 7});
//   Position p = lines.PositionOfNode(node.Line, node.Column);
//
// Thread-safety: a `LineIndex` is immutable after construction and views the text it was made
// over, which must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace generator::languageserver::server {

struct Position {
  std::int64_t Line = 0;
  std::int64_t Character = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct Range {
  Position Start;
  Position End;
  friend bool operator==(const Range&, const Range&) = default;
};

// UTF-16 code units of UTF-8 text (4-byte sequences count 2; invalid bytes count 1 each).
std::size_t UTF16Length(std::string_view text);
// The byte offset within `line` after `units` UTF-16 code units, at most the line's length;
// a count that ends inside a surrogate pair stops after the pair.
std::size_t UTF16ToByteOffset(std::string_view line, std::int64_t units);
// The byte offset within `line` after `codePoints` characters, at most the line's length.
std::size_t CodePointsToByteOffset(std::string_view line, std::int64_t codePoints);

class LineIndex {
 public:
  explicit LineIndex(std::string_view text);

  std::size_t LineCount() const { return starts_.size(); }
  // The text of line i (zero-based) without its line break ("\n" or "\r\n"); empty past the end.
  std::string_view Line(std::size_t i) const;
  std::size_t LineStart(std::size_t i) const;

  // The byte offset of an LSP position, clamped into the text.
  std::size_t Offset(Position p) const;
  // The LSP position of a byte offset (clamped to the text's end).
  Position PositionOf(std::size_t offset) const;
  // The LSP position of a YAML node's line and column (from 1); line 0 or column 0 is (0, 0).
  Position PositionOfNode(int line, int column) const;
  // The byte offset of a YAML node's line and column, clamped.
  std::size_t OffsetOfNode(int line, int column) const;
  // The position at the end of line i (clamped to the last line).
  Position EndOfLine(std::size_t i) const;
  std::string_view Text() const { return text_; }

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
};

}  // namespace generator::languageserver::server
