// Reads the signatures of a WebAssembly module's imported and exported functions from its
// binary form (the type, import, function and export sections), without compiling it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/errors.h"

namespace support::js::wasm_binary {

struct Signature {
  std::vector<char> params;   // 'i' i32, 'I' i64, 'f' f32, 'F' f64, 'v' v128, 'r' a reference
  std::vector<char> results;
};

struct FunctionImport {
  std::string module, name;
  Signature signature;
};

struct FunctionExport {
  std::string name;
  Signature signature;
};

struct Layout {
  std::vector<FunctionImport> imports;
  std::vector<FunctionExport> exports;
  std::string memory_export;  // the name of the first exported memory, empty for none
};

Result<Layout> Read(std::span<const std::uint8_t> bytes);

// The module with every memory it defines limited to at most `maxPages` pages of 64 KiB (a lower
// maximum it declares stays): growing past it fails inside the module, as on a full machine.
// "the module needs %d pages of memory, more than %d" when its initial size is already beyond.
// Imported memories are not touched.
Result<std::vector<std::uint8_t>> WithMemoryMaximum(std::span<const std::uint8_t> bytes, std::uint32_t maxPages);

}  // namespace support::js::wasm_binary
