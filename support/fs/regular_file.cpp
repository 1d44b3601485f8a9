#include "support/fs/regular_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace support::fs {

namespace {

Error NotRegular(const std::string& path) { return Errorf("open %s: not a regular file", path); }
Error TooLarge(const std::string& path, std::int64_t limit) {
  return Errorf("read %s: file is larger than %d bytes", path, static_cast<long long>(limit));
}

// The rest of `fd`, at most `limit` bytes, into a buffer of `expected` bytes to begin with.
Result<std::string> ReadLimited(int fd, const std::string& path, std::int64_t limit, std::int64_t expected) {
  std::string out(static_cast<std::size_t>(std::clamp<std::int64_t>(expected, 0, limit)) + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == out.size()) {
      if (static_cast<std::int64_t>(used) > limit) return std::unexpected(TooLarge(path, limit));
      out.resize(std::min<std::size_t>(out.size() * 2, static_cast<std::size_t>(limit) + 1));
    }
    const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A descriptor someone else made non-blocking (standard input can be): wait for more.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        struct pollfd ready {.fd = fd, .events = POLLIN, .revents = 0};
        if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return std::unexpected(MakePathError("read", path, errno));
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (static_cast<std::int64_t>(used) > limit) return std::unexpected(TooLarge(path, limit));
  out.resize(used);
  return out;
}

struct Closer {
  int fd;
  ~Closer() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens a regular file of at most `limit` bytes for reading, without blocking on a FIFO;
// `size` gets its size.
Result<int> OpenOSFile(const std::string& path, std::int64_t limit, std::int64_t& size) {
  // Without blocking: opening a FIFO would wait for a writer otherwise.
  const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(MakePathError("open", path, errno));
  Closer closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(MakePathError("stat", path, errno));
  if (S_ISDIR(st.st_mode)) return std::unexpected(MakePathError("read", path, EISDIR));
  if (!S_ISREG(st.st_mode)) return std::unexpected(NotRegular(path));
  if (st.st_size > limit) return std::unexpected(TooLarge(path, limit));
  if (int flags = ::fcntl(fd, F_GETFL); flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  size = st.st_size;
  closer.fd = -1;
  return fd;
}

// The operating system's files, through one descriptor: what is checked is what is read.
Result<std::string> ReadOSFile(const std::string& path, std::int64_t limit) {
  std::int64_t size = 0;
  auto fd = OpenOSFile(path, limit, size);
  if (!fd) return std::unexpected(fd.error());
  Closer closer{*fd};
  return ReadLimited(*fd, path, limit, size);
}

}  // namespace

Result<std::string> ReadStandardInput(std::int64_t limit) {
  const std::string name = "standard input";
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) != 0) return std::unexpected(MakePathError("stat", name, errno));
  if (S_ISDIR(st.st_mode)) return std::unexpected(MakePathError("read", name, EISDIR));
  // A regular file can say its size; what is already read of it is not counted again.
  std::int64_t expected = 0;
  if (S_ISREG(st.st_mode)) {
    const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    expected = st.st_size - (at > 0 ? at : 0);
    if (expected > limit) return std::unexpected(TooLarge(name, limit));
  }
  return ReadLimited(STDIN_FILENO, name, limit, expected);
}

Error CheckRegularFile(FS& fs, std::string_view path, std::int64_t limit) {
  const std::string p(path);
  if (&fs == &OS()) {
    std::int64_t size = 0;
    auto fd = OpenOSFile(p, limit, size);
    if (!fd) return fd.error();
    ::close(*fd);
    return {};
  }
  auto info = fs.Stat(p);
  if (!info) return info.error();
  if (info->IsDir()) return MakePathError("read", p, EISDIR);
  if (!info->IsRegular()) return NotRegular(p);
  if (info->Size > limit) return TooLarge(p, limit);
  return {};
}

Result<std::string> ReadRegularFile(FS& fs, std::string_view path, std::int64_t limit) {
  const std::string p(path);
  if (&fs == &OS()) return ReadOSFile(p, limit);
  auto info = fs.Stat(p);
  if (!info) return std::unexpected(info.error());
  if (info->IsDir()) return std::unexpected(MakePathError("read", p, EISDIR));
  if (!info->IsRegular()) return std::unexpected(NotRegular(p));
  if (info->Size > limit) return std::unexpected(TooLarge(p, limit));
  auto data = fs.ReadFile(p);
  if (data && static_cast<std::int64_t>(data->size()) > limit) return std::unexpected(TooLarge(p, limit));
  return data;
}

}  // namespace support::fs
