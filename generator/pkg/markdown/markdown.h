// Markdown heading levels: finding the level of a text's first heading and shifting all its
// headings so that the first one sits at a given depth (used when a description is embedded
// below a heading of a generated document).
//
// A heading line is one or more "#" followed by optional white space and at least one
// non-blank character; lines are split at "\n" only, and headings inside fenced code blocks
// count like any other line.
//
//   auto text = markdown::AdjustHeadings(2, "# Title\n## Part");   // "### Title\n#### Part"
//
// Thread-safety: pure functions.
#pragma once

#include <string>
#include <string_view>

#include "support/errors.h"

namespace generator::markdown {

// The level of the first heading line of `text`, or 0 when it has none.
int FindHeadingLevel(std::string_view text);

// `text` with its headings shifted so that its first heading has level `level` + 1; each
// later heading keeps its depth relative to the first. A heading that would get a negative
// number of "#" is an error.
support::Result<std::string> AdjustHeadings(int level, std::string_view text);

}  // namespace generator::markdown
