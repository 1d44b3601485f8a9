/*
 * Keeps a tree of shared nodes and finds each path by cleaning it, splitting it into elements and
 * walking the child maps. Public operations take the shared mutex once and then use helpers that
 * expect it to be held already. A sub view is another MemFS on an inner node with the same mutex,
 * so changes through either are visible in both. Opening a file captures its content pointer and
 * directory listing, and later reads and seeks use only what the handle holds.
 */
#include "core/fsextras/memfs.h"

#include <algorithm>
#include <cstring>
#include <expected>
#include <mutex>
#include <utility>

#include "support/fs/fs.h"

namespace core::fsextras {

namespace {

// Functions returning a Result can return this directly; those returning a plain Error take
// `.error()` from it.
std::unexpected<support::Error> Fail(std::string_view op, std::string_view path, const support::Error& cause) {
  return std::unexpected(support::fs::MakePathError(std::string(op), std::string(path), cause));
}

// The node is not linked to a parent; the caller does that. Its content is an empty buffer and not
// null, because ReadFile dereferences it for directories too.
std::shared_ptr<fsNode> NewDir(std::string name, std::string path) {
  auto n = std::make_shared<fsNode>();
  n->name = std::move(name);
  n->path = std::move(path);
  n->content = std::make_shared<const std::string>();
  n->mode = kStoreDirMode;
  n->modtime = std::chrono::system_clock::now();
  return n;
}

// The elements of a cleaned path, without empty and "." ones; an error when ".." is left.
support::Result<std::vector<std::string_view>> Elements(const std::string& cleaned) {
  // These views point into `cleaned`, so the caller's string must outlive them.
  std::vector<std::string_view> out;
  std::string_view rest = cleaned;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view el = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (el.empty() || el == ".") continue;
    // Cleaning has already folded inner ".." elements, so "d/../a" arrives as "a", while
    // "a/../../f" arrives as "../f" and is refused here.
    if (el == "..") return std::unexpected(ErrInvalid);
    out.push_back(el);
  }
  return out;
}

// Copies the entries, so the result does not follow later changes to the node. Names compare by
// byte value, which puts "B" before "a". The caller holds the lock.
std::vector<FileInfo> Listing(const fsNode& n) {
  std::vector<FileInfo> out;
  out.reserve(n.children.size());
  for (const auto& [name, child] : n.children) out.push_back(child->Info());
  std::stable_sort(out.begin(), out.end(), [](const FileInfo& a, const FileInfo& b) { return a.Name < b.Name; });
  return out;
}

}  // namespace

FileInfo fsNode::Info() const {
  return FileInfo{.Name = name, .Size = static_cast<std::int64_t>(content ? content->size() : 0), .Mode = mode, .ModTime = modtime};
}

// ---- file ----

file::file(std::shared_ptr<const fsNode> node, std::shared_ptr<const std::string> content, std::vector<FileInfo> dirMemo)
    : node_(std::move(node)), content_(std::move(content)), dirMemo_(std::move(dirMemo)) {}

// An empty error means the handle can be read. The type checks come before the closed check, so a
// closed directory handle still reports that it is a directory.
support::Error file::Readable(std::string_view what) const {
  if (node_->mode & kModeDir) return support::Errorf("%s: cannot %s from directory", node_->name, std::string(what));
  if (node_->mode & kModeType) return support::Errorf("%s: not a regular file", node_->name);
  if (closed_) return ErrClosed;
  return {};
}

support::Result<std::size_t> file::Read(char* buf, std::size_t size) {
  if (support::Error err = Readable("read")) return std::unexpected(err);
  auto len = static_cast<std::int64_t>(content_->size());
  // Seek may leave the position beyond the end, so this test also keeps the subtraction below from
  // going negative. With 10 bytes, position 8 and size 4, 2 bytes are copied and the position
  // becomes 10.
  if (pos_ >= len || size == 0) return std::size_t{0};
  std::size_t n = std::min<std::size_t>(size, static_cast<std::size_t>(len - pos_));
  std::memcpy(buf, content_->data() + pos_, n);
  pos_ += static_cast<std::int64_t>(n);
  return n;
}

// A failed seek leaves the position unchanged. There is no upper limit: a position past the end is
// accepted and the next Read returns 0.
support::Result<std::int64_t> file::Seek(std::int64_t offset, int whence) {
  if (support::Error err = Readable("seek")) return std::unexpected(err);
  std::int64_t base = 0;
  switch (whence) {
    case 0: base = 0; break;
    case 1: base = pos_; break;
    case 2: base = static_cast<std::int64_t>(content_->size()); break;
    default: return std::unexpected(support::New("bytes.Reader.Seek: invalid whence"));
  }
  std::int64_t next = base + offset;
  if (next < 0) return std::unexpected(support::New("bytes.Reader.Seek: negative position"));
  pos_ = next;
  return next;
}

// No position is kept between calls, so each one starts at the first entry. With three entries, a
// count of 3 returns them all without an error, and 5 returns them with ErrEOF.
DirPage file::ReadDir(int count) const {
  if (count <= 0) return {dirMemo_, {}};
  if (static_cast<std::size_t>(count) <= dirMemo_.size()) {
    return {std::vector<FileInfo>(dirMemo_.begin(), dirMemo_.begin() + count), {}};
  }
  return {dirMemo_, ErrEOF};
}

support::Error file::Close() {
  closed_ = true;
  // Gives up this handle's share of the buffer; the node and other handles keep theirs.
  content_ = std::make_shared<const std::string>();
  return {};
}

// ---- MemFS ----

MemFS::MemFS() : mut_(std::make_shared<std::shared_mutex>()), root_(NewDir("", "/")), canonicalRoot_(root_) {}

// For sub views. Sharing ownership of the nodes and the mutex lets a view outlive the store it
// came from.
MemFS::MemFS(std::shared_ptr<fsNode> root, std::shared_ptr<fsNode> canonicalRoot, std::shared_ptr<std::shared_mutex> mut)
    : mut_(std::move(mut)), root_(std::move(root)), canonicalRoot_(std::move(canonicalRoot)) {}

std::shared_ptr<MemFS> NewMemFS() { return std::make_shared<MemFS>(); }

// The caller must hold the lock. A path without elements, such as "/" or ".", gives the view's own
// root.
support::Result<std::shared_ptr<fsNode>> MemFS::resolve(std::string_view op, std::string_view path) const {
  std::string cleaned = support::fs::Clean(path);
  auto els = Elements(cleaned);
  if (!els) return Fail(op, path, els.error());
  std::shared_ptr<fsNode> cur = root_;
  for (std::string_view el : *els) {
    auto it = cur->children.find(el);
    if (it == cur->children.end()) return Fail(op, path, ErrNotExist);
    cur = it->second;
  }
  return cur;
}

support::Result<std::unique_ptr<File>> MemFS::Open(std::string_view path) const {
  auto f = OpenFile(path);
  if (!f) return std::unexpected(f.error());
  return std::unique_ptr<File>(std::move(*f));
}

support::Result<std::unique_ptr<file>> MemFS::OpenFile(std::string_view path) const {
  std::shared_lock lock(*mut_);
  auto n = resolve("open", path);
  if (!n) return std::unexpected(n.error());
  // Taken while the lock is held, so content and listing belong to the same moment.
  return std::make_unique<file>(*n, (*n)->content, Listing(**n));
}

support::Result<FileInfo> MemFS::Stat(std::string_view path) const {
  std::shared_lock lock(*mut_);
  auto n = resolve("stat", path);
  if (!n) return std::unexpected(n.error());
  return (*n)->Info();
}

support::Result<std::shared_ptr<const View>> MemFS::Sub(std::string_view dir) const {
  auto sub = SubFS(dir);
  if (!sub) return std::unexpected(sub.error());
  return std::shared_ptr<const View>(std::move(*sub));
}

support::Result<std::shared_ptr<MemFS>> MemFS::SubFS(std::string_view dir) const {
  std::shared_lock lock(*mut_);
  auto n = resolve("sub", dir);
  if (!n) return std::unexpected(n.error());
  // The constructor is private, so make_shared cannot call it. The canonical root is passed on
  // unchanged, so a view of a view still knows the whole tree's root.
  return std::shared_ptr<MemFS>(new MemFS(*n, canonicalRoot_, mut_));
}

support::Result<std::string> MemFS::ReadFile(std::string_view path) const {
  std::shared_lock lock(*mut_);
  auto n = resolve("readfile", path);
  if (!n) return std::unexpected(n.error());
  return std::string(*(*n)->content);
}

support::Result<std::vector<FileInfo>> MemFS::ReadDir(std::string_view path) const {
  std::shared_lock lock(*mut_);
  auto n = resolve("readdir", path);
  if (!n) return std::unexpected(n.error());
  if (!((*n)->mode & kModeDir)) return Fail("readdir", path, support::Errorf("%w: not a directory", ErrInvalid));
  return Listing(**n);
}

support::Error MemFS::WriteBytes(std::string_view path, std::string data, FileMode mode) {
  std::unique_lock lock(*mut_);
  std::string cleaned = support::fs::Clean(path);
  auto els = Elements(cleaned);
  if (!els) return Fail("writebytes", path, els.error()).error();
  // No elements means the root itself, which has no parent entry to write to.
  if (els->empty()) return Fail("writebytes", path, ErrInvalid).error();
  std::shared_ptr<fsNode> parent = root_;
  // Stops before the last element: for "a/b/f" it walks "a" and "b" and leaves "f" as the name.
  // Missing parents are an error and are not created.
  for (std::size_t i = 0; i + 1 < els->size(); ++i) {
    auto it = parent->children.find((*els)[i]);
    if (it == parent->children.end()) return Fail("writebytes", path, ErrNotExist).error();
    parent = it->second;
  }
  std::string_view name = els->back();
  auto now = std::chrono::system_clock::now();
  if (auto it = parent->children.find(name); it != parent->children.end()) {
    fsNode& existing = *it->second;
    // Tested before the write bits: a directory made with 0555 has none and would otherwise be
    // reported as a permission error.
    if (existing.mode & kModeDir) {
      return Fail("writebytes", path, support::Errorf("%w: is a directory", ErrExist)).error();
    }
    // One write bit of the three is enough: 0644 & 0222 is 0200, while 0444 & 0222 is 0. The
    // `mode` argument plays no part for an existing file.
    if ((existing.mode & 0222u) == 0) return Fail("writebytes", path, ErrPermission).error();
    existing.content = std::make_shared<const std::string>(std::move(data));
    existing.modtime = now;
    return {};
  }
  auto n = std::make_shared<fsNode>();
  n->name = std::string(name);
  // Built from the parent's stored path, so it is the path in the whole tree even when written
  // through a sub view.
  n->path = support::fs::Join(parent->path, name);
  n->content = std::make_shared<const std::string>(std::move(data));
  n->mode = mode;
  n->modtime = now;
  parent->children.emplace(n->name, n);
  return {};
}

// Existing directories are accepted, so repeating a call succeeds. A file in the way can only be
// met before the first directory is made, as new ones are empty, so a failed call changes nothing.
support::Error MemFS::MkdirAll(std::string_view path) {
  std::unique_lock lock(*mut_);
  std::string cleaned = support::fs::Clean(path);
  auto els = Elements(cleaned);
  if (!els) return Fail("mkdirall", path, els.error()).error();
  // Elements drops the leading slash, so the choice of root has to look at the cleaned string.
  std::shared_ptr<fsNode> cur = cleaned.starts_with('/') ? canonicalRoot_ : root_;
  for (std::string_view el : *els) {
    auto it = cur->children.find(el);
    if (it != cur->children.end()) {
      if (!(it->second->mode & kModeDir)) return Fail("mkdirall", path, ErrExist).error();
      cur = it->second;
      continue;
    }
    auto dir = NewDir(std::string(el), support::fs::Join(cur->path, el));
    cur->children.emplace(dir->name, dir);
    cur = dir;
  }
  return {};
}

}  // namespace core::fsextras
