// libFuzzer target for runtime expressions: any text must validate or fail with a message,
// split into parts and give the expressions inside it, never crash, hang or read out of bounds;
// every expression found lies in the text, and a text that is one expression is found whole.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "openapi/expression/expression.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ex = openapi::expression;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ex::Expression e{std::string(text)};
  if (support::Error err = e.Validate(); err && err.Message().empty()) __builtin_trap();
  (void)e.GetParts();
  std::size_t from = 0;
  for (const ex::Expression& found : ex::ExtractExpressions(text)) {
    const std::size_t at = text.find(found.str(), from);
    if (found.empty() || at == std::string_view::npos) __builtin_trap();
    from = at + found.str().size();
  }
  if (e.IsExpression() && ex::ExtractExpressions(text).front().str() != text) __builtin_trap();
  return 0;
}
