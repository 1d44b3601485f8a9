// libFuzzer target for the Swagger 2.0 loader: any input loads with findings or fails with a
// message, never crashes; what loads validates again and writes back.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "openapi/marshaller/writer.h"
#include "openapi/swagger/swagger.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  auto loaded = openapi::swagger::Unmarshal(support::Context(), in);
  if (!loaded) return 0;
  auto& doc = loaded->first;
  (void)doc->Validate(support::Context());
  std::ostringstream out;
  (void)openapi::marshaller::Marshal(support::Context(), support::reflect::AnyRef::Of(*doc), out);
  return 0;
}
