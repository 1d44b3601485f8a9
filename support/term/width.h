// Text measured in terminal cells: widths, word wrap and cutting, with escape sequences taken
// as zero-width and kept intact.
//
// A code point takes the cells the Unicode tables give it (utf8proc): most take one, East
// Asian wide characters and emoji two, combining marks, zero-width joiners and control
// characters none. An invalid UTF-8 byte takes one cell (it is shown as U+FFFD). Escape
// sequences — CSI ("\x1b[" … final byte), OSC ("\x1b]" … BEL or "\x1b\\") and the two-byte
// escapes — take none.
//
//   support::term::StringWidth("\x1b[1mhé\x1b[0m");   // 2
//   support::term::StringWidth("日本");                 // 4
//   support::term::Wrap("one two three", 7);            // "one two\nthree"
//
// Thread-safety: pure functions without state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace support::term {

// Cells taken by one code point.
int RuneWidth(char32_t r);

// Length in bytes of the escape sequence starting at `pos` (0 when no escape byte is there).
// An unfinished CSI or OSC runs to the end of the text; any other escape byte takes the
// printable byte after it, or is a sequence of its own.
std::size_t EscapeLength(std::string_view s, std::size_t pos);

// Cells taken by the widest line of `s`.
std::size_t StringWidth(std::string_view s);

// `s` split at each "\n" (a trailing "\n" gives a last empty line; "" gives one empty line).
std::vector<std::string_view> SplitLines(std::string_view s);

// Word wrap of every line to at most `width` cells: breaks at spaces (which are dropped at the
// break), and a word wider than `width` is cut. Existing line breaks stay; escape sequences
// are kept where they stand. `width` <= 0 leaves the text as it is.
std::string Wrap(std::string_view s, int width);

// A line cut to at most `width` cells. Every escape sequence stays, also those after the cut,
// so a style opened in the kept part is still closed.
std::string Truncate(std::string_view line, int width);

}  // namespace support::term
