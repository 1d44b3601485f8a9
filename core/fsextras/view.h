// The two sides of a bundle tree: a read-only view (`View`, opened files `File`) and a write
// target (`Target`). `MemFS` is both; the bundle pipeline adds adapters over them.
//
// A view must open paths; stat, read-file and listing have generic forms here that go through
// `Open` (a listing so taken is the opened directory's, sorted by name in byte order), which a
// view with its own, faster operation overrides. `Sub` gives the view of a directory.
//
// Thread-safety: as the implementation says; an open `File` belongs to one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"

namespace core::fsextras {

// The sentinel causes of path errors.
extern const support::Error ErrInvalid;     // "invalid argument"
extern const support::Error ErrPermission;  // "permission denied"
extern const support::Error ErrExist;       // "file already exists"
extern const support::Error ErrNotExist;    // "file does not exist"
extern const support::Error ErrClosed;      // "file already closed"
extern const support::Error ErrEOF;         // "EOF"

// File-mode words: permission bits 0 to 8 and these type flags.
using FileMode = std::uint32_t;
inline constexpr FileMode kModeDir = 1u << 31;
inline constexpr FileMode kModeSymlink = 1u << 27;
inline constexpr FileMode kModeDevice = 1u << 26;
inline constexpr FileMode kModeNamedPipe = 1u << 25;
inline constexpr FileMode kModeSocket = 1u << 24;
inline constexpr FileMode kModeCharDevice = 1u << 21;
inline constexpr FileMode kModeIrregular = 1u << 19;
inline constexpr FileMode kModeType = 0x8F280000u;
inline constexpr FileMode kModePerm = 0777u;

// What a file tells about itself, as file information and as a directory entry.
struct FileInfo {
  std::string Name{};
  std::int64_t Size = 0;
  FileMode Mode = 0;
  std::chrono::system_clock::time_point ModTime{};
  bool IsDir() const { return (Mode & kModeDir) != 0; }
  FileMode Type() const { return Mode & kModeType; }
  friend bool operator==(const FileInfo&, const FileInfo&) = default;
};

// Entries of a directory handle: all of them, or a first page with `Err` set to the end of
// input when the page asked for was larger than the listing.
struct DirPage {
  std::vector<FileInfo> Entries{};
  support::Error Err{};
};

class File {
 public:
  virtual ~File() = default;
  // Up to `size` bytes; 0 at the end.
  virtual support::Result<std::size_t> Read(char* buf, std::size_t size) = 0;
  virtual FileInfo Stat() const = 0;
  virtual support::Error Close() = 0;
  // The listing of a directory, sorted by name: all when `count` <= 0, else the first `count`.
  virtual DirPage ReadDir(int count) const = 0;
};

class View {
 public:
  virtual ~View() = default;
  virtual support::Result<std::unique_ptr<File>> Open(std::string_view path) const = 0;
  virtual support::Result<std::shared_ptr<const View>> Sub(std::string_view dir) const = 0;
  // Generic forms through `Open`.
  virtual support::Result<FileInfo> Stat(std::string_view path) const;
  virtual support::Result<std::string> ReadFile(std::string_view path) const;
  virtual support::Result<std::vector<FileInfo>> ReadDir(std::string_view path) const;
};

class Target {
 public:
  virtual ~Target() = default;
  virtual support::Error MkdirAll(std::string_view path) = 0;
  // Takes `data` over as the file's content.
  virtual support::Error WriteBytes(std::string_view path, std::string data, FileMode mode) = 0;
};

// A path usable as a view's `Sub` argument: unrooted, clean, no empty element; "." alone.
bool ValidPath(std::string_view path);

}  // namespace core::fsextras
