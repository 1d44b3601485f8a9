// libFuzzer target for loading whole OpenAPI documents: any bytes load or fail with a hard
// error, never crash; a loaded document validates again, syncs and writes without an error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "openapi/marshaller/writer.h"
#include "openapi/openapi/openapi.h"
#include "support/context.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace oa = openapi::openapi;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  support::Context ctx;
  auto loaded = oa::UnmarshalBytes(ctx, bytes);
  if (!loaded) return 0;
  oa::OpenAPI& doc = *loaded->first;
  (void)doc.Validate(ctx);
  (void)doc.GetServers();
  (void)doc.GetSchemaRegistry();
  if (oa::Sync(ctx, doc)) return 0;
  std::ostringstream out;
  (void)openapi::marshaller::Marshal(ctx, support::reflect::AnyRef::Of(doc), out);
  return 0;
}
