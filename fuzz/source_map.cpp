// libFuzzer target for the source-map reader: any bytes as a whole map, and any bytes as the
// mappings of a map with two sources and one name, must parse or fail cleanly; a parsed map
// answers lookups in both directions within its sources and lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/js/sourcemap.h"

namespace {

void Exercise(const support::js::SourceMap& map, std::string_view data) {
  for (std::size_t i = 0; i < 8 && i < data.size(); ++i) {
    int line = static_cast<unsigned char>(data[i]) % 8 - 1;
    int column = static_cast<unsigned char>(data[data.size() - 1 - i]) % 64 - 1;
    if (auto at = map.OriginalOf({line, column})) {
      if (at->source_index >= map.Sources().size() || at->position.line < 0 || at->position.column < 0) std::abort();
      for (auto p : map.GeneratedOf(at->source_index, at->position.line)) {
        if (p.line < 0 || p.column < 0) std::abort();
      }
    }
  }
  (void)map.SourceIndex(data.substr(0, 16));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view data(reinterpret_cast<const char*>(bytes), size);
  if (auto map = support::js::SourceMap::Parse(data)) Exercise(*map, data);
  std::string wrapped = R"({"version":3,"sources":["a.ts","b.ts"],"names":["n"],"mappings":")";
  for (char c : data) {
    if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f) wrapped += c;
  }
  wrapped += "\"}";
  if (auto map = support::js::SourceMap::Parse(wrapped)) Exercise(*map, data);
  return 0;
}
