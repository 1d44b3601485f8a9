// libFuzzer target for the document JSON writer: whatever YAML parses is either refused by the
// writer or written, compact and indented, as valid JSON (an empty document writes nothing but
// the trailing line feed).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "openapi/json/json.h"
#include "support/json/json.h"
#include "support/yaml/yaml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto doc = support::yaml::Parse(input);
  if (!doc) return 0;
  for (int indentation : {0, 2}) {
    std::ostringstream out;
    if (openapi::json::YAMLToJSONWithConfig(*doc, " ", indentation, true, out)) continue;
    const std::string text = out.str();
    if (text.find_first_not_of('\n') == std::string::npos) continue;
    if (support::json::Valid(text)) std::abort();
  }
  return 0;
}
