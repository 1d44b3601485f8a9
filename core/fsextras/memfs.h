// `MemFS`: a small tree file system held in memory, where bundles are staged before packing.
//
// One store is a read-only view (Open, Stat, Sub, ReadFile, ReadDir) and a write target
// (MkdirAll, WriteBytes) at once; it never touches the disk. Paths use '/' and are cleaned
// lexically first; every path, absolute or not, is resolved from the view's root, except that
// `MkdirAll` of an absolute path starts at the root of the whole tree (a `Sub` view's parent).
// A path that still begins with ".." after cleaning is refused, and so is a write to the root.
//
// Failures are path errors, "<op> <path>: <cause>", with the path as the caller gave it and
// ops "open", "stat", "sub", "readfile", "readdir", "writebytes", "mkdirall"; the causes are
// the sentinels below (or wrap one), tested with `support::Is`:
//
//   auto fs = core::fsextras::NewMemFS();
//   fs->MkdirAll("/openapi/bundle");
//   fs->WriteBytes("/openapi/bundle/openapi.yaml", std::move(bytes), 0444);
//   auto again = fs->WriteBytes("/openapi/bundle/openapi.yaml", "x", 0644);  // permission denied
//   auto oci = fs->Sub("oci");  // a view sharing the nodes
//
// Directories made here carry the directory flag with 0555; a file keeps the mode of its first
// write. A file whose mode has no write bit cannot be written again. Content buffers are never
// changed in place: a rewrite installs a new buffer, so a handle opened earlier keeps reading
// what it was opened on.
//
// Thread-safety: a store and its `Sub` views share one read-write lock: lookups hold it
// shared, writes exclusively. Open handles read without it and belong to one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/fsextras/view.h"
#include "support/errors.h"

namespace core::fsextras {

// What the store gives the directories it makes: 0x8000016D.
inline constexpr FileMode kStoreDirMode = kModeDir | 0555u;

struct fsNode {
  std::string name{};
  std::string path{};
  std::shared_ptr<const std::string> content{};
  FileMode mode = 0;
  std::chrono::system_clock::time_point modtime{};
  std::map<std::string, std::shared_ptr<fsNode>, std::less<>> children{};

  FileInfo Info() const;
};

// A handle on one node, from `MemFS::Open`.
class file final : public File {
 public:
  file(std::shared_ptr<const fsNode> node, std::shared_ptr<const std::string> content, std::vector<FileInfo> dirMemo);
  // Up to `buf.size()` bytes; 0 at the end of the content.
  support::Result<std::size_t> Read(char* buf, std::size_t size) override;
  // The new position from an offset and an origin (0 start, 1 current, 2 end).
  support::Result<std::int64_t> Seek(std::int64_t offset, int whence);
  // The listing taken at opening, sorted by name: all of it when `count` <= 0, else the
  // first `count` entries; a larger count gives everything and `ErrEOF` beside it.
  DirPage ReadDir(int count) const override;
  FileInfo Stat() const override { return node_->Info(); }
  // Further reads fail with `ErrClosed`; closing again succeeds.
  support::Error Close() override;

 private:
  support::Error Readable(std::string_view what) const;

  std::shared_ptr<const fsNode> node_;
  std::shared_ptr<const std::string> content_;
  std::int64_t pos_ = 0;
  bool closed_ = false;
  std::vector<FileInfo> dirMemo_;
};

class MemFS final : public View, public Target {
 public:
  MemFS();

  support::Result<std::unique_ptr<File>> Open(std::string_view path) const override;
  // `Open` with the store's own handle type (which can also seek).
  support::Result<std::unique_ptr<file>> OpenFile(std::string_view path) const;
  support::Result<FileInfo> Stat(std::string_view path) const override;
  support::Result<std::shared_ptr<const View>> Sub(std::string_view dir) const override;
  // `Sub` as a store that can also be written.
  support::Result<std::shared_ptr<MemFS>> SubFS(std::string_view dir) const;
  support::Result<std::string> ReadFile(std::string_view path) const override;
  // In name order.
  support::Result<std::vector<FileInfo>> ReadDir(std::string_view path) const override;
  support::Error WriteBytes(std::string_view path, std::string data, FileMode mode) override;
  support::Error MkdirAll(std::string_view path) override;

 private:
  MemFS(std::shared_ptr<fsNode> root, std::shared_ptr<fsNode> canonicalRoot, std::shared_ptr<std::shared_mutex> mut);
  support::Result<std::shared_ptr<fsNode>> resolve(std::string_view op, std::string_view path) const;

  std::shared_ptr<std::shared_mutex> mut_;
  std::shared_ptr<fsNode> root_;
  std::shared_ptr<fsNode> canonicalRoot_;
};

std::shared_ptr<MemFS> NewMemFS();

}  // namespace core::fsextras
