/*
 * Presents a template tree through the general file system interface. A read operation cleans the
 * path, asks the tree, turns entries into file information in one shared helper, and rewords
 * errors so that they carry the path as the caller wrote it. Operations that would change
 * something never reach the tree and fail at once.
 */
#include "generator/pkg/jstemplate/tree_fs.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/pkg/templates/tree.h"
#include "support/fs/fs.h"

namespace generator::jstemplate {
namespace {

namespace fs = support::fs;
namespace tpl = generator::templates;

// The mask keeps the permission bits alone, as the kind of entry is reported in `Type`: a folder's
// 040755 becomes 0755. Folders have size 0.
fs::FileInfo InfoOf(const tpl::TemplateFile& f) {
  fs::FileInfo info;
  info.Name = f.Name();
  info.Type = f.IsDir() ? fs::FileType::Directory : fs::FileType::Regular;
  info.Mode = f.Mode() & 07777;
  info.Size = f.IsDir() ? 0 : f.Size();
  return info;
}

// `Name` returns the path as it was passed to `Open`, while `Stat` gives the entry's own name: for
// "./a//b" these are "./a//b" and "b".
class TreeFile final : public fs::File {
 public:
  TreeFile(tpl::TemplateFile file, std::string name) : file_(std::move(file)), name_(std::move(name)) {}
  support::Result<std::size_t> Read(std::span<char> buf) override { return file_.Read(buf); }
  support::Result<fs::FileInfo> Stat() override { return InfoOf(file_); }
  const std::string& Name() const override { return name_; }

 private:
  tpl::TemplateFile file_;
  std::string name_;
};

class TreeFS final : public fs::FS {
 public:
  explicit TreeFS(tpl::TemplateFileSystem tree) : tree_(std::move(tree)) {}

  support::Result<std::unique_ptr<fs::File>> Open(std::string_view path) override {
    // Cleaning works on the text alone, so "a/../b" is "b" whether or not "a" exists. The original
    // path is kept for the file's name and for errors.
    auto f = tree_.Open(fs::Clean(path));
    if (!f) return std::unexpected(Renamed("open", path, f.error()));
    return std::make_unique<TreeFile>(std::move(*f), std::string(path));
  }
  support::Result<std::string> ReadFile(std::string_view path) override {
    auto text = tree_.ReadFile(fs::Clean(path));
    // Reported as "open", the step at which reading an absent file fails on an ordinary file
    // system.
    if (!text) return std::unexpected(Renamed("open", path, text.error()));
    return text;
  }
  support::Result<fs::FileInfo> Stat(std::string_view path) override {
    // The opened entry carries its own metadata, so opening it is enough and nothing is read.
    auto f = tree_.Open(fs::Clean(path));
    if (!f) return std::unexpected(Renamed("stat", path, f.error()));
    return InfoOf(*f);
  }
  support::Result<fs::FileInfo> Lstat(std::string_view path) override {
    // The same lookup as `Stat`, as there are no links to follow; only the operation named in the
    // error differs.
    auto f = tree_.Open(fs::Clean(path));
    if (!f) return std::unexpected(Renamed("lstat", path, f.error()));
    return InfoOf(*f);
  }
  support::Result<std::vector<fs::FileInfo>> ReadDir(std::string_view path) override {
    auto list = tree_.ReadDir(fs::Clean(path));
    if (!list) return std::unexpected(Renamed("open", path, list.error()));
    std::vector<fs::FileInfo> out;
    out.reserve(list->size());
    for (const auto& f : *list) out.push_back(InfoOf(f));
    return out;
  }
  // This fails for every path. The entry is opened first so that an absent path gives its own
  // error, and an existing one gives EINVAL, as POSIX does for something that is not a link.
  support::Result<std::string> Readlink(std::string_view path) override {
    auto f = tree_.Open(fs::Clean(path));
    if (!f) return std::unexpected(Renamed("readlink", path, f.error()));
    return std::unexpected(fs::MakePathError("readlink", std::string(path), EINVAL));
  }
  // The path is not looked up here or in the operations below, so even an absent or malformed one
  // is answered with "read-only file system".
  support::Error WriteFile(std::string_view path, std::string_view, std::uint32_t) override { return ReadOnly("open", path); }
  support::Error WriteFileAtomic(std::string_view path, std::string_view, std::uint32_t) override {
    return ReadOnly("open", path);
  }
  support::Error Mkdir(std::string_view path, std::uint32_t) override { return ReadOnly("mkdir", path); }
  support::Error Remove(std::string_view path) override { return ReadOnly("remove", path); }
  support::Error RemoveAll(std::string_view path) override { return ReadOnly("unlinkat", path); }
  support::Error Rename(std::string_view from, std::string_view) override { return ReadOnly("rename", from); }
  // The error names the link that would be created, not its target.
  support::Error Symlink(std::string_view, std::string_view link) override { return ReadOnly("symlink", link); }
  // A folder of the host, not an entry of this tree.
  std::string TempDir() override { return "/tmp"; }

 private:
  static support::Error ReadOnly(std::string op, std::string_view path) {
    return fs::MakePathError(std::move(op), std::string(path), EROFS);
  }
  // The tree's error for `op` on the path as the caller gave it.
  static support::Error Renamed(std::string op, std::string_view path, const support::Error& err) {
    // As the other file systems word them (and match the sentinels through the error number).
    if (support::Is(err, fs::ErrInvalid)) return fs::MakePathError(std::move(op), std::string(path), EINVAL);
    if (support::Is(err, fs::ErrNotExist)) return fs::MakePathError(std::move(op), std::string(path), ENOENT);
    // Other failures keep the tree's own wording, without the caller's operation and path.
    return err;
  }

  tpl::TemplateFileSystem tree_;
};

}  // namespace

std::shared_ptr<fs::FS> NewTemplateTreeFS(tpl::TemplateFileSystem tree) { return std::make_shared<TreeFS>(std::move(tree)); }

}  // namespace generator::jstemplate
