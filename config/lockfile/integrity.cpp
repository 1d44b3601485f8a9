#include "config/lockfile/integrity.h"

#include "config/lockfile/normalized_sha1_hasher.h"
#include "config/lockfile/paths.h"

namespace config::lockfile {

support::Result<std::string> ComputeFileChecksum(support::fs::FS& fs, std::string_view path) {
  auto file = fs.Open(path);
  if (!file) return std::unexpected(support::Errorf("open %s: %w", std::string(path), file.error()));
  auto digest = HashNormalizedSHA1(**file);
  if (!digest) return std::unexpected(support::Errorf("hash %s: %w", std::string(path), digest.error()));
  return "sha1:" + *digest;
}

void PopulateMissingChecksums(LockFile& lock, support::fs::FS& fs, std::string_view root) {
  if (!lock.TrackedFiles) return;
  lock.TrackedFiles->All()([&](const std::string& key, const TrackedFile& entry) {
    if (!entry.LastWriteChecksum.empty()) return true;
    auto path = TrackedFilePath(fs, root, key);
    if (!path) return true;
    auto info = fs.Stat(*path);
    if (!info || !info->IsRegular()) return true;
    auto sum = ComputeFileChecksum(fs, *path);
    if (!sum) return true;
    TrackedFile updated = entry;
    updated.LastWriteChecksum = std::move(*sum);
    lock.TrackedFiles->Set(key, std::move(updated));
    return true;
  });
}

}  // namespace config::lockfile
