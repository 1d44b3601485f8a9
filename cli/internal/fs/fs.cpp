/*
 * Forwards file operations to the operating system's file system and adds one of its own, the scan
 * of the output folder for generated ids. The folder's name is used by that scan alone and has no
 * effect on the forwarded calls. The scan turns the generator's list of carriers per id into a map
 * with one path per id.
 */
#include "cli/internal/fs/fs.h"

#include "generator/internal/patches/scan.h"

namespace cli::fs {

namespace sfs = support::fs;

support::Result<std::optional<GeneratedIDs>> FileSystem::ScanForGeneratedIDs() const {
  // No folder name gives no map at all, while a missing folder gives an empty one, so a caller can
  // tell "not asked" from "nothing found".
  if (outDir_.empty()) return std::optional<GeneratedIDs>();
  if (!sfs::OS().Exists(outDir_)) return std::optional<GeneratedIDs>(GeneratedIDs{});
  // The folders the walk never enters are not entered as the output folder either.
  const std::string base = sfs::Base(sfs::Clean(outDir_));
  // Cleaning comes before taking the last part, so "/work/vendor/" is compared as "vendor". Only
  // the last part counts: "/work/vendor/sdk" is scanned.
  for (const char* skipped : {".git", "node_modules", "vendor", ".venv", "__pycache__"}) {
    if (base == skipped) return std::optional<GeneratedIDs>(GeneratedIDs{});
  }
  auto scan = generator::patches::ScanForGeneratedIDs(sfs::OS(), outDir_);
  if (!scan) return std::unexpected(scan.error());
  GeneratedIDs out;
  // The scan lists every carrier of an id in walk order; the last one is kept.
  for (const auto& [id, paths] : *scan) {
    // For an id carried by "a/one.ts" and then "b/copy.ts" this keeps "b/copy.ts".
    if (!paths.empty()) out[id] = paths.back();
  }
  return std::optional<GeneratedIDs>(std::move(out));
}

support::Result<std::unique_ptr<sfs::File>> FileSystem::Open(std::string_view path) { return sfs::OS().Open(path); }
support::Result<std::string> FileSystem::ReadFile(std::string_view path) { return sfs::OS().ReadFile(path); }
support::Error FileSystem::WriteFile(std::string_view path, std::string_view data, std::uint32_t mode) {
  return sfs::OS().WriteFile(path, data, mode);
}
support::Error FileSystem::WriteFileAtomic(std::string_view path, std::string_view data, std::uint32_t mode) {
  return sfs::OS().WriteFileAtomic(path, data, mode);
}
support::Result<sfs::FileInfo> FileSystem::Stat(std::string_view path) { return sfs::OS().Stat(path); }
support::Result<sfs::FileInfo> FileSystem::Lstat(std::string_view path) { return sfs::OS().Lstat(path); }
support::Result<std::vector<sfs::FileInfo>> FileSystem::ReadDir(std::string_view path) { return sfs::OS().ReadDir(path); }
support::Error FileSystem::Mkdir(std::string_view path, std::uint32_t mode) { return sfs::OS().Mkdir(path, mode); }
support::Error FileSystem::Remove(std::string_view path) { return sfs::OS().Remove(path); }
// Not confined to the output folder: whatever path is given is removed.
support::Error FileSystem::RemoveAll(std::string_view path) { return sfs::OS().RemoveAll(path); }
support::Error FileSystem::Rename(std::string_view from, std::string_view to) { return sfs::OS().Rename(from, to); }
support::Error FileSystem::Symlink(std::string_view target, std::string_view link) {
  return sfs::OS().Symlink(target, link);
}
support::Result<std::string> FileSystem::Readlink(std::string_view path) { return sfs::OS().Readlink(path); }
std::string FileSystem::TempDir() { return sfs::OS().TempDir(); }

// The folder is not checked or created here; a missing one shows up only in the scan.
std::shared_ptr<FileSystem> NewFileSystem(std::string outDir) { return std::make_shared<FileSystem>(std::move(outDir)); }

}  // namespace cli::fs
