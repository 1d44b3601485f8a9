// libFuzzer target for reading arbitrary YAML into the OpenAPI core twins: any input must
// parse or fail with a message, and every parsed tree must read into the twins with findings
// or a hard error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "openapi/marshaller/unmarshaller.h"
#include "openapi/openapi/core/core.h"
#include "support/context.h"
#include "support/yaml/yaml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = (openapi::openapi::core::RegisterCoreTypes(), true);
  (void)registered;
  auto tree = support::yaml::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!tree) return 0;
  openapi::openapi::core::OpenAPI doc;
  support::Context ctx;
  (void)openapi::marshaller::UnmarshalCore(ctx, "", *tree, doc);
  return 0;
}
