// Arbitrary YAML values under every generator extension of a small document, read by every
// extension reader: a value may be refused, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "generator/internal/extensions/sweep.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;  // the value is repeated once per extension and object
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  (void)generator::extensions::SweepValue(value);
  return 0;
}
