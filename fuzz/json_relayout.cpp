// libFuzzer target for the encoded-JSON scanner: any input is either refused or re-laid into
// text that is itself valid, and compacting the indented form gives the compact form back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (support::json::Valid(input)) return 0;  // refused: nothing more to check
  auto compact = support::json::Compact(input);
  auto indented = support::json::Indent(input, "", "  ");
  if (!compact || !indented) std::abort();  // valid text must re-lay
  if (support::json::Valid(*compact) || support::json::Valid(*indented)) std::abort();
  auto again = support::json::Compact(*indented);
  if (!again || *again != *compact) std::abort();
  return 0;
}
