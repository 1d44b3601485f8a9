// Markdown pipe tables built from rows of cells (the lint summary posted to GitHub).
//
//   markdown::CreateMarkdownTable({{"Rule", "Count"}, {"no-empty", "3"}});
//   // "| Rule     | Count    |\n| -------- | -------- |\n| no-empty | 3        |"
//
// Every column has the same width: the longest cell of the table in bytes (at least 3), so
// cells with multi-byte characters come out wider than others; a "|" inside a cell is
// written "\|". Rows shorter than the longest are filled with blank cells. No rows give "".
//
// Thread-safety: a pure function.
#pragma once

#include <string>
#include <vector>

namespace cli::markdown {

std::string CreateMarkdownTable(const std::vector<std::vector<std::string>>& rows);

}  // namespace cli::markdown
