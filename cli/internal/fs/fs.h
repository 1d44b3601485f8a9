// The project file system handed to the generator for an SDK's output folder.
//
// `FileSystem` passes every file operation straight to the operating system (paths are used as
// given, not joined to the output folder) and adds `ScanForGeneratedIDs`: every file below the
// output folder that carries a generated-file id ("@generated-id: <12 hex digits>" within its
// first 20 lines) mapped from that id to the file's path relative to the folder, "/"-separated.
// When two files carry one id, the one later in the walk (entries in lexical order) is kept.
//
//   cli::fs::FileSystem files("/work/sdk");
//   auto ids = files.ScanForGeneratedIDs();   // {"a1b2c3d4e5f6": "src/models/pet.ts", ...}
//
// Thread-safety: holds nothing but the folder's name; one record may be used from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"
#include "support/fs/fs.h"

namespace cli::fs {

using GeneratedIDs = std::map<std::string, std::string>;

class FileSystem final : public support::fs::FS {
 public:
  explicit FileSystem(std::string outDir) : outDir_(std::move(outDir)) {}

  const std::string& OutDir() const { return outDir_; }

  // Id → relative path; no map (and no error) when the output folder is empty text, an empty
  // map when it does not exist.
  support::Result<std::optional<GeneratedIDs>> ScanForGeneratedIDs() const;

  support::Result<std::unique_ptr<support::fs::File>> Open(std::string_view path) override;
  support::Result<std::string> ReadFile(std::string_view path) override;
  support::Error WriteFile(std::string_view path, std::string_view data, std::uint32_t mode = support::fs::kFileMode) override;
  support::Error WriteFileAtomic(std::string_view path, std::string_view data, std::uint32_t mode = support::fs::kFileMode) override;
  support::Result<support::fs::FileInfo> Stat(std::string_view path) override;
  support::Result<support::fs::FileInfo> Lstat(std::string_view path) override;
  support::Result<std::vector<support::fs::FileInfo>> ReadDir(std::string_view path) override;
  support::Error Mkdir(std::string_view path, std::uint32_t mode = support::fs::kDirMode) override;
  support::Error Remove(std::string_view path) override;
  support::Error RemoveAll(std::string_view path) override;
  support::Error Rename(std::string_view from, std::string_view to) override;
  support::Error Symlink(std::string_view target, std::string_view link) override;
  support::Result<std::string> Readlink(std::string_view path) override;
  std::string TempDir() override;

 private:
  std::string outDir_;
};

std::shared_ptr<FileSystem> NewFileSystem(std::string outDir);

}  // namespace cli::fs
