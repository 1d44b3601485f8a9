/*
 * Turns a path into a lock file name and holds an flock on that file for as long as a FileLock
 * object lives. Acquire asks LockPath for the name, opens the file and retries until it gets the
 * lock or the context ends. The descriptor is the only state, and closing it is the release.
 */
#include "support/fs/file_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <thread>

#include "support/fs/fs.h"

namespace support::fs {

namespace {

Result<std::string> AbsolutePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return Clean(path);
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return std::unexpected(MakePathError("getwd", ".", errno));
  return Clean(Join(buf, path));
}

// FNV-1a over the path: names the lock, not a secret.
std::string PathHash(std::string_view path) {
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : path) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(16, '0');
  // Fills from the last digit backwards, lowest four bits first; leading zeros stay, so names have
  // equal length.
  for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = kHex[h & 0xf];
  return out;
}

}  // namespace

Result<std::string> FileLock::LockPath(std::string_view path) {
  auto abs = AbsolutePath(path);
  if (!abs) return std::unexpected(abs.error());
  // By the path as written (made absolute): a folder made meanwhile cannot change the name.
  return Join(OS().TempDir(), "vantorel-" + PathHash(*abs) + ".lock");
}

Result<FileLock> FileLock::Acquire(const Context& ctx, std::string_view path, std::chrono::milliseconds poll) {
  auto lockPath = LockPath(path);
  if (!lockPath) return std::unexpected(lockPath.error());
  const int fd = ::open(lockPath->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(MakePathError("open", *lockPath, errno));
  // Owns the descriptor from here on, so the error returns below close it too.
  FileLock held(fd);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return held;
    if (errno != EWOULDBLOCK && errno != EINTR) return std::unexpected(MakePathError("lock", *lockPath, errno));
    // Checked after an attempt, so a free lock is obtained even when the context has already
    // ended.
    if (ctx.Done()) return std::unexpected(Errorf("waiting for the lock of %s: %w", std::string(path), ctx.Err()));
    std::this_thread::sleep_for(poll);
  }
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    // A lock already held here is released before the other one is taken over.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the description releases the lock
}

void RemoveStaleTemporaries(std::string_view path) {
  const std::string dir = Dir(path);
  const std::string prefix = "." + Base(path).substr(0, 200) + ".tmp-";
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (!name.starts_with(prefix) || name.size() == prefix.size()) continue;
    // Only an all-digit ending counts: ".a.tmp-12" goes, ".a.tmp-x" stays.
    if (name.substr(prefix.size()).find_first_not_of("0123456789") != std::string_view::npos) continue;
    (void)::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

}  // namespace support::fs
