// libFuzzer target for unpacking release archives: any bytes, read as a zip or as a
// gzip-compressed tar, must unpack or fail with a message, never crash, and never leave
// anything but regular files and folders inside the target folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/internal/updates/updates.h"

namespace {

void CheckTree(const std::filesystem::path& root) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto st = it->symlink_status(ec);
    if (!std::filesystem::is_regular_file(st) && !std::filesystem::is_directory(st)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path base =
      std::filesystem::temp_directory_path() / ("vantorel-fuzz-extract-" + std::to_string(::getpid()));
  cli::updates::Settings s = cli::updates::GetSettings();
  s.MaxUnpackedBytes = 1 << 20;
  s.MaxEntries = 64;
  cli::updates::SetSettings(s);
  for (const char* name : {"a.zip", "a.tar.gz"}) {
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    const std::filesystem::path target = base / "extracted";
    std::filesystem::create_directories(target);
    const std::filesystem::path archive = base / name;
    std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    support::Error err = cli::updates::extract(archive.string(), target.string());
    if (err) (void)err.Message();
    CheckTree(target);
    // Nothing beside the archive and the target folder.
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
      if (entry.path() != archive && entry.path() != target) std::abort();
    }
  }
  return 0;
}
