// Files embedded in the binary at build time (see cmake/embed.cmake).
//
// `vantorel_embed(<target> <function> FILES ...)` generates a source that defines
// `std::span<const support::EmbeddedFile> <function>()` in the namespace it is given; the
// package that uses the files declares that function itself. The data is static and
// immutable: safe to read from any thread.
#pragma once

#include <string_view>

namespace support {

struct EmbeddedFile {
  std::string_view Name;  // the file's path below the folder it was embedded from
  std::string_view Data;  // its bytes, exactly as in the file
};

}  // namespace support
