// An exclusive lock that several processes (and several tasks of one process) take around a
// load-modify-save of one file, so that no save is lost to another made meanwhile.
//
// The lock belongs to the file's absolute path: the lock file is
// "vantorel-<hash of the path>.lock" in the system temporary folder, so that nothing is added
// to the project beside the file itself. It is opened without following a link in its place,
// created readable and writable by its owner only, and left there after release. Each
// `FileLock` holds its own open file description, so the lock excludes other tasks of the
// same process as well as other processes. Waiting polls (without blocking in the kernel) and
// gives up with the context's error once the context ends.
//
//   auto held = support::fs::FileLock::Acquire(ctx, ".vantorel/gen.lock");
//   if (!held) return held.error();
//   ... read the file, change it, write it ...          // released when `held` goes
//
// `RemoveStaleTemporaries` removes what an interrupted atomic write of the file left beside
// it (".<name>.tmp-<n>"); call it only while holding the file's lock.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "support/context.h"
#include "support/errors.h"

namespace support::fs {

class FileLock {
 public:
  static Result<FileLock> Acquire(const Context& ctx, std::string_view path,
                                  std::chrono::milliseconds poll = std::chrono::milliseconds(5));
  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();
  // The lock file's path for `path`.
  static Result<std::string> LockPath(std::string_view path);

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Removes the temporary files an interrupted atomic write of `path` left in its folder.
void RemoveStaleTemporaries(std::string_view path);

}  // namespace support::fs
