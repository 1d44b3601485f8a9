// Finding the inline script blocks of a template text: "```sjs", blank space skipped, the code
// up to the next "sjs```". Kept apart from the templator so that the build's table of
// transpiled scripts (templating/tools/transpile_table.cpp) extracts blocks exactly as
// rendering does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace templating::templator {

// One inline block of a text: where it begins and ends (markers included) and its code.
struct InlineBlock {
  std::size_t begin = 0, end = 0;
  std::string code;
};
// The inline blocks of a text, in order. An opening marker without a closing one is left as text.
std::vector<InlineBlock> FindInlineBlocks(std::string_view text);

}  // namespace templating::templator
