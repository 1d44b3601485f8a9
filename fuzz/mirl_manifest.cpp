// libFuzzer target for the reader of a function archive's manifest: the input is written as a
// file and read as a zip archive; it must give a manifest or an error, never crash, hang or
// read more than the manifest's size cap.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/internal/mirl/mirl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/fuzz-mirl-manifest-" + std::to_string(::getpid()) + ".zip";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  (void)cli::mirl::ReadManifestFromZip(path);
  return 0;
}
