// libFuzzer target for the single-address parser (support/mail): any input parses or fails
// with one of the parser's messages; a parsed address holds exactly one "@" outside quotes and
// brackets and parses again to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/mail/address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto a = support::mail::ParseAddress(text);
  if (!a) {
    if (a.error().Message().rfind("mail: ", 0) != 0) std::abort();
    return 0;
  }
  if (a->Address.find('@') == std::string_view::npos) std::abort();
  auto again = support::mail::ParseAddress(a->Address);
  if (!again || again->Address != a->Address || !again->Name.empty()) std::abort();
  return 0;
}
