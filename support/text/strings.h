// Small string helpers that every module needs: trimming, splitting, joining, ASCII
// case-insensitive comparison and replacement.
//
// Case-insensitive operations fold ASCII letters only (A–Z with a–z); every other byte,
// including all of non-ASCII UTF-8, must match exactly. Keys, header names, flag values and
// identifiers that the tool compares this way are ASCII, and a byte-wise rule never depends
// on the locale or on a Unicode table.
//
// Results that outlive their input are owned `std::string`s; `Trim*` return views into the
// argument, so the argument must outlive them.
//
//   auto parts = support::text::SplitN("a=b=c", "=", 2);   // {"a", "b=c"}
//   support::text::Join(parts, ", ");                       // "a, b=c"
//   support::text::EqualFold("Content-Type", "content-type");  // true
//
// Thread-safety: pure functions without state.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace support::text {

// ASCII white space: space, tab, line feed, vertical tab, form feed, carriage return.
inline constexpr std::string_view kASCIISpace = " \t\n\v\f\r";

// `s` without leading and trailing ASCII white space.
std::string_view TrimSpace(std::string_view s) noexcept;

// `s` without the leading and trailing code points that occur in `cutset` (a UTF-8 set of
// code points, so a multi-byte character is cut whole or not at all).
std::string_view Trim(std::string_view s, std::string_view cutset) noexcept;
std::string_view TrimLeft(std::string_view s, std::string_view cutset) noexcept;
std::string_view TrimRight(std::string_view s, std::string_view cutset) noexcept;

// Splits `s` around each occurrence of `sep`, at most `n` pieces:
//   n > 0: at most n pieces, the last one holding the unsplit rest;
//   n == 0: no pieces;
//   n < 0: all pieces.
// An empty `sep` splits after each UTF-8 sequence (each invalid byte on its own). An empty
// `s` gives one empty piece for a non-empty `sep`, and no piece for an empty one.
std::vector<std::string> SplitN(std::string_view s, std::string_view sep, int n);
// SplitN with no limit.
std::vector<std::string> Split(std::string_view s, std::string_view sep);

// The pieces with `sep` between each pair.
std::string Join(std::span<const std::string> parts, std::string_view sep);
std::string Join(std::span<const std::string_view> parts, std::string_view sep);
inline std::string Join(std::initializer_list<std::string_view> parts, std::string_view sep) {
  return Join(std::span<const std::string_view>(parts.begin(), parts.size()), sep);
}

// ASCII case-insensitive comparisons (see above).
bool EqualFold(std::string_view a, std::string_view b) noexcept;
// Negative, zero or positive as `a` orders before, equal to or after `b` when both are
// lower-cased byte by byte.
int CompareFold(std::string_view a, std::string_view b) noexcept;
bool HasPrefixFold(std::string_view s, std::string_view prefix) noexcept;
bool HasSuffixFold(std::string_view s, std::string_view suffix) noexcept;

// `s` with every non-overlapping occurrence of `from`, left to right, replaced by `to`. An
// empty `from` inserts `to` at the start and after each UTF-8 sequence.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

}  // namespace support::text
