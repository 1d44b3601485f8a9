// libFuzzer target for the inline-block side of templates: finding "```sjs ... sjs```" blocks,
// their template lines, the recursion declaration and the recursion markers in any text; the
// blocks found must lie inside the text, in order, without overlapping.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "templating/internal/templator/templator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  namespace tp = templating::templator;
  std::size_t last = 0;
  for (const auto& b : tp::FindInlineBlocks(text)) {
    if (b.begin < last || b.end > text.size() || b.begin >= b.end) std::abort();
    last = b.end;
    (void)tp::FindJSBlockLineNumber(text, b.code);
  }
  (void)tp::IsRecursiveTemplate(text);
  (void)tp::GetCanaryNum(text);
  return 0;
}
