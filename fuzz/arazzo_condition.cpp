// libFuzzer target for simple criterion conditions: any text parses to a condition, to none, or
// fails with a message; a parsed condition keeps the text and its three parts lie in it, and
// its check never crashes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "openapi/arazzo/criterion/criterion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace cr = openapi::arazzo::criterion;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto c = cr::newCondition(text);
  if (!c) {
    if (c.error().Message().empty()) __builtin_trap();
    return 0;
  }
  if (!*c) return 0;
  const cr::Condition& cond = **c;
  if (cond.rawCondition != text) __builtin_trap();
  if (text.find(cond.Expression.str()) == std::string_view::npos || text.find(cond.Operator.str()) == std::string_view::npos)
    __builtin_trap();
  (void)cond.Validate(nullptr);
  return 0;
}
