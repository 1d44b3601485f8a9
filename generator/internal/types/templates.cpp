/*
 * Holds the process's template tree in one slot behind a mutex and offers a tree backed by a disk
 * folder. Disk reads and folder checks by path go through the path cleaner first, and only its
 * result is joined to the root. The slot starts with the built-in tree and changes only through
 * the setter.
 */
#include "generator/internal/types/templates.h"

#include <mutex>
#include <vector>

#include "generator/pkg/templates/tree.h"
#include "support/fs/fs.h"

namespace generator::types {
namespace {

support::Error NotExist(std::string_view path) {
  return support::fs::MakePathError("open", std::string(path), support::fs::ErrNotExist);
}

class DiskTree final : public TemplateTree {
 public:
  explicit DiskTree(std::string root) : root_(std::move(root)) {}
  support::Result<std::string> ReadFile(std::string_view path) const override {
    std::string clean = CleanTreePath(path);
    // An empty result covers refused paths and also paths that name the root itself, such as "."
    // or "a/..".
    if (clean.empty()) return std::unexpected(NotExist(path));
    auto& os = support::fs::OS();
    std::string full = root_ + "/" + clean;
    auto info = os.Stat(full);
    if (!info) return std::unexpected(info.error());
    // A folder is reported like a missing file, so callers have one error to test for.
    if (info->IsDir()) return std::unexpected(NotExist(path));
    return os.ReadFile(full);
  }
  bool IsDir(std::string_view path) const override {
    std::string clean = CleanTreePath(path);
    if (clean.empty()) return false;
    auto info = support::fs::OS().Stat(root_ + "/" + clean);
    return info && info->IsDir();
  }
  std::vector<std::string> TemplateNames() const override {
    std::vector<std::string> out;
    auto entries = support::fs::OS().ReadDir(root_ + "/templates");
    if (!entries) return out;
    for (const auto& e : *entries) {
      if (e.IsDir()) out.push_back(e.Name);
    }
    return out;
  }

 private:
  std::string root_;
};

std::mutex& TreeMu() {
  static std::mutex mu;
  return mu;
}
TemplateTreePtr& TreeSlot() {
  // Filled on the first call, which happens with the mutex held by the two functions below.
  static TemplateTreePtr tree = templates::BuiltinTree();
  return tree;
}

}  // namespace

std::string CleanTreePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) return {};
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      // Climbing is judged part by part: "a/../b" gives "b", while "a/../../b" finds no part left
      // to drop and is refused.
      if (parts.empty()) return {};
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (std::string_view p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

TemplateTreePtr Templates() {
  std::lock_guard lock(TreeMu());
  // The shared pointer is copied before the lock is released, so a later swap cannot free a tree
  // still in use.
  return TreeSlot();
}

void SetTemplateTree(TemplateTreePtr tree) {
  std::lock_guard lock(TreeMu());
  TreeSlot() = tree ? std::move(tree) : TemplateTreePtr(templates::BuiltinTree());
}

TemplateTreePtr DiskTemplateTree(std::string root) { return std::make_shared<DiskTree>(std::move(root)); }

}  // namespace generator::types
