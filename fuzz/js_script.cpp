// libFuzzer target for the engine layer: any bytes run as a script under small budgets (time
// and heap) must end with a value or an error, never crash; the value is converted to a host
// value and printed, and a script's own functions are called back through their handles.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/js/js.h"

namespace {
support::js::Runtime& FuzzRuntime() {
  static support::js::Runtime* rt = [] {
    support::js::RuntimeOptions options;
    options.max_heap_bytes = 32u << 20;
    options.max_memory_bytes = 64u << 20;
    options.loader = [](const std::string& path) -> support::Result<std::string> {
      if (path == "m.js") return std::string("exports.v = 1;");
      return std::unexpected(support::New("no such module"));
    };
    options.console = [](support::js::ConsoleLevel, const std::vector<support::js::HostValue>&) {};
    auto* r = new support::js::Runtime(std::move(options));
    (void)r->SetGlobalFunction("host", [](support::js::CallContext& c) -> support::Result<support::js::HostValue> {
      if (c.NumArguments() > 1) return std::unexpected(support::New("host refuses"));
      return c.Argument(0);
    });
    return r;
  }();
  return *rt;
}
}  // namespace

// The engine keeps objects it allocates with malloc reachable only from its garbage-collected
// heap, which it maps itself and the leak checker does not scan; every such object would be
// reported as a leak after the first input. Leaks of the layer are caught by its tests, which
// shut the engine down before the leak check runs at exit.
extern "C" int __lsan_is_turned_off() { return 1; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  support::js::SetResidentLimit(std::size_t{3} << 30);
  auto& rt = FuzzRuntime();
  auto [ctx, cancel] = support::WithTimeout(support::Background(), std::chrono::milliseconds(200));
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  auto r = rt.Run(ctx, "fuzz.js", source, support::js::RunOptions{.strict = size % 2 == 0});
  if (!r) {
    (void)r.error().Message();
  } else {
    (void)r->ToString();
    if (const auto* fn = r->AsFunction()) {
      support::js::HostValue args[] = {1, "two", support::js::HostValue(support::js::List{3})};
      auto called = rt.Call(ctx, *fn, args);
      if (!called) (void)called.error().Message();
    }
    auto back = rt.RoundTrip(*r);
    if (back) (void)back->TypeName();
  }
  cancel();
  return 0;
}
