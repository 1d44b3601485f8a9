// libFuzzer target for the inline source-map reader of custom rules: the input is the tail of
// a script after the source-map comment's prefix (and, split at its first byte, a script
// without one). Reading never crashes; it gives a map, nothing, or one of its two errors; a
// map it gives answers position queries without failing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "openapi/openapi/linter/customrules/customrules.h"
#include "support/js/sourcemap.h"

namespace {

void Check(std::string_view code) {
  auto map = openapi::openapi::linter::customrules::ExtractInlineSourceMap(code);
  if (!map) {
    const std::string text = map.error().Message();
    if (text.rfind("decoding source map base64: ", 0) != 0 && text.rfind("parsing source map: ", 0) != 0) std::abort();
    return;
  }
  if (!*map) return;
  for (int line = 0; line < 4; ++line) {
    for (int column = 0; column < 64; column += 7) (void)(*map)->OriginalOf({line, column});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view tail(reinterpret_cast<const char*>(data), size);
  Check(std::string("(() => {})();\n//# sourceMappingURL=data:application/json;base64,") + std::string(tail));
  Check(tail);
  return 0;
}
