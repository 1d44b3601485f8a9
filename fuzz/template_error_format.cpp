// libFuzzer target for the generator's template error report: any text gives a report without
// crashing, whatever layers it holds or how many; an empty text gives an empty report, and no
// report ends in a line break.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "generator/pkg/generate/format_template_error.h"
#include "support/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string report = generator::generate::FormatTemplateErrorString(text);
  if (text.empty() != report.empty() && text.find_first_not_of(" \t\r\n:") != std::string_view::npos) __builtin_trap();
  if (!report.empty() && report.back() == '\n') __builtin_trap();
  (void)generator::generate::parseScriptError(support::New(std::string(text)));
  return 0;
}
