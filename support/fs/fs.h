// File systems behind one interface: the operating system's and an in-memory one.
//
// Code that reads or writes files takes an `FS&` so that tests (and dry runs) can hand it an
// in-memory tree instead of the disk. Both implementations behave alike for the same calls:
// the same results, the same error texts, the same sentinels. Paths use '/' and are taken as
// given: a relative path is relative to the working folder (to "/" in memory).
//
// Errors name the operation and the path, as "open a/b.yaml: no such file or directory". The
// payload `PathError` is reachable with `support::As<PathError>`, the system error number with
// `support::As<Errno>`, and the common cases are testable with the sentinels:
//
//   auto data = fs.ReadFile("gen.yaml");
//   if (!data && support::Is(data.error(), support::fs::ErrNotExist)) { ... first run ... }
//
// Files are created with mode 0644 and folders with 0755 unless the caller asks otherwise
// (the operating system's umask applies on disk; in memory the mode is kept as given). `WriteFileAtomic` replaces a file so that a
// reader sees either the old or the new content, never a torn one (interrupt.h: nor a stray temporary file).
//
// Symbolic links: operations that name a path follow links as the system calls do, except
// the ones about the entry itself (`Lstat`, `Remove`, `RemoveAll`, `Rename`, `Readlink`).
// `WriteFileAtomic` on a link replaces the file the link leads to and keeps the link.
// `Walk` and `RemoveAll` never follow a link below the path they were given, so they cannot
// loop or wander outside it.
//
// Thread-safety: `OS()` is stateless and may be used from any thread; a memory file system
// guards its tree with a lock, so calls from several threads are safe. An open `File` belongs
// to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"

namespace support::fs {

inline constexpr std::uint32_t kFileMode = 0644;
// Links followed in one path before ELOOP, as the kernel's limit.
inline constexpr int kMaxLinkHops = 40;
inline constexpr std::uint32_t kDirMode = 0755;

// Sentinels matched by the errors of every operation (through `Errno`).
extern const Error ErrNotExist;    // ENOENT
extern const Error ErrExist;       // EEXIST, ENOTEMPTY
extern const Error ErrPermission;  // EACCES, EPERM
extern const Error ErrInvalid;     // EINVAL

// A system error number; its text is the system's description in lower case
// ("no such file or directory").
struct Errno {
  int Code = 0;
  std::string Message() const;
  bool Is(const Error& target) const;
};
Error ErrnoError(int code);

// The failure of one operation on one path: "<Op> <Path>: <cause>", or with a second path
// (rename, symlink) "<Op> <Path> <Target>: <cause>".
struct PathError {
  std::string Op;
  std::string Path;
  std::string Target;
  std::string Message(const Error& cause) const;
};
Error MakePathError(std::string op, std::string path, const Error& cause, std::string target = {});
inline Error MakePathError(std::string op, std::string path, int code, std::string target = {}) {
  return MakePathError(std::move(op), std::move(path), ErrnoError(code), std::move(target));
}

enum class FileType : std::uint8_t { Regular, Directory, Symlink, Other };

struct FileInfo {
  std::string Name;  // last element of the path
  FileType Type = FileType::Regular;
  std::uint32_t Mode = 0;  // permission bits (07777)
  std::int64_t Size = 0;
  std::int64_t ModTimeUnixNano = 0;
  bool IsDir() const { return Type == FileType::Directory; }
  bool IsRegular() const { return Type == FileType::Regular; }
  bool IsSymlink() const { return Type == FileType::Symlink; }
};

// A file opened for reading. Closed when destroyed.
class File {
 public:
  virtual ~File() = default;
  // Reads up to `buf.size()` bytes; 0 means end of file.
  virtual Result<std::size_t> Read(std::span<char> buf) = 0;
  virtual Result<FileInfo> Stat() = 0;
  virtual const std::string& Name() const = 0;
};
// Everything left in the file.
Result<std::string> ReadAll(File& file);

class FS {
 public:
  virtual ~FS() = default;

  virtual Result<std::unique_ptr<File>> Open(std::string_view path) = 0;
  virtual Result<std::string> ReadFile(std::string_view path);
  // Creates the file (the parent folder must exist) or truncates it; an existing file keeps
  // its mode.
  virtual Error WriteFile(std::string_view path, std::string_view data, std::uint32_t mode = kFileMode) = 0;
  // Writes a temporary file beside `path`, flushes it to disk and renames it over `path`. An
  // existing regular file's mode is kept; the temporary file is removed on failure. When
  // `path` is a symbolic link (or a chain of them), the file it leads to is replaced that way
  // (the temporary file beside it) and the link stays.
  virtual Error WriteFileAtomic(std::string_view path, std::string_view data, std::uint32_t mode = kFileMode) = 0;

  virtual Result<FileInfo> Stat(std::string_view path) = 0;   // follows a final link
  virtual Result<FileInfo> Lstat(std::string_view path) = 0;  // describes a final link itself
  // True when `path` names something (after following links).
  bool Exists(std::string_view path);
  // The entries of a folder sorted by name, described as by `Lstat`.
  virtual Result<std::vector<FileInfo>> ReadDir(std::string_view path) = 0;

  virtual Error Mkdir(std::string_view path, std::uint32_t mode = kDirMode) = 0;
  // Creates the folder and every missing parent; success when it is already a folder.
  Error MkdirAll(std::string_view path, std::uint32_t mode = kDirMode);
  // Removes a file, a link or an empty folder.
  virtual Error Remove(std::string_view path) = 0;
  // Removes the path and everything below it; success when it does not exist. Links are
  // removed, never followed.
  virtual Error RemoveAll(std::string_view path) = 0;
  virtual Error Rename(std::string_view from, std::string_view to) = 0;
  virtual Error Symlink(std::string_view target, std::string_view link) = 0;
  virtual Result<std::string> Readlink(std::string_view path) = 0;

  // The folder for temporary files ($TMPDIR or /tmp on disk, "/tmp" in memory).
  virtual std::string TempDir() = 0;
  // Creates a new folder (mode 0700) in `dir` (the temp folder when empty) named by `pattern`
  // with its last "*" replaced by a random text (appended when there is none); returns its path.
  Result<std::string> MkdirTemp(std::string_view dir, std::string_view pattern);
};

// The operating system's file system.
FS& OS();
// A new, empty in-memory file system holding only the folder "/".
std::unique_ptr<FS> NewMemFS();

// Walk: visits `root` and everything below it, depth first, entries in name order. `root` is
// followed when it is a link; links below it are reported (as `FileType::Symlink`) and never
// followed. The callback gets the path ("root/a/b"), its description and the error met for
// that path, if any (the root missing, a folder that cannot be read: then it is called a second
// time for that folder with the error). Returning `SkipDir` skips the folder (or, for a file,
// the rest of its folder), `SkipAll` ends the walk successfully, any other error ends it with
// that error.
extern const Error SkipDir;
extern const Error SkipAll;
using WalkFunc = std::function<Error(const std::string& path, const FileInfo& info, const Error& err)>;
Error Walk(FS& fs, std::string_view root, const WalkFunc& fn);

// Paths with '/', lexically: Clean("a//b/../c/") == "a/c", Clean("") == ".".
std::string Clean(std::string_view path);
std::string Join(std::string_view a, std::string_view b);
std::string Dir(std::string_view path);   // Dir("a/b") == "a", Dir("b") == "."
std::string Base(std::string_view path);  // Base("a/b/") == "b", Base("") == "."

}  // namespace support::fs
