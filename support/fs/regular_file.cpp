#include "support/fs/regular_file.h"

#include <fcntl.h>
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

// The operating system's files, through one descriptor: what is checked is what is read.
Result<std::string> ReadOSFile(const std::string& path, std::int64_t limit) {
  // Without blocking: opening a FIFO would wait for a writer otherwise.
  const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(MakePathError("open", path, errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(MakePathError("stat", path, errno));
  if (S_ISDIR(st.st_mode)) return std::unexpected(MakePathError("read", path, EISDIR));
  if (!S_ISREG(st.st_mode)) return std::unexpected(NotRegular(path));
  if (st.st_size > limit) return std::unexpected(TooLarge(path, limit));
  if (int flags = ::fcntl(fd, F_GETFL); flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::string out(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == out.size()) {
      if (static_cast<std::int64_t>(used) > limit) return std::unexpected(TooLarge(path, limit));
      out.resize(std::min<std::size_t>(out.size() * 2, static_cast<std::size_t>(limit) + 1));
    }
    const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(MakePathError("read", path, errno));
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (static_cast<std::int64_t>(used) > limit) return std::unexpected(TooLarge(path, limit));
  out.resize(used);
  return out;
}

}  // namespace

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
