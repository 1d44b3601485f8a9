/*
 * Gives out read-only files and HTTP responses under limits set by the caller. The disk-backed
 * opens all end in `KeepRegular`, which checks the open descriptor rather than the path, and so
 * judges the very file that will be read. Confined opens first refuse paths by their text, then
 * let `OpenBeneath` resolve links relative to a folder descriptor. An in-memory file system serves
 * shared strings through the same `File` interface. The HTTP part translates requests and
 * responses to and from the support client and adds the address check.
 */
#include "openapi/system/system.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <span>
#include <utility>

#include "support/format.h"
#include "support/http/http.h"

namespace openapi::system {

namespace fs = support::fs;

namespace {

// Shared by `LimitedFile::Read` and `ReadAllLimited`, so both report an overrun in the same words.
support::Error TooLarge(std::string_view name, std::int64_t limit) {
  return support::Errorf("%s: file is larger than %d bytes", std::string(name), limit);
}

// A regular file read through its descriptor, refusing to read past a size limit.
class LimitedFile final : public fs::File {
 public:
  // Owns `fd` from here on: the destructor closes it, which is why copying is deleted, as two
  // copies would close the same descriptor twice.
  LimitedFile(int fd, std::string name, std::int64_t limit) : fd_(fd), name_(std::move(name)), limit_(limit) {}
  ~LimitedFile() override { ::close(fd_); }
  LimitedFile(const LimitedFile&) = delete;
  LimitedFile& operator=(const LimitedFile&) = delete;

  // Counts bytes over the file's whole life, so a file that grew after the size check in
  // `KeepRegular` is still caught. With a limit of 10 and reads of 8, the first gives 8 and the
  // second, reaching 16, fails; exactly 10 bytes pass. The total is not rolled back, so later
  // reads fail too.
  support::Result<std::size_t> Read(std::span<char> buf) override {
    for (;;) {
      ssize_t n = ::read(fd_, buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(fs::MakePathError("read", name_, errno));
      read_ += n;
      if (read_ > limit_) return std::unexpected(TooLarge(name_, limit_));
      return static_cast<std::size_t>(n);
    }
  }
  support::Result<fs::FileInfo> Stat() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::unexpected(fs::MakePathError("stat", name_, errno));
    fs::FileInfo info;
    info.Name = fs::Base(name_);
    info.Type = S_ISREG(st.st_mode) ? fs::FileType::Regular : fs::FileType::Other;
    // Keeps the permission, set-id and sticky bits and drops the file type, which `Type` carries.
    info.Mode = st.st_mode & 07777;
    info.Size = st.st_size;
    // Widened before multiplying so the product is computed in 64 bits: 2 s and 5 ns give
    // 2000000005.
    info.ModTimeUnixNano = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return info;
  }
  const std::string& Name() const override { return name_; }

 private:
  int fd_;
  std::string name_;
  std::int64_t limit_;
  std::int64_t read_ = 0;
};

// Files are opened without blocking (a FIFO would wait for a writer otherwise).
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Takes over `fd` and keeps it only when it is a regular file within the limit.
support::Result<std::unique_ptr<fs::File>> KeepRegular(int fd, const std::string& name, std::int64_t limit) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first because `close` may overwrite `errno`.
    const int code = errno;
    ::close(fd);
    return std::unexpected(fs::MakePathError("open", name, code));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(support::Errorf("open %s: not a regular file", name));
  }
  // A file of exactly `limit` bytes is accepted. This refuses large files before any read;
  // `LimitedFile` covers later growth.
  if (st.st_size > limit) {
    ::close(fd);
    return std::unexpected(support::Errorf("open %s: file is larger than %d bytes", name, limit));
  }
  // Reads of a regular file never block; the flag is cleared all the same.
  if (int flags = ::fcntl(fd, F_GETFL); flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // Every earlier return closes `fd`; from this point the file object does.
  return std::unique_ptr<fs::File>(new LimitedFile(fd, name, limit));
}

// The path the kernel gives an open descriptor; empty when it has none.
std::string DescriptorPath(int fd) {
  char buf[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
  // `readlink` adds no terminator and cuts long targets silently, so a completely filled buffer
  // may hold a shortened path. That counts as no path, since `Within` could misjudge it.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

bool Within(const std::string& folder, const std::string& path) {
  if (path == folder) return true;
  // The slash keeps siblings apart: for "/data" the prefix is "/data/", which "/database/x" does
  // not match. The root already ends in one, and "//" would match no real path.
  const std::string prefix = folder == "/" ? folder : folder + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

// Opens `rel` below the folder `dirfd` in one step: the kernel refuses with EXDEV every path,
// link or "..", that would leave the folder, and links into /proc's descriptors with ELOOP.
// Falls back to the real-path check where the kernel lacks the call.
int OpenBeneath(int dirfd, const std::string& rel, int flags) {
  // Zeroed because openat2 rejects a non-zero mode when no file is being created.
  struct open_how how {};
  how.flags = static_cast<std::uint64_t>(flags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  // EAGAIN: a rename elsewhere raced with the lookup; a few tries, then the error stands.
  for (int attempt = 0;; ++attempt) {
    const long fd = ::syscall(SYS_openat2, dirfd, rel.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // An interrupted call is retried without limit; EAGAIN stops being retried once `attempt`
    // reaches 8.
    if (errno == EINTR || (errno == EAGAIN && attempt < 8)) continue;
    if (errno == ENOSYS) return internal::OpenBeneathByRealPath(dirfd, rel, flags);
    return -1;
  }
}

}  // namespace

namespace internal {
// Compares paths the kernel reports for the two open descriptors, so links in `rel` are already
// resolved when `Within` looks. The file is briefly open before it is judged, and is closed again
// if it lies outside.
int OpenBeneathByRealPath(int dirfd, const std::string& rel, int flags) {
  // Without the descriptors' paths nothing can be checked, so nothing is opened.
  const std::string folder = DescriptorPath(dirfd);
  if (folder.empty()) {
    // Differs from EXDEV so that callers report a system error and not an escaping path.
    errno = ENOTSUP;
    return -1;
  }
  const int fd = ::openat(dirfd, rel.c_str(), flags);
  if (fd < 0) return -1;
  const std::string opened = DescriptorPath(fd);
  if (opened.empty() || !Within(folder, opened)) {
    ::close(fd);
    // Set after `close`, which could otherwise replace the value the callers test for.
    errno = EXDEV;
    return -1;
  }
  return fd;
}
}  // namespace internal

support::Result<std::unique_ptr<fs::File>> FileSystem::Open(std::string_view path) {
  const std::string p(path);
  // An empty path opens the current folder, which `KeepRegular` then refuses as not a regular
  // file.
  const int fd = ::open(p.empty() ? "." : p.c_str(), kOpenFlags);
  if (fd < 0) return std::unexpected(fs::MakePathError("open", p, errno));
  return KeepRegular(fd, p, opts_.MaxFileBytes);
}

support::Result<std::unique_ptr<fs::File>> FileSystem::OpenWithin(std::string_view folder, std::string_view path) {
  const std::string name(path);
  auto escapes = [&] { return support::Errorf("open %s: path escapes the folder", name); };
  const std::string dir = fs::Clean(folder);
  std::string clean = fs::Clean(path);
  // A relative path counts from the working directory, not from `folder`. In /work with folder
  // /work/specs, "specs/a.yaml" becomes /work/specs/a.yaml, and "a.yaml" is what remains to open
  // below the descriptor.
  if (clean.front() != '/') {
    char buf[PATH_MAX];
    const char* cwd = ::getcwd(buf, sizeof buf);
    if (!cwd) return std::unexpected(fs::MakePathError("open", name, errno));
    clean = fs::Clean(fs::Join(cwd, clean));
  }
  const std::string prefix = dir == "/" ? dir : dir + "/";
  // The folder itself is refused as well: it lacks the trailing slash of the prefix or, for "/",
  // equals it.
  if (clean.compare(0, prefix.size(), prefix) != 0 || clean.size() == prefix.size()) return std::unexpected(escapes());
  // O_PATH gives a handle that serves only as a starting point for lookups, so the folder need not
  // be readable.
  const int dirfd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return std::unexpected(fs::MakePathError("open", name, errno));
  // Links are followed by the kernel below the folder's descriptor (see `FolderFS::Open`).
  const int fd = OpenBeneath(dirfd, clean.substr(prefix.size()), kOpenFlags);
  // Taken before `dirfd` is closed, since `close` may change it.
  const int code = errno;
  ::close(dirfd);
  if (fd < 0) {
    if (code == EXDEV) return std::unexpected(escapes());
    return std::unexpected(fs::MakePathError("open", name, code));
  }
  return KeepRegular(fd, name, opts_.MaxFileBytes);
}

support::Error FileSystem::MkdirAll(std::string_view path, std::uint32_t perm) {
  return fs::OS().MkdirAll(path, perm);
}

support::Error FileSystem::WriteFile(std::string_view path, std::string_view data, std::uint32_t perm) {
  fs::FS& os = fs::OS();
  // `perm` applies to the file alone; new parents get 0750 whatever it is.
  if (support::Error err = os.MkdirAll(fs::Dir(path), 0750)) return err;
  return os.WriteFile(path, data, perm);
}

FolderFS::FolderFS(std::string folder, FileSystemOptions options) : folder_(std::move(folder)), opts_(options) {
  if (folder_.empty()) folder_ = ".";
  dirfd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  // A constructor has no result to return, so the error is kept and every `Open` that passes the
  // path checks reports it.
  if (dirfd_ < 0) dirErrno_ = errno;
}

FolderFS::~FolderFS() {
  if (dirfd_ >= 0) ::close(dirfd_);
}

support::Result<std::unique_ptr<fs::File>> FolderFS::Open(std::string_view path) {
  const std::string name(path);
  auto escapes = [&] { return support::Errorf("open %s: path escapes the folder", name); };
  if (name.empty() || name.front() == '/' || name.front() == '\\') return std::unexpected(escapes());
  const std::string clean = fs::Clean(name);
  // Tests for a whole ".." component at the start, so a name such as "..data/x" is still allowed.
  if (clean == ".." || clean.rfind("../", 0) == 0) return std::unexpected(escapes());
  if (dirfd_ < 0) return std::unexpected(fs::MakePathError("open", folder_, dirErrno_));
  // Links are followed by the kernel below the folder's descriptor, so one that leads out,
  // or a folder on the way swapped for such a link, is refused at the open itself.
  const int fd = OpenBeneath(dirfd_, clean, kOpenFlags);
  if (fd < 0) {
    if (errno == EXDEV) return std::unexpected(escapes());
    return std::unexpected(fs::MakePathError("open", name, errno));
  }
  return KeepRegular(fd, name, opts_.MaxFileBytes);
}

namespace {
class MemoryFile final : public fs::File {
 public:
  // Shares the text instead of copying it, so the file stays readable after `MemoryFS::Add`
  // replaces the entry or the file system is gone.
  MemoryFile(std::string name, std::shared_ptr<const std::string> data) : name_(std::move(name)), data_(std::move(data)) {}
  support::Result<std::size_t> Read(std::span<char> buf) override {
    // `pos_` never passes the size, so the subtraction cannot wrap; at the end `n` is 0, which
    // readers take as end of file.
    const std::size_t n = std::min(buf.size(), data_->size() - pos_);
    std::copy_n(data_->data() + pos_, n, buf.data());
    pos_ += n;
    return n;
  }
  support::Result<fs::FileInfo> Stat() override {
    fs::FileInfo info;
    info.Name = fs::Base(name_);
    info.Size = static_cast<std::int64_t>(data_->size());
    info.Mode = 0644;
    return info;
  }
  const std::string& Name() const override { return name_; }

 private:
  std::string name_;
  std::shared_ptr<const std::string> data_;
  std::size_t pos_ = 0;
};
}  // namespace

void MemoryFS::Add(std::string path, std::string content) {
  std::lock_guard<std::mutex> lock(mu_);
  // Stores a new string rather than changing the old one, which open files may still be reading.
  files_[std::move(path)] = std::make_shared<const std::string>(std::move(content));
}

support::Result<std::unique_ptr<fs::File>> MemoryFS::Open(std::string_view path) {
  std::lock_guard<std::mutex> lock(mu_);
  // Counted before the lookup, so opens of missing paths count too.
  if (auto counted = opens_.find(path); counted != opens_.end()) ++counted->second;
  else opens_.emplace(std::string(path), 1);
  auto it = files_.find(path);
  if (it == files_.end()) return std::unexpected(fs::MakePathError("open", std::string(path), ENOENT));
  return std::unique_ptr<fs::File>(new MemoryFile(std::string(path), it->second));
}

int MemoryFS::Opens(std::string_view path) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = opens_.find(path);
  return it == opens_.end() ? 0 : it->second;
}

support::Result<std::string> ReadAllLimited(fs::File& file, std::int64_t limit) {
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    auto n = file.Read(std::span<char>(buf, sizeof buf));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return out;
    // Checked before appending, so `out` never exceeds the limit. With a limit of 100000 and two
    // full reads of 65536, the second would make 131072 and fails.
    if (static_cast<std::int64_t>(out.size() + *n) > limit) return std::unexpected(TooLarge(file.Name(), limit));
    out.append(buf, *n);
  }
}

struct HTTPClient::Impl {
  support::http::Client client;
};

HTTPClient::HTTPClient(HTTPClientOptions options) {
  support::http::ClientOptions o;
  o.Timeout = options.Timeout;
  o.ConnectTimeout = options.ConnectTimeout;
  o.MaxRedirects = options.MaxRedirects;
  // A negative limit would turn into a huge unsigned number in the cast, so anything not positive
  // is passed as 0.
  o.MaxBodyBytes = options.MaxBodyBytes > 0 ? static_cast<std::size_t>(options.MaxBodyBytes) : 0;
  o.CABundlePEM = std::move(options.CABundlePEM);
  impl_ = std::make_unique<Impl>(Impl{support::http::Client(std::move(o))});
}

// Defined here because `unique_ptr` needs the complete `Impl` to delete it.
HTTPClient::~HTTPClient() = default;

support::Result<Response> HTTPClient::Do(const Request& request) {
  support::http::Request r;
  r.Method = request.Method;
  r.URL = request.URL;
  for (const auto& [k, v] : request.Header) r.Header.Add(k, v);
  r.Body = request.Body;
  r.Ctx = request.Ctx;
  if (request.Addresses) {
    // The policy is copied into the callback, which therefore does not depend on the lifetime of
    // `request`.
    r.CheckAddress = [policy = *request.Addresses](std::string_view host, std::string_view address) -> support::Error {
      if (policy.Private || !support::http::IsPrivateAddress(address)) return {};
      for (const std::string& allowed : policy.AllowedHosts) {
        std::string_view a = allowed;
        // URLs write IPv6 addresses in brackets, so a listed "[::1]" is compared as "::1".
        if (a.size() >= 2 && a.front() == '[' && a.back() == ']') a = a.substr(1, a.size() - 2);
        // Either match is enough: listing a host name admits whatever address it resolves to, and
        // listing an address admits any name that leads there.
        if (a == host || a == address) return {};
      }
      return support::Errorf("refusing to fetch from %s (%s): the address is loopback, link-local or private",
                             std::string(host), std::string(address));
    };
  }
  auto res = impl_->client.Do(r);
  if (!res) return std::unexpected(res.error());
  Response out;
  out.StatusCode = res->StatusCode;
  out.Header = res->Header.Fields();
  out.Body = std::move(res->Body);
  return out;
}

}  // namespace openapi::system
