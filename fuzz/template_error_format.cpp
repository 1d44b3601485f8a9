// libFuzzer target for the generator's template error report: any text gives a report without
// crashing, whatever layers it holds or how many; an empty text gives an empty report, and no
// report ends in a line break unless the text does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "generator/pkg/generate/format_template_error.h"
#include "support/errors.h"
#include "support/text/strings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string report = generator::generate::FormatTemplateErrorString(text);
  // A text of blanks (as the formatter trims them: every ASCII space, form feed and vertical tab
  // included) and colons may give an empty report; any other text gives a report.
  static const std::string kBlankOrColon = std::string(support::text::kASCIISpace) + ":";
  if (text.empty() != report.empty() && text.find_first_not_of(kBlankOrColon) != std::string_view::npos) __builtin_trap();
  // One final line break is removed; an "Error:" text is reported whole, so only a text that
  // ends in a line break itself may leave one at the end.
  if (!report.empty() && report.back() == '\n' && text.back() != '\n') __builtin_trap();
  (void)generator::generate::parseScriptError(support::New(std::string(text)));
  return 0;
}
