// libFuzzer target for the jq language: any text must parse or fail with a message; a parsed
// program's canonical text must parse again to the same text; compiling must succeed or fail
// with a message, and every jump, fork and call target must lie within the program.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "support/jq/jq.h"

namespace {

void CheckCode(const support::jq::Code& code) {
  namespace jq = support::jq;
  const auto n = static_cast<std::int64_t>(code.GetCodes().size());
  for (const auto& ins : code.GetCodes()) {
    const auto* target = std::get_if<std::int64_t>(&ins.GetValue());
    switch (ins.op()) {
      case jq::Op::Fork:
      case jq::Op::ForkAlt:
      case jq::Op::ForkTryBegin:
      case jq::Op::Jump:
      case jq::Op::JumpIfNot:
      case jq::Op::PushPC:
        if (ins.op() == jq::Op::PushPC && !target) break;
        if (!target || *target < 0 || *target > n) __builtin_trap();
        break;
      case jq::Op::Call:
        if (target && (*target < 0 || *target >= n)) __builtin_trap();
        break;
      default: break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace jq = support::jq;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto q = jq::Parse(text);
  if (!q) {
    if (q.error().Message().empty()) __builtin_trap();
    return 0;
  }
  const std::string canonical = q->String();
  auto again = jq::Parse(canonical);
  if (!again || again->String() != canonical) __builtin_trap();
  auto code = jq::Compile(*q);
  if (code) {
    CheckCode(*code);
  } else if (code.error().Message().empty()) {
    __builtin_trap();
  }
  auto skip = jq::WithSkipLibraryExpansion({"gsub", "sub", "test"});
  if (auto c2 = jq::Compile(*q, skip)) CheckCode(*c2);
  return 0;
}
