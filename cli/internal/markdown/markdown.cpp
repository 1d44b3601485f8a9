/*
 * Goes over the rows twice, first to measure and then to write into one string, with a lambda for
 * blank and dashed cells.
 */
#include "cli/internal/markdown/markdown.h"

#include <algorithm>

#include "support/text/strings.h"
#include "support/text/utf8.h"

namespace cli::markdown {

std::string CreateMarkdownTable(const std::vector<std::vector<std::string>>& rows) {
  std::size_t columns = 0;
  std::size_t width = 3;
  for (const auto& row : rows) {
    columns = std::max(columns, row.size());
    for (const std::string& cell : row) width = std::max(width, cell.size());
  }
  std::string out;
  auto blanks = [&out, width](char fill) {
    out += "| ";
    out.append(width, fill);
    out += ' ';
  };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (const std::string& cell : rows[r]) {
      const std::string escaped = support::text::ReplaceAll(cell, "|", "\\|");
      out += "| ";
      out += escaped;
      const std::size_t chars = support::text::RuneCount(escaped);
      // Escaping comes after measuring, so a cell can outgrow the column: "x|y" gives width 3 but
      // 4 characters, and without this test the unsigned subtraction would wrap.
      if (chars < width) out.append(width - chars, ' ');
      out += ' ';
    }
    for (std::size_t c = rows[r].size(); c < columns; ++c) blanks(' ');
    out += "|\n";
    if (r == 0) {
      for (std::size_t c = 0; c < columns; ++c) blanks('-');
      out += "|\n";
    }
  }
  const std::size_t first = out.find_first_not_of('\n');
  // No rows leave `out` empty, the one case without a character other than a newline.
  if (first == std::string::npos) return {};
  const std::size_t last = out.find_last_not_of('\n');
  return out.substr(first, last - first + 1);
}

}  // namespace cli::markdown
