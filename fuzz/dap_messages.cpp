// libFuzzer target for the script debugger's protocol server: any bytes read as the framed
// messages of a client must end the session with a result, never crash, hang or read without
// bound. The bytes go through the framing and message decoding alone, then through a whole
// server session (request decoding and the request table, with a debuggee that ends at once).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "support/js/js.h"
#include "templating/jsdebug/framing.h"
#include "templating/jsdebug/server.h"

namespace {

namespace jsdebug = templating::jsdebug;

support::js::Runtime& FuzzRuntime() {
  static auto* rt = new support::js::Runtime();
  return *rt;
}

std::shared_ptr<jsdebug::BufferedReader> Over(std::string_view bytes) {
  auto pos = std::make_shared<std::size_t>(0);
  return std::make_shared<jsdebug::BufferedReader>(
      [bytes, pos](char* p, std::size_t n) -> support::Result<std::size_t> {
        std::size_t take = std::min({n, bytes.size() - *pos, std::size_t{97}});  // uneven reads
        std::memcpy(p, bytes.data() + *pos, take);
        *pos += take;
        return take;
      },
      4096);
}

}  // namespace

// See fuzz/js_script.cpp: the engine's own heap is not scanned by the leak checker.
extern "C" int __lsan_is_turned_off() { return 1; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto framing = Over(bytes);
  for (int i = 0; i < 1000; ++i) {
    auto body = jsdebug::ReadMessage(*framing);
    if (!body) break;
    (void)jsdebug::DecodeMessage(*body);
  }
  auto& rt = FuzzRuntime();
  auto server = jsdebug::NewServer(
      rt, Over(bytes), [](std::string_view) { return support::Error(); }, [] { return support::Error(); });
  (void)server->Run();
  server.reset();
  rt.ClearInterrupt();
  return 0;
}
