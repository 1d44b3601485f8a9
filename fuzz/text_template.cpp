// libFuzzer target for the text-template language: any text is parsed and, when it parses,
// executed over fixed data with a host function; both must end with a result or an error
// (bounded nesting and template recursion included), never crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "templating/internal/texttemplate/texttemplate.h"

namespace {
namespace tt = templating::texttemplate;

const tt::Value& Data() {
  static const tt::Value data = tt::Value::MakeMap({
      {"a", 1},
      {"s", "text"},
      {"f", 2.5},
      {"l", tt::List{1, "two", tt::Value::Nil(), tt::List{3}}},
      {"m", tt::Value::MakeMap({{"k", "v"}, {"n", tt::Value::Nil()}})},
      {"fn", tt::Value(tt::Func([](std::span<const tt::Value> a) -> support::Result<tt::Value> {
         return tt::Value(static_cast<long long>(a.size()));
       }))},
  });
  return data;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto t = tt::Template::Make("fuzz");
  t->Funcs({{"host", [](std::span<const tt::Value> a) -> support::Result<tt::Value> {
               if (a.size() > 2) return std::unexpected(support::New("too many"));
               return a.empty() ? tt::Value() : a[0];
             }}});
  if (t->Parse(text)) return 0;
  std::string out;
  (void)t->Execute(out, Data());
  return 0;
}
