// Arbitrary text through the width measurement, word wrap, cutting and block layout: no line
// of a wrapped text is wider than the width (a two-cell character alone on a line of width 1
// excepted), a cut line is never wider than asked, and framing never fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/term/term.h"
#include "support/term/width.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int width = data[0] % 64;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  (void)support::term::StringWidth(text);
  const std::string wrapped = support::term::Wrap(text, width);
  if (width > 0) {
    for (std::string_view line : support::term::SplitLines(wrapped)) {
      if (support::term::StringWidth(line) > static_cast<std::size_t>(width < 2 ? 2 : width)) std::abort();
    }
  }
  for (std::string_view line : support::term::SplitLines(text)) {
    if (support::term::StringWidth(support::term::Truncate(line, width)) > static_cast<std::size_t>(width)) std::abort();
  }
  support::term::Style box;
  box.SetBorder(support::term::RoundedBorder()).Padding(0, 1).Width(width).Align(0.5);
  (void)box.Render({support::term::Profile::TrueColor, true}, text);
  return 0;
}
