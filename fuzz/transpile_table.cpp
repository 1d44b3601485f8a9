// libFuzzer target for the reader of the build's tables of transpiled scripts (the build tool
// reads the table it wrote before, which a crash or a full disk may have cut short): any bytes
// either parse or fail cleanly, a parsed table finds each of its entries by name and digest,
// and encoding the entries again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "templating/internal/vm/transpile_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  namespace vm = templating::vm;
  auto table = vm::TranspileTable::Parse(bytes);
  if (!table) return 0;
  for (const auto& e : table->Entries())
    if (!table->FindDigest(e.name, e.digest)) std::abort();
  if (vm::TranspileTable::Encode(table->CompilerDigest(), table->Entries()) != bytes) std::abort();
  (void)table->Find("main.ts", bytes);
  return 0;
}
