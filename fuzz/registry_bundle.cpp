// libFuzzer target for what a registry hands back for a bundle: manifest JSON read as the
// loader reads it (decoded, re-encoded, the bundle layer chosen), and layer bytes read by the
// checked zip reader and unpacked by the checked extractor. Any bytes must be read or refused
// with a message, never crash; every entry the zip reader accepts must be a clean relative
// name, nothing but folders and regular files may appear where the extractor unpacked, and a
// manifest that decodes must encode to text that decodes to the same manifest.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/loader/loader.h"
#include "support/oci/content.h"
#include "support/zip/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    auto manifest = support::oci::DecodeManifest(bytes);
    if (!manifest) return 0;
    (void)core::loader::BundleLayer(*manifest);
    auto again = support::oci::DecodeManifest(support::oci::EncodeManifest(*manifest));
    if (!again || *again != *manifest) std::abort();
    return 0;
  }
  auto entries = support::zip::Read(bytes, {.MaxEntries = 1000, .MaxTotalBytes = std::uint64_t{64} << 20});
  if (!entries) return 0;
  for (const auto& e : *entries) {
    if (!support::zip::ValidEntryName(e.Name)) std::abort();
  }
  static const std::filesystem::path base =
      std::filesystem::temp_directory_path() / ("vantorel-fuzz-bundle-" + std::to_string(::getpid()));
  std::filesystem::remove_all(base);
  std::filesystem::create_directories(base);
  (void)support::zip::Extract(bytes, base.string(), {.MaxEntries = 1000, .MaxTotalBytes = std::uint64_t{64} << 20});
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(base, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto st = it->symlink_status(ec);
    if (!std::filesystem::is_regular_file(st) && !std::filesystem::is_directory(st)) std::abort();
  }
  std::filesystem::remove_all(base);
  return 0;
}
