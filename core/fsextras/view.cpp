/*
 * Builds the generic stat, read and listing operations on one virtual call, `Open`. Each opens the
 * path, works on the handle and closes it before returning, ignoring what the close reports. An
 * error from `Open` is passed on as it is, while a failed read is wrapped with the operation and
 * path. The path check at the end is plain string work and opens nothing.
 */
#include "core/fsextras/view.h"

#include <algorithm>
#include <expected>
#include <utility>

#include "support/fs/fs.h"

namespace core::fsextras {

const support::Error ErrInvalid = support::New("invalid argument");
const support::Error ErrPermission = support::New("permission denied");
const support::Error ErrExist = support::New("file already exists");
const support::Error ErrNotExist = support::New("file does not exist");
const support::Error ErrClosed = support::New("file already closed");
const support::Error ErrEOF = support::New("EOF");

support::Result<FileInfo> View::Stat(std::string_view path) const {
  auto f = Open(path);
  if (!f) return std::unexpected(f.error());
  FileInfo info = (*f)->Stat();
  (void)(*f)->Close();
  return info;
}

support::Result<std::string> View::ReadFile(std::string_view path) const {
  auto f = Open(path);
  if (!f) return std::unexpected(f.error());
  std::string out;
  char buf[32 * 1024];
  for (;;) {
    auto n = (*f)->Read(buf, sizeof buf);
    if (!n) {
      (void)(*f)->Close();
      return std::unexpected(support::fs::MakePathError("readfile", std::string(path), n.error()));
    }
    // A read of zero bytes is the end, so an empty file gives an empty string, not an error.
    if (*n == 0) break;
    out.append(buf, *n);
  }
  (void)(*f)->Close();
  return out;
}

support::Result<std::vector<FileInfo>> View::ReadDir(std::string_view path) const {
  auto f = Open(path);
  if (!f) return std::unexpected(f.error());
  if (!(*f)->Stat().IsDir()) {
    (void)(*f)->Close();
    return std::unexpected(
        support::fs::MakePathError("readdir", std::string(path), support::Errorf("%w: not a directory", ErrInvalid)));
  }
  DirPage page = (*f)->ReadDir(-1);
  (void)(*f)->Close();
  if (page.Err) return std::unexpected(page.Err);
  std::stable_sort(page.Entries.begin(), page.Entries.end(),
                   [](const FileInfo& a, const FileInfo& b) { return a.Name < b.Name; });
  // The move is explicit because a member of a local is not moved implicitly on return.
  return std::move(page.Entries);
}

// Checks one element per round: "a/b" passes, while "/a", "a//b" and "a/" each produce an empty
// element and fail.
bool ValidPath(std::string_view path) {
  if (path == ".") return true;
  if (path.empty()) return false;
  for (;;) {
    std::size_t slash = path.find('/');
    std::string_view el = path.substr(0, slash);
    if (el.empty() || el == "." || el == "..") return false;
    if (slash == std::string_view::npos) return true;
    path = path.substr(slash + 1);
  }
}

}  // namespace core::fsextras
