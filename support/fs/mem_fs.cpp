// An in-memory file system that answers as the operating system's does: the same errors for
// the same calls, links followed by the same rules, entries in name order.
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>

#include "support/fs/fs.h"

namespace support::fs {
namespace {

// One entry of the tree. The type decides which of data, children and target is used, and it is
// set before the node is linked into a folder. Nodes do not know their own name or parent: the
// name is the key in the parent's children.
struct MemNode {
  FileType type = FileType::Regular;
  std::uint32_t mode = 0;
  std::int64_t mtime = 0;
  // File contents are shared with open readers, who keep the version they opened.
  std::shared_ptr<const std::string> data;
  std::map<std::string, std::shared_ptr<MemNode>, std::less<>> children;
  std::string target;  // of a link
};
using MemNodePtr = std::shared_ptr<MemNode>;

std::int64_t NowNano() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

FileInfo DescribeNode(std::string name, const MemNode& node) {
  FileInfo info;
  info.Name = std::move(name);
  info.Type = node.type;
  info.Mode = node.mode;
  info.ModTimeUnixNano = node.mtime;
  switch (node.type) {
    case FileType::Regular: info.Size = node.data ? static_cast<std::int64_t>(node.data->size()) : 0; break;
    case FileType::Symlink: info.Size = static_cast<std::int64_t>(node.target.size()); break;
    default: info.Size = 4096; break;  // what a folder reports on disk
  }
  return info;
}

// Where a path leads: the folder holding the last element, its name there, and the node
// itself (null when the folder has no such entry).
struct Location {
  // Null, with an empty name, when the walk ended on ".", ".." or slashes alone. The node is then
  // set, and callers must rule this case out before they touch the parent.
  MemNodePtr parent;
  std::string name;
  MemNodePtr node;
};

class MemFile final : public File {
 public:
  // Takes the contents as they were at opening. WriteFile swaps the node's pointer instead of
  // changing the string, so this reader goes on with the old text.
  MemFile(std::string name, MemNodePtr node, std::shared_ptr<const std::string> data)
      : name_(std::move(name)), node_(std::move(node)), data_(std::move(data)) {}
  Result<std::size_t> Read(std::span<char> buf) override {
    if (node_->type == FileType::Directory) return std::unexpected(MakePathError("read", name_, EISDIR));
    // offset_ grows by at most what is left, so the subtraction cannot wrap. With 10 bytes and a
    // buffer of 4, successive calls return 4, 4, 2 and then 0, which marks the end.
    std::size_t left = data_ ? data_->size() - offset_ : 0;
    std::size_t n = std::min(left, buf.size());
    if (n > 0) std::copy_n(data_->data() + offset_, n, buf.data());
    offset_ += n;
    return n;
  }
  Result<FileInfo> Stat() override {
    FileInfo info = DescribeNode(Base(name_), *node_);
    // The size comes from the version this reader holds, while mode and time come from the node,
    // which a later WriteFile may have updated.
    if (node_->type == FileType::Regular) info.Size = data_ ? static_cast<std::int64_t>(data_->size()) : 0;
    return info;
  }
  const std::string& Name() const override { return name_; }

 private:
  std::string name_;
  MemNodePtr node_;
  std::shared_ptr<const std::string> data_;
  std::size_t offset_ = 0;
};

class MemFS final : public FS {
 public:
  MemFS() : root_(std::make_shared<MemNode>()) {
    root_->type = FileType::Directory;
    root_->mode = kDirMode;
    root_->mtime = NowNano();
  }

  Result<std::unique_ptr<File>> Open(std::string_view path) override {
    std::lock_guard lock(mu_);
    auto loc = Resolve(path, true);
    if (!loc) return std::unexpected(MakePathError("open", std::string(path), loc.error()));
    if (!loc->node) return std::unexpected(MakePathError("open", std::string(path), ENOENT));
    // A folder opens too; it is Read that answers EISDIR.
    return std::make_unique<MemFile>(std::string(path), loc->node, loc->node->data);
  }

  Result<std::string> ReadFile(std::string_view path) override {
    std::shared_ptr<const std::string> data;
    {
      std::lock_guard lock(mu_);
      auto loc = Resolve(path, true);
      if (!loc) return std::unexpected(MakePathError("open", std::string(path), loc.error()));
      if (!loc->node) return std::unexpected(MakePathError("open", std::string(path), ENOENT));
      if (loc->node->type == FileType::Directory) return std::unexpected(MakePathError("read", std::string(path), EISDIR));
      // Only the pointer is taken under the lock. The text is copied after the lock is released,
      // and a write in between replaces the node's pointer without touching this string.
      data = loc->node->data;
    }
    return data ? *data : std::string();
  }

  Error WriteFile(std::string_view path, std::string_view data, std::uint32_t mode) override {
    // Refused before the walk, since Resolve would report a missing "new/" as a free place named
    // "new" and a plain file would be created there.
    if (!path.empty() && path.back() == '/') return MakePathError("open", std::string(path), EISDIR);
    std::lock_guard lock(mu_);
    auto loc = Resolve(path, true);
    if (!loc) return MakePathError("open", std::string(path), loc.error());
    if (loc->node && loc->node->type == FileType::Directory) return MakePathError("open", std::string(path), EISDIR);
    if (!loc->node) {
      if (loc->name.empty()) return MakePathError("open", std::string(path), EISDIR);
      auto node = std::make_shared<MemNode>();
      // Keeps the permission, setuid, setgid and sticky bits: 0100644 becomes 0644. An existing
      // file keeps its mode, as this branch runs only for a new one.
      node->mode = mode & 07777;
      // For a dangling link, Resolve has followed it, so parent and name are those of the missing
      // target and the file is created there.
      loc->parent->children[loc->name] = node;
      loc->parent->mtime = NowNano();
      loc->node = node;
    }
    loc->node->data = std::make_shared<const std::string>(data);
    loc->node->mtime = NowNano();
    return {};
  }

  Error WriteFileAtomic(std::string_view path, std::string_view data, std::uint32_t mode) override {
    if (!path.empty() && path.back() == '/') return MakePathError("open", std::string(path), EISDIR);
    std::lock_guard lock(mu_);
    auto loc = Resolve(path, true);  // a final link is written through, as on disk
    if (!loc) return MakePathError("open", std::string(path), loc.error());
    // Must come before the parent is used, which is null for paths such as "/" or "..".
    if (loc->name.empty()) return MakePathError("open", std::string(path), EISDIR);
    if (loc->node && loc->node->type == FileType::Directory) return MakePathError("rename", std::string(path), EISDIR);
    auto node = std::make_shared<MemNode>();
    // An existing file's mode wins over the argument: a 0600 file rewritten with 0644 stays 0600.
    node->mode = loc->node && loc->node->type == FileType::Regular ? loc->node->mode : (mode & 07777);
    node->data = std::make_shared<const std::string>(data);
    node->mtime = NowNano();
    // Puts a new node in the entry, as a rename would, where WriteFile changes the node in place.
    // A file opened earlier keeps the old node along with the old data.
    loc->parent->children[loc->name] = node;
    loc->parent->mtime = node->mtime;
    return {};
  }

  Result<FileInfo> Stat(std::string_view path) override { return StatWith(path, true, "stat"); }
  Result<FileInfo> Lstat(std::string_view path) override { return StatWith(path, false, "lstat"); }

  Result<std::vector<FileInfo>> ReadDir(std::string_view path) override {
    std::lock_guard lock(mu_);
    auto loc = Resolve(path, true);
    if (!loc) return std::unexpected(MakePathError("open", std::string(path), loc.error()));
    if (!loc->node) return std::unexpected(MakePathError("open", std::string(path), ENOENT));
    if (loc->node->type != FileType::Directory) return std::unexpected(MakePathError("open", std::string(path), ENOTDIR));
    std::vector<FileInfo> out;
    out.reserve(loc->node->children.size());
    // Children are described as they are, so a link is listed as a link and not as its target.
    for (const auto& [name, child] : loc->node->children) out.push_back(DescribeNode(name, *child));
    return out;
  }

  Error Mkdir(std::string_view path, std::uint32_t mode) override {
    std::lock_guard lock(mu_);
    // The last link is not followed, so a dangling link already counts as existing and gives
    // EEXIST. Paths like "/" or "a/.." have a node as well and stop there, before the null parent
    // is used.
    auto loc = Resolve(path, false);
    if (!loc) return MakePathError("mkdir", std::string(path), loc.error());
    if (loc->node) return MakePathError("mkdir", std::string(path), EEXIST);
    auto node = std::make_shared<MemNode>();
    node->type = FileType::Directory;
    node->mode = mode & 07777;
    node->mtime = NowNano();
    loc->parent->children[loc->name] = node;
    loc->parent->mtime = node->mtime;
    return {};
  }

  Error Remove(std::string_view path) override {
    std::lock_guard lock(mu_);
    auto loc = Resolve(path, false);
    if (!loc) return MakePathError("remove", std::string(path), loc.error());
    if (!loc->node) return MakePathError("remove", std::string(path), ENOENT);
    // An empty name means there is no entry to erase: EBUSY when the walk ended at the root,
    // EINVAL for another folder reached through "." or "..".
    if (loc->name.empty()) return MakePathError("remove", std::string(path), loc->node == root_ ? EBUSY : EINVAL);
    if (loc->node->type == FileType::Directory && !loc->node->children.empty()) {
      return MakePathError("remove", std::string(path), ENOTEMPTY);
    }
    // Drops the tree's reference only; an open MemFile holds its own and can still be read.
    loc->parent->children.erase(loc->name);
    loc->parent->mtime = NowNano();
    return {};
  }

  Error RemoveAll(std::string_view path) override {
    if (path.empty()) return {};
    // "tree/" is the entry "tree": a trailing slash must neither pick a child nor follow a link.
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    std::string base = Base(path);
    if (base == "." || base == "..") return MakePathError("remove", std::string(path), EINVAL);
    if (base == "/") return MakePathError("remove", std::string(path), EBUSY);
    std::lock_guard lock(mu_);
    auto loc = Resolve(path, false);
    if (!loc) {
      // A path that leads nowhere is already removed, so a missing or non-folder element on the
      // way counts as success.
      if (loc.error() == ENOENT || loc.error() == ENOTDIR) return {};
      return MakePathError("remove", std::string(path), loc.error());
    }
    if (!loc->node) return {};
    // Erasing the one entry releases the whole subtree with it. A link goes alone, its target
    // stays.
    loc->parent->children.erase(loc->name);
    loc->parent->mtime = NowNano();
    return {};
  }

  Error Rename(std::string_view from, std::string_view to) override {
    std::string f(from), t(to);
    std::lock_guard lock(mu_);
    auto src = Resolve(from, false);
    if (!src) return MakePathError("rename", f, src.error(), t);
    if (!src->node) return MakePathError("rename", f, ENOENT, t);
    auto dst = Resolve(to, false);
    if (!dst) return MakePathError("rename", f, dst.error(), t);
    if (src->name.empty() || dst->name.empty()) return MakePathError("rename", f, EBUSY, t);
    // A node sits under one entry only, so equal nodes mean both paths name the same entry and
    // there is nothing to do. Without this return, a non-empty folder renamed to itself would fail
    // with ENOTEMPTY.
    if (src->node == dst->node) return {};
    const bool srcDir = src->node->type == FileType::Directory;
    if (dst->node) {
      const bool dstDir = dst->node->type == FileType::Directory;
      if (srcDir && !dstDir) return MakePathError("rename", f, ENOTDIR, t);
      if (!srcDir && dstDir) return MakePathError("rename", f, EISDIR, t);
      if (dstDir && !dst->node->children.empty()) return MakePathError("rename", f, ENOTEMPTY, t);
    }
    // Moving "/a" to "/a/b/c" would cut the folder off from the root and make it its own
    // descendant. Contains also matches the folder itself, which covers "/a" to "/a/x".
    if (srcDir && Contains(src->node, dst->parent)) return MakePathError("rename", f, EINVAL, t);
    MemNodePtr node = src->node;
    src->parent->children.erase(src->name);
    dst->parent->children[dst->name] = node;
    src->parent->mtime = dst->parent->mtime = NowNano();
    return {};
  }

  Error Symlink(std::string_view target, std::string_view link) override {
    std::string t(target), l(link);
    std::lock_guard lock(mu_);
    auto loc = Resolve(link, false);
    if (!loc) return MakePathError("symlink", t, loc.error(), l);
    if (loc->node) return MakePathError("symlink", t, EEXIST, l);
    if (t.empty()) return MakePathError("symlink", t, ENOENT, l);
    auto node = std::make_shared<MemNode>();
    node->type = FileType::Symlink;
    node->mode = 0777;
    // Stored as given and not checked, so a link may dangle. Resolve interprets it anew on each
    // walk.
    node->target = t;
    node->mtime = NowNano();
    loc->parent->children[loc->name] = node;
    return {};
  }

  Result<std::string> Readlink(std::string_view path) override {
    std::lock_guard lock(mu_);
    auto loc = Resolve(path, false);
    if (!loc) return std::unexpected(MakePathError("readlink", std::string(path), loc.error()));
    if (!loc->node) return std::unexpected(MakePathError("readlink", std::string(path), ENOENT));
    if (loc->node->type != FileType::Symlink) return std::unexpected(MakePathError("readlink", std::string(path), EINVAL));
    return loc->node->target;
  }

  std::string TempDir() override {
    std::lock_guard lock(mu_);
    // The folder is made on first request; an entry already named "tmp" is left as it is.
    if (root_->children.find("tmp") == root_->children.end()) {
      auto node = std::make_shared<MemNode>();
      node->type = FileType::Directory;
      node->mode = 01777;
      node->mtime = NowNano();
      root_->children["tmp"] = node;
    }
    return "/tmp";
  }

 private:
  Result<FileInfo> StatWith(std::string_view path, bool follow, const char* op) {
    std::lock_guard lock(mu_);
    auto loc = Resolve(path, follow);
    if (!loc) return std::unexpected(MakePathError(op, std::string(path), loc.error()));
    if (!loc->node) return std::unexpected(MakePathError(op, std::string(path), ENOENT));
    // The name is taken from the path asked for, even when a link was followed: Stat of a link
    // "/l" to "/a/b" reports "l".
    return DescribeNode(Base(path), *loc->node);
  }

  // Compares nodes by identity and goes down through real folders only. The recursion ends because
  // Rename refuses to create a cycle.
  static bool Contains(const MemNodePtr& dir, const MemNodePtr& node) {
    if (dir == node) return true;
    for (const auto& [name, child] : dir->children) {
      if (child->type == FileType::Directory && Contains(child, node)) return true;
    }
    return false;
  }

  // Walks `path` element by element as the kernel does: ".." goes to the folder actually
  // reached, links met on the way are followed (the last one only when `followLast`), a
  // missing folder on the way is ENOENT, a non-folder on the way ENOTDIR. Fails with an errno.
  std::expected<Location, int> Resolve(std::string_view path, bool followLast) const {
    if (path.empty()) return std::unexpected(ENOENT);
    std::vector<std::string> pending;  // elements still to walk, last one first
    // Splits on slashes, drops empty pieces and appends the rest in reverse, so that the next
    // element is at the back: "a//b/" adds "b", then "a". A link's target pushed this way is
    // walked before what remained of the path.
    auto push = [&pending](std::string_view p) {
      std::vector<std::string> parts;
      std::size_t i = 0;
      while (i <= p.size()) {
        std::size_t j = p.find('/', i);
        if (j == std::string_view::npos) j = p.size();
        if (j > i) parts.emplace_back(p.substr(i, j - i));
        i = j + 1;
      }
      pending.insert(pending.end(), parts.rbegin(), parts.rend());
    };
    // A trailing slash asks for a folder and follows a final link, as on disk.
    bool wantDir = path.back() == '/';
    push(path);
    // The folders from the root down to the current one, which is how ".." finds its parent. With
    // "/l" linking to "/a/b", "/l/.." walks a and b, then pops b and ends in "/a".
    std::vector<MemNodePtr> stack{root_};
    int hops = 0;
    while (!pending.empty()) {
      std::string part = std::move(pending.back());
      pending.pop_back();
      const bool last = pending.empty();
      MemNodePtr dir = stack.back();
      // Catches a plain file pushed on the previous turn: "/f/x" fails here when f is a file.
      if (dir->type != FileType::Directory) return std::unexpected(ENOTDIR);
      if (part == ".") {
        if (last) return Location{nullptr, "", dir};
        continue;
      }
      if (part == "..") {
        // The root always stays on the stack, so ".." at the top remains there.
        if (stack.size() > 1) stack.pop_back();
        if (last) return Location{nullptr, "", stack.back()};
        continue;
      }
      auto it = dir->children.find(part);
      if (it == dir->children.end()) {
        if (!last) return std::unexpected(ENOENT);
        // Not an error: a missing last element is reported with its folder and name, so that
        // callers can create it.
        return Location{dir, part, nullptr};
      }
      MemNodePtr node = it->second;
      if (node->type == FileType::Symlink && (!last || followLast || wantDir)) {
        // Counts links over the whole walk, targets included, which ends a link that points to
        // itself.
        if (++hops > kMaxLinkHops) return std::unexpected(ELOOP);
        // An absolute target restarts at the root. A relative one continues from the folder
        // holding the link, since the link itself was never pushed.
        if (!node->target.empty() && node->target[0] == '/') stack.resize(1);
        const bool wasLast = last;
        push(node->target);
        // A target made of slashes alone, such as "/", adds no elements, so the walk is already at
        // its end.
        if (wasLast && pending.empty()) return Location{nullptr, "", stack.back()};
        continue;
      }
      if (last) {
        // "f/" fails for a file, while a missing "new/" has returned above, which lets Mkdir
        // accept it.
        if (wantDir && node->type != FileType::Directory) return std::unexpected(ENOTDIR);
        return Location{dir, part, node};
      }
      stack.push_back(node);
    }
    // Only "/" (or slashes alone) ends here.
    return Location{nullptr, "", stack.back()};
  }

  // Guards the tree under root_. It is not recursive: Resolve and Contains expect the caller to
  // hold it, while StatWith takes it itself.
  mutable std::mutex mu_;
  MemNodePtr root_;
};

}  // namespace

std::unique_ptr<FS> NewMemFS() { return std::make_unique<MemFS>(); }

}  // namespace support::fs
