// libFuzzer target for document summaries and descriptors: any bytes must summarise or fail
// with a message, never crash, and a summary always has at least one server.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "core/openapi/openapi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto summary = core::openapi::GetOASSummary(text);
  if (summary) {
    if (summary->Servers.empty()) std::abort();
    (void)core::openapi::MarshalJSON(*summary);
  }
  std::istringstream in{std::string(text)};
  (void)core::openapi::NewDocumentDescriptor(in);
  return 0;
}
