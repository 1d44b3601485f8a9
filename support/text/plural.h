// English plural and singular forms of words, for names made from other names ("pets" from
// "pet", "category" from "categories").
//
// The forms come from one fixed table: words that do not change ("news", "series", words
// ending in "fish", "sheep" or "species"), irregular pairs ("person"/"people", "child"/"children"), and
// suffix rules tried from the most specific ("-ies" -> "-y", "-ves" -> "-f", "-us" -> "-i", ...)
// to the general "-s". The table is part of the product: generated names, registration IDs
// and file names depend on it, so a change to it is a change of every SDK that uses it.
// The result keeps the word's casing pattern: all lower, all upper or capitalised.
//
//   support::text::Plural("category");    // "categories"
//   support::text::Singular("Statuses");  // "Status"
//   support::text::Plural("PERSON");      // "PEOPLE"
//
// Thread-safety: the table is built once and only read; the functions keep no other state.
#pragma once

#include <string>
#include <string_view>

namespace support::text {

std::string Plural(std::string_view word);
std::string Singular(std::string_view word);

}  // namespace support::text
