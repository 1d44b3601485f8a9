/*
 * Turns a document's location into a reader bound to one folder, and writes single files into a
 * folder. `confinementFolder` picks the folder and `confinedReader` wraps it; an empty folder
 * leads to a file system that refuses each open. Otherwise `ConfinedFS` first compares absolute,
 * cleaned paths and only then passes the open on, to a `FolderFS` or to the caller's own file
 * system. `WriteInFolder` stands apart and shares only the test for the operating system's file
 * system.
 */
#include "openapi/openapi/inline_fs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <utility>

#include "openapi/internal/utils/references.h"
#include "support/fs/fs.h"

namespace openapi::openapi {

namespace fs = support::fs;

namespace {

std::string workingFolder() {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return "/";
  return buf;
}

std::string makeAbsolute(std::string_view path) {
  if (!path.empty() && path.front() == '/') return fs::Clean(path);
  return fs::Clean(fs::Join(workingFolder(), path.empty() ? "." : path));
}

// `path` relative to `folder` (both absolute and clean), or nothing when it lies outside.
std::optional<std::string> below(const std::string& folder, const std::string& path) {
  if (path == folder) return std::string(".");
  // The closing slash keeps siblings out: "/a/specs-old/x" is not below "/a/specs". The root
  // already ends in one.
  const std::string prefix = folder == "/" ? folder : folder + "/";
  if (!path.starts_with(prefix)) return std::nullopt;
  return path.substr(prefix.size());
}

class RefusingFS final : public system::VirtualFS {
 public:
  support::Result<std::unique_ptr<fs::File>> Open(std::string_view path) override {
    return std::unexpected(
        support::Errorf("open %s: files are not read for a document that is not itself a file", std::string(path)));
  }
};

bool isOperatingSystem(system::VirtualFS* fs) { return !fs || dynamic_cast<system::FileSystem*>(fs) != nullptr; }

}  // namespace

ConfinedFS::ConfinedFS(std::string folder, std::shared_ptr<system::VirtualFS> inner, system::FileSystemOptions options)
    : folder_(fs::Clean(folder.empty() ? "." : folder)), absolute_(makeAbsolute(folder_)), inner_(std::move(inner)) {
  // After this exactly one of `os_` and `inner_` is set, which is what `Open` chooses by.
  if (isOperatingSystem(inner_.get())) {
    inner_.reset();
    os_ = std::make_unique<system::FolderFS>(absolute_, options);
  }
}

support::Result<std::unique_ptr<fs::File>> ConfinedFS::Open(std::string_view path) {
  const std::string name(path);
  const auto rel = below(absolute_, makeAbsolute(name));
  if (!rel) return std::unexpected(support::Errorf("open %s: leads outside the folder %s", name, folder_));
  if (os_) {
    auto file = os_->Open(*rel);
    // An escape through a link shows up only here, after the lexical check passed. It is
    // recognized by the end of the message, so this text must match the one `FolderFS` gives.
    if (!file && file.error().Message().ends_with("path escapes the folder"))
      return std::unexpected(support::Errorf("open %s: leads outside the folder %s", name, folder_));
    return file;
  }
  // The inner file system gets the path as given, not `rel`: its names need not start at the
  // folder.
  return inner_->Open(name);
}

std::string confinementFolder(std::string_view location, std::string_view root) {
  if (!root.empty()) return fs::Clean(root);
  if (location.empty()) return ".";
  if (auto c = utils::ClassifyReference(location); c && c->IsURL) return {};
  return fs::Dir(location);
}

std::shared_ptr<system::VirtualFS> confinedReader(const std::string& folder, std::shared_ptr<system::VirtualFS> given) {
  if (folder.empty()) return std::make_shared<RefusingFS>();
  return std::make_shared<ConfinedFS>(folder, std::move(given));
}

bool isPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The length is spelled out because the literal holds a NUL, where a plain C string would end.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

support::Error WriteInFolder(system::WritableVirtualFS* target, const std::string& folder, const std::string& name,
                             std::string_view data, std::uint32_t perm) {
  const std::string path = fs::Join(folder, name);
  if (!isPlainFileName(name)) return support::Errorf("write %s: %q is not a plain file name", path, name);
  if (!isOperatingSystem(target)) return target->WriteFile(path, data, perm);
  if (support::Error err = fs::OS().MkdirAll(folder, 0750)) return err;
  const int dirfd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return fs::MakePathError("open", folder, errno);
  // One element below the folder's descriptor: nothing but that entry can be written, and a
  // link in its place is refused instead of followed.
  const int fd = ::openat(dirfd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(perm));
  // Saved before `close`, which may overwrite `errno`.
  const int openErr = errno;
  ::close(dirfd);
  if (fd < 0) return fs::MakePathError("open", path, openErr);
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int writeErr = errno;
      ::close(fd);
      return fs::MakePathError("write", path, writeErr);
    }
    // `write` may take only part of the data; the loop goes on from there.
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only on `close`.
  if (::close(fd) != 0) return fs::MakePathError("close", path, errno);
  return {};
}

}  // namespace openapi::openapi
