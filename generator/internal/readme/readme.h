// README blocks and the table of contents.
//
// A generated README is made of sections the generator owns, each framed by comment markers,
// among text the user wrote. With prefix "<!--" and suffix "-->":
//
//   <!-- Start SDK Installation [installation] -->
//   ...generated content...
//   <!-- End SDK Installation [installation] -->
//
// Older READMEs carry markers without the bracketed ID ("<!-- Start SDK Installation -->").
// A section the user wants left alone carries "<!-- No SDK Installation [installation] -->"
// (or "<!-- No SDK Installation -->").
//
//   auto [text, found] = readme::ReplaceBlock("<!--", "Usage", "usage", "-->", readme,
//                                             "SDK Example Usage", "new content");
//   std::string toc = readme::GenerateTableOfContents(text, 2, 3, {});
//
// Every argument that enters a pattern is escaped, so no input makes a pattern invalid and
// no operation reports an error. All functions are pure and safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace generator::readme {

// The contents with the block of `id` (or, failing that, of the old `title`) replaced by a
// block titled `newTitle` holding `newContents`, and whether a block was found. Empty
// `contents` give the new block alone (and true): a section to insert. Empty `newContents`
// remove the block together with the character just before and just after it.
std::pair<std::string, bool> ReplaceBlock(std::string_view prefix, std::string_view title, std::string_view id,
                                          std::string_view suffix, std::string_view contents,
                                          std::string_view newTitle, std::string_view newContents);

// Whether the section carries a no-action marker, by ID (any title) or by its exact title.
bool IsBlockDisabled(std::string_view prefix, std::string_view title, std::string_view id, std::string_view suffix,
                     std::string_view contents);

// The IDs of all start markers, first appearances in order, joined with ","; "" for none.
std::string ParseBlockIDs(std::string_view prefix, std::string_view suffix, std::string_view contents);

// The content of the first block with the ID, line feeds next to the markers included; "".
std::string ParseBlockWithID(std::string_view prefix, std::string_view id, std::string_view suffix,
                             std::string_view contents);

// The Markdown list of links to the headers of levels [minLevel, maxLevel] outside fenced
// code, skipping lines equal to one of `excluded`. Duplicate slugs are numbered ("b", "b-1").
std::string GenerateTableOfContents(std::string_view contents, std::int64_t minLevel, std::int64_t maxLevel,
                                    const std::vector<std::string>& excluded);

// One list line: two spaces per level below `minLevel`, then "* [header](#slug)\n". Without a
// slug the header's own slug is used.
std::string GenerateTableOfContentsEntry(std::string_view header, std::int64_t level, std::int64_t minLevel,
                                         const std::optional<std::string>& slug = std::nullopt);

// The anchor of a header: lower-cased, white space to "-", only letters, numbers and "-" kept,
// "-" trimmed from the ends and runs of it collapsed. With `used`, a slug already there gets
// "-1", "-2", ... appended until it is free (the caller adds the result to the set).
std::string HeaderSlug(std::string_view header, const std::set<std::string>* used = nullptr);

// The line without leading and trailing runs of white space and "#".
std::string SanitizeHeader(std::string_view line);

// The level of a header line within [minLevel, maxLevel] ("## x" is level 2); none when the
// line is not such a header.
std::optional<std::int64_t> ParseHeader(std::string_view line, std::int64_t minLevel, std::int64_t maxLevel);

}  // namespace generator::readme
