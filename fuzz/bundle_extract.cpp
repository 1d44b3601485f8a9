// libFuzzer target for the extraction of registry bundles: any bytes, taken as the zip layer of
// a bundle, must unpack or fail with a message, never crash, never place anything outside the
// destination folder, and leave nothing but regular files and folders (no staging folder once
// the call returned, and nothing at all after a refusal into a fresh destination).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "cli/internal/download/registry.h"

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
      std::filesystem::temp_directory_path() / ("vantorel-fuzz-bundle-" + std::to_string(::getpid()));
  static const bool configured = [] {
    cli::download::BundleSettings s = cli::download::GetBundleSettings();
    s.Extract.MaxEntries = 64;
    s.Extract.MaxTotalBytes = 1 << 20;
    cli::download::SetBundleSettings(s);
    return true;
  }();
  (void)configured;
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
  std::filesystem::create_directories(base / "bundle");
  const std::filesystem::path out = base / "bundle" / "abcdef";
  const std::string_view archive(reinterpret_cast<const char*>(data), size);
  support::Error err = cli::download::copyZipToOutDir(archive, out.string());
  if (err) {
    (void)err.Message();
    if (std::filesystem::exists(out)) std::abort();  // a refusal writes nothing
  } else {
    CheckTree(out);
  }
  // Nothing beside the destination: no staging folder and nothing that climbed out.
  for (const auto& entry : std::filesystem::directory_iterator(base / "bundle", ec)) {
    if (entry.path() != out) std::abort();
  }
  for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
    if (entry.path() != base / "bundle") std::abort();
  }
  return 0;
}
