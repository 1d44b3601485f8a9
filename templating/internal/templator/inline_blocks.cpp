#include "templating/internal/templator/inline_blocks.h"

namespace templating::templator {

std::vector<InlineBlock> FindInlineBlocks(std::string_view text) {
  static constexpr std::string_view kOpen = "```sjs", kClose = "sjs```";
  std::vector<InlineBlock> out;
  std::size_t pos = 0;
  while (true) {
    std::size_t open = text.find(kOpen, pos);
    if (open == std::string_view::npos) break;
    std::size_t code = open + kOpen.size();
    while (code < text.size() && (text[code] == ' ' || text[code] == '\t' || text[code] == '\n' || text[code] == '\r' ||
                                  text[code] == '\f' || text[code] == '\v'))
      ++code;
    std::size_t close = text.find(kClose, code);
    if (close == std::string_view::npos) break;
    out.push_back({open, close + kClose.size(), std::string(text.substr(code, close - code))});
    pos = close + kClose.size();
  }
  return out;
}

}  // namespace templating::templator
