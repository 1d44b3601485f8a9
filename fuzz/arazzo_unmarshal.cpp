// libFuzzer target for Arazzo documents: any text loads (with findings) or fails with a
// message; a loaded document validates, walks, syncs and writes without crashing.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "openapi/arazzo/arazzo.h"
#include "openapi/arazzo/walk.h"
#include "openapi/marshaller/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace az = openapi::arazzo;
  const support::Context ctx;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  auto loaded = az::Unmarshal(ctx, in);
  if (!loaded) {
    if (loaded.error().Message().empty()) __builtin_trap();
    return 0;
  }
  az::Arazzo& doc = *loaded->document;
  std::size_t items = 0;
  az::Walk(ctx, &doc, [&](const az::WalkItem& item) {
    (void)item.Match(az::Matcher{});
    return ++items < 100000;
  });
  if (items == 0) __builtin_trap();
  if (doc.Sync(ctx)) return 0;
  std::ostringstream out;
  (void)openapi::marshaller::Marshal(ctx, support::reflect::AnyRef::Of(doc), out);
  return 0;
}
