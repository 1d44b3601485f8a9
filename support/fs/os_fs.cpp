// The operating system's file system, straight on the POSIX calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <random>

#include "support/fs/fs.h"
#include "support/fs/interrupt.h"

namespace support::fs {
namespace {

FileInfo InfoFromStat(std::string name, const struct stat& st) {
  FileInfo info;
  info.Name = std::move(name);
  if (S_ISREG(st.st_mode)) info.Type = FileType::Regular;
  else if (S_ISDIR(st.st_mode)) info.Type = FileType::Directory;
  else if (S_ISLNK(st.st_mode)) info.Type = FileType::Symlink;
  else info.Type = FileType::Other;
  info.Mode = st.st_mode & 07777;
  info.Size = st.st_size;
  info.ModTimeUnixNano = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return info;
}

// Closes a descriptor on every path out of a scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  // Closes now and reports the close's own errno (0 on success).
  int Close() {
    if (fd_ < 0) return 0;
    int rc = ::close(std::exchange(fd_, -1));
    return rc == 0 ? 0 : errno;
  }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Writes all of `data`; returns 0 or the errno of the failing write.
int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

class OSFile final : public File {
 public:
  OSFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  Result<std::size_t> Read(std::span<char> buf) override {
    for (;;) {
      ssize_t n = ::read(fd_.get(), buf.data(), buf.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      return std::unexpected(MakePathError("read", name_, errno));
    }
  }
  Result<FileInfo> Stat() override {
    struct stat st;
    if (::fstat(fd_.get(), &st) != 0) return std::unexpected(MakePathError("stat", name_, errno));
    return InfoFromStat(Base(name_), st);
  }
  const std::string& Name() const override { return name_; }

 private:
  Fd fd_;
  std::string name_;
};

std::string TempName(std::string_view base) {
  thread_local std::mt19937 engine{std::random_device{}()};
  // Room for the decorations within the 255 bytes a name may have.
  if (base.size() > 200) base = base.substr(0, 200);
  return "." + std::string(base) + ".tmp-" + std::to_string(engine());
}

// Removes `name` in the folder `dirfd` and, for a folder, everything below it, without ever
// following a link: folders are opened with O_NOFOLLOW relative to their parent, so a folder
// swapped for a link meanwhile is unlinked rather than entered.
Error RemoveAt(int dirfd, const std::string& name, const std::string& display) {
  struct stat st;
  if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return MakePathError("remove", display, errno);
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(dirfd, name.c_str(), 0) == 0 || errno == ENOENT) return {};
    return MakePathError("remove", display, errno);
  }
  int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    if (errno == ENOTDIR || errno == ELOOP) {
      if (::unlinkat(dirfd, name.c_str(), 0) == 0 || errno == ENOENT) return {};
    }
    return MakePathError("remove", display, errno);
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    int code = errno;
    ::close(fd);
    return MakePathError("remove", display, code);
  }
  std::vector<std::string> names;
  while (dirent* ent = ::readdir(dir)) {
    std::string_view n = ent->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  Error first;
  for (const std::string& child : names) {
    Error err = RemoveAt(::dirfd(dir), child, display + "/" + child);
    if (err && !first) first = err;
  }
  ::closedir(dir);
  if (first) return first;
  if (::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return {};
  return MakePathError("remove", display, errno);
}

class OSFS final : public FS {
 public:
  Result<std::unique_ptr<File>> Open(std::string_view path) override {
    std::string p(path);
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(MakePathError("open", p, errno));
    return std::make_unique<OSFile>(fd, p);
  }

  Result<std::string> ReadFile(std::string_view path) override {
    std::string p(path);
    Fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(MakePathError("open", p, errno));
    // Read straight into a buffer of the file's size; keep going in case it grew meanwhile.
    struct stat st;
    std::size_t size = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
    std::string out(size + 1, '\0');
    std::size_t used = 0;
    for (;;) {
      if (used == out.size()) out.resize(out.size() * 2);
      ssize_t n = ::read(fd.get(), out.data() + used, out.size() - used);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(MakePathError("read", p, errno));
      }
      if (n == 0) break;
      used += static_cast<std::size_t>(n);
    }
    out.resize(used);
    return out;
  }

  Error WriteFile(std::string_view path, std::string_view data, std::uint32_t mode) override {
    std::string p(path);
    Fd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (fd.get() < 0) return MakePathError("open", p, errno);
    if (int code = WriteAll(fd.get(), data)) return MakePathError("write", p, code);
    if (int code = fd.Close()) return MakePathError("close", p, code);
    return {};
  }

  Error WriteFileAtomic(std::string_view path, std::string_view data, std::uint32_t mode) override {
    std::string p(path);
    if (!p.empty() && p.back() == '/') return MakePathError("open", p, EISDIR);
    // A link (a configuration file kept in a dotfiles checkout, say) stays a link: the file it
    // leads to is the one replaced, with the temporary file beside it so the rename stays on
    // one file system. Messages keep naming the path the caller gave.
    auto target = FollowLinks(p);
    if (!target) return MakePathError("open", p, target.error());
    std::string dir = Dir(*target);
    std::string base = Base(*target);
    if (base == "/" || base == "." || base == "..") return MakePathError("open", p, EISDIR);
    bool keepMode = false;
    struct stat st;
    if (::lstat(target->c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      mode = st.st_mode & 07777;
      keepMode = true;
    }
    std::string tmp;
    Fd fd;
    // An interruption removes the partial file (interrupt.h). The name is registered before the
    // file is made, so that no moment is left in which the file exists and an interruption
    // would leave it behind; a name another writer has taken is let go before the next try.
    std::optional<InterruptCleanup> removeOnInterrupt;
    for (int attempt = 0; fd.get() < 0; ++attempt) {
      tmp = dir + "/" + TempName(base);
      removeOnInterrupt.emplace(tmp);
      fd.Reset(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, keepMode ? 0600 : static_cast<mode_t>(mode)));
      if (fd.get() < 0) {
        const int code = errno;
        removeOnInterrupt.reset();
        if (code != EEXIST || attempt > 100) return MakePathError("open", p, code);
      }
    }
    auto fail = [&](const char* op, int code) {
      fd.Reset();
      ::unlink(tmp.c_str());
      return MakePathError(op, p, code);
    };
    if (keepMode && ::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) return fail("chmod", errno);
    if (int code = WriteAll(fd.get(), data)) return fail("write", code);
    if (::fsync(fd.get()) != 0) return fail("sync", errno);
    if (int code = fd.Close()) return fail("close", code);
    if (::rename(tmp.c_str(), target->c_str()) != 0) return fail("rename", errno);
    // Make the rename itself durable. Some file systems cannot sync a folder; the data is
    // safely in place either way, so that is not a failure.
    Fd dirfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirfd.get() >= 0) ::fsync(dirfd.get());
    return {};
  }

  // The path a chain of final links leads to (the path itself when it is no link). A link
  // whose target is missing leads to that target, which the write then creates.
  static std::expected<std::string, int> FollowLinks(std::string p) {
    for (int hops = 0;; ++hops) {
      struct stat st;
      if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
      if (hops >= kMaxLinkHops) return std::unexpected(ELOOP);
      std::string buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
      ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
      if (n < 0) return std::unexpected(errno);
      if (static_cast<std::size_t>(n) >= buf.size()) return std::unexpected(ENAMETOOLONG);
      buf.resize(static_cast<std::size_t>(n));
      p = !buf.empty() && buf[0] == '/' ? buf : Dir(p) + "/" + buf;
    }
  }

  Result<FileInfo> Stat(std::string_view path) override { return StatWith(path, false); }
  Result<FileInfo> Lstat(std::string_view path) override { return StatWith(path, true); }

  Result<std::vector<FileInfo>> ReadDir(std::string_view path) override {
    std::string p(path);
    int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(MakePathError("open", p, errno));
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      int code = errno;
      ::close(fd);
      return std::unexpected(MakePathError("open", p, code));
    }
    std::vector<FileInfo> out;
    Error err;
    for (;;) {
      errno = 0;
      dirent* ent = ::readdir(dir);
      if (ent == nullptr) {
        if (errno != 0) err = MakePathError("readdirent", p, errno);
        break;
      }
      std::string_view name = ent->d_name;
      if (name == "." || name == "..") continue;
      struct stat st;
      if (::fstatat(::dirfd(dir), ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;  // removed while we read
        err = MakePathError("lstat", p + "/" + std::string(name), errno);
        break;
      }
      out.push_back(InfoFromStat(std::string(name), st));
    }
    ::closedir(dir);
    if (err) return std::unexpected(err);
    std::sort(out.begin(), out.end(), [](const FileInfo& a, const FileInfo& b) { return a.Name < b.Name; });
    return out;
  }

  Error Mkdir(std::string_view path, std::uint32_t mode) override {
    std::string p(path);
    if (::mkdir(p.c_str(), static_cast<mode_t>(mode)) != 0) return MakePathError("mkdir", p, errno);
    return {};
  }

  Error Remove(std::string_view path) override {
    std::string p(path);
    if (::unlink(p.c_str()) == 0) return {};
    int code = errno;
    if (::rmdir(p.c_str()) == 0) return {};
    // unlink's answer is the telling one unless the path is a folder.
    if (errno != ENOTDIR) code = errno;
    return MakePathError("remove", p, code);
  }

  Error RemoveAll(std::string_view path) override {
    if (path.empty()) return {};
    std::string p(path);
    // "tree/" is the entry "tree": a trailing slash must neither pick a child nor follow a link.
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    std::string base = Base(p);
    if (base == "." || base == "..") return MakePathError("remove", p, EINVAL);
    if (base == "/") return MakePathError("remove", p, EBUSY);
    std::string parent = Dir(p);
    Fd dirfd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirfd.get() < 0) {
      if (errno == ENOENT || errno == ENOTDIR) return {};
      return MakePathError("remove", p, errno);
    }
    return RemoveAt(dirfd.get(), base, p);
  }

  Error Rename(std::string_view from, std::string_view to) override {
    std::string f(from), t(to);
    if (::rename(f.c_str(), t.c_str()) != 0) return MakePathError("rename", f, errno, t);
    return {};
  }

  Error Symlink(std::string_view target, std::string_view link) override {
    std::string t(target), l(link);
    if (::symlink(t.c_str(), l.c_str()) != 0) return MakePathError("symlink", t, errno, l);
    return {};
  }

  Result<std::string> Readlink(std::string_view path) override {
    std::string p(path);
    std::string buf(256, '\0');
    for (;;) {
      ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
      if (n < 0) return std::unexpected(MakePathError("readlink", p, errno));
      if (static_cast<std::size_t>(n) < buf.size()) {
        buf.resize(static_cast<std::size_t>(n));
        return buf;
      }
      buf.resize(buf.size() * 2);
    }
  }

  std::string TempDir() override {
    const char* env = std::getenv("TMPDIR");
    return env != nullptr && *env != '\0' ? std::string(env) : std::string("/tmp");
  }

 private:
  static Result<FileInfo> StatWith(std::string_view path, bool link) {
    std::string p(path);
    struct stat st;
    int rc = link ? ::lstat(p.c_str(), &st) : ::stat(p.c_str(), &st);
    if (rc != 0) return std::unexpected(MakePathError(link ? "lstat" : "stat", p, errno));
    return InfoFromStat(Base(p), st);
  }
};

}  // namespace

FS& OS() {
  static OSFS instance;
  return instance;
}

}  // namespace support::fs
