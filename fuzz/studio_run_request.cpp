// The studio's re-run body reader on arbitrary bytes: it must fail cleanly, never crash, and
// what it reads must write back as JSON that reads again to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cli/internal/studio/sdk/models/components/components.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace c = cli::studio::components;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  c::RunRequestBody body;
  if (c::Unmarshal(text, body)) return 0;
  auto written = c::Marshal(body);
  if (!written) std::abort();
  c::RunRequestBody again;
  if (c::Unmarshal(*written, again)) std::abort();
  auto rewritten = c::Marshal(again);
  if (!rewritten || *rewritten != *written) std::abort();
  return 0;
}
