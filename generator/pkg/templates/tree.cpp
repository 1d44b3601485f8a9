/*
 * Unpacks a gzip-compressed tar held in memory into a map from full path to TreeEntry, then
 * answers lookups from that map. FromArchive works in two stages: it first adds the files and
 * folders, including folders the archive only implies, and then links each entry to its parent and
 * sorts the children. Children are raw pointers into the map, which works because std::map does
 * not move its nodes and the finished tree is handed out as const. BuiltinTree and
 * BuiltinTreeError share one result, computed on first use.
 */
#include "generator/pkg/templates/tree.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <mutex>

#include "support/fs/fs.h"

extern "C" {
extern const char vantorel_templates_tgz[];
extern const char vantorel_templates_tgz_end[];
}

namespace generator::templates {

namespace {

support::Error NotExist(std::string_view op, std::string_view path) {
  return support::fs::MakePathError(std::string(op), std::string(path), support::fs::ErrNotExist);
}

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

}  // namespace

// Walks the path one element at a time. A leading, doubled or trailing slash shows up as an empty
// element: "a/" gives "a" and then "", which fails.
bool ValidPath(std::string_view path) {
  if (path == ".") return true;
  if (path.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t end = path.find('/', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

PackedTree::PackedTree(std::string_view root) : root_(root) {
  entries_["."] = TreeEntry{.Path = ".", .IsDir = true, .Mode = 0, .Content = {}, .Children = {}};
  entries_[root_] = TreeEntry{.Path = root_, .IsDir = true, .Mode = 0, .Content = {}, .Children = {}};
  entries_["."].Children.push_back(&entries_.find(root_)->second);
}

std::shared_ptr<const PackedTree> PackedTree::Empty(std::string_view root) {
  return std::shared_ptr<const PackedTree>(new PackedTree(root));
}

support::Result<std::shared_ptr<const PackedTree>> PackedTree::FromArchive(std::string_view gzippedTar,
                                                                           std::string_view root) {
  if (!ValidPath(root) || root.find('/') != std::string_view::npos || root == ".") {
    return std::unexpected(support::Errorf("template tree: invalid root %q", std::string(root)));
  }
  std::shared_ptr<PackedTree> tree(new PackedTree(root));
  // The constructor already linked the root under ".", and the linking pass below links it again;
  // without this clear it would be listed twice.
  tree->entries_.find(".")->second.Children.clear();

  std::unique_ptr<archive, ArchiveCloser> ar(archive_read_new());
  if (!ar) return std::unexpected(support::New("template tree: out of memory"));
  archive_read_support_filter_gzip(ar.get());
  archive_read_support_format_tar(ar.get());
  if (archive_read_open_memory(ar.get(), gzippedTar.data(), gzippedTar.size()) != ARCHIVE_OK) {
    return std::unexpected(support::Errorf("template tree: %s", archive_error_string(ar.get())));
  }
  // Folders the archive implies but does not list get their own entry.
  auto addFolder = [&](const std::string& path) {
    // An existing entry is left as it is, so a folder may be listed after its contents or more
    // than once; false means the path is already a file.
    auto [it, fresh] = tree->entries_.try_emplace(path);
    if (fresh) it->second = TreeEntry{.Path = path, .IsDir = true, .Mode = kModeDir | 0755, .Content = {}, .Children = {}};
    return it->second.IsDir;
  };
  archive_entry* entry = nullptr;
  while (true) {
    int rc = archive_read_next_header(ar.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    // Warnings do not stop the unpacking; codes below ARCHIVE_WARN do.
    if (rc < ARCHIVE_WARN) return std::unexpected(support::Errorf("template tree: %s", archive_error_string(ar.get())));
    const char* raw = archive_entry_pathname(entry);
    std::string path = raw ? raw : "";
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // "./templates/" has become "./templates" by now and becomes "templates" here: the root
    // itself, which is skipped because the constructor added it.
    if (path.starts_with("./")) path.erase(0, 2);
    if (path == root) continue;
    // The slash test keeps out a sibling that merely shares the prefix: "templates2/x" starts with
    // "templates" but has a 2 where the slash must be.
    if (!path.starts_with(root) || path.size() <= root.size() || path[root.size()] != '/' || !ValidPath(path)) {
      return std::unexpected(support::Errorf("template tree: entry %q lies outside %s", path, std::string(root)));
    }
    // For "templates/go/readme/a.stmpl" this adds "templates/go" and then "templates/go/readme";
    // the search starts past the root's own slash.
    for (std::size_t slash = path.find('/', root.size() + 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      if (!addFolder(path.substr(0, slash))) {
        return std::unexpected(support::Errorf("template tree: %q lies below a file", path));
      }
    }
    auto type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) {
      if (!addFolder(path)) return std::unexpected(support::Errorf("template tree: %q is a file and a folder", path));
      continue;
    }
    if (type != AE_IFREG) return std::unexpected(support::Errorf("template tree: %q is neither a file nor a folder", path));
    // One execute bit is enough: 0744 becomes 0755, while 0600 becomes 0644.
    TreeEntry file{.Path = path, .IsDir = false, .Mode = (archive_entry_perm(entry) & 0111) ? 0755u : 0644u, .Content = {}, .Children = {}};
    la_int64_t size = archive_entry_size(entry);
    if (size > 0) file.Content.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    // archive_read_data may return fewer bytes than asked for, so the loop goes on until the size
    // from the header is filled; 0 before that means the data ended early.
    while (got < file.Content.size()) {
      la_ssize_t n = archive_read_data(ar.get(), file.Content.data() + got, file.Content.size() - got);
      if (n < 0) return std::unexpected(support::Errorf("template tree: %q: %s", path, archive_error_string(ar.get())));
      if (n == 0) return std::unexpected(support::Errorf("template tree: %q is cut short", path));
      got += static_cast<std::size_t>(n);
    }
    auto [it, fresh] = tree->entries_.try_emplace(path);
    if (!fresh) return std::unexpected(support::Errorf("template tree: %q is listed twice", path));
    it->second = std::move(file);
  }
  // Children in byte order of their names: the map is in byte order of the full paths, and
  // siblings share their prefix up to the last slash, so a sort by base name is still needed
  // ("a-b" sorts before "a/x" in full paths but names compare "a" < "a-b").
  for (auto& [path, e] : tree->entries_) {
    if (path == ".") continue;
    // "templates/go/main.ts" goes under "templates/go". The parent is always found, since the
    // folders above an entry were added before it.
    std::string parent = path == root ? "." : path.substr(0, path.rfind('/'));
    tree->entries_.find(parent)->second.Children.push_back(&e);
  }
  for (auto& [path, e] : tree->entries_) {
    std::sort(e.Children.begin(), e.Children.end(), [](const TreeEntry* a, const TreeEntry* b) {
      return std::string_view(a->Path).substr(a->Path.rfind('/') + 1) <
             std::string_view(b->Path).substr(b->Path.rfind('/') + 1);
    });
  }
  return std::shared_ptr<const PackedTree>(std::move(tree));
}

const TreeEntry* PackedTree::Find(std::string_view path) const {
  if (!ValidPath(path)) return nullptr;
  auto it = entries_.find(path);
  return it == entries_.end() ? nullptr : &it->second;
}

std::uint32_t PackedTree::Mode(std::string_view path) const {
  const TreeEntry* e = Find(path);
  // 0 is also the mode of the two roots, so it does not prove a path absent; Find does.
  return e ? e->Mode : 0;
}

std::size_t PackedTree::FileCount() const {
  return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& kv) { return !kv.second.IsDir; }));
}

support::Result<std::string> PackedTree::ReadFile(std::string_view path) const {
  const TreeEntry* e = Find(types::CleanTreePath(path));
  // A folder is reported as not existing, and the error carries the path as given, not the cleaned
  // one.
  if (!e || e->IsDir) return std::unexpected(NotExist("open", path));
  return e->Content;
}

bool PackedTree::IsDir(std::string_view path) const {
  const TreeEntry* e = Find(types::CleanTreePath(path));
  return e && e->IsDir;
}

std::vector<std::string> PackedTree::TemplateNames() const {
  std::vector<std::string> out;
  for (const TreeEntry* child : entries_.find(root_)->second.Children) {
    if (child->IsDir) out.push_back(child->Path.substr(root_.size() + 1));
  }
  return out;
}

namespace {

struct Builtin {
  std::shared_ptr<const PackedTree> tree;
  support::Error err;
};

const Builtin& LoadBuiltin() {
  // A function-local static is initialised once even with concurrent first calls. A failure is
  // kept as well: later calls get the same empty tree and error.
  static const Builtin builtin = [] {
    std::string_view data(vantorel_templates_tgz, static_cast<std::size_t>(vantorel_templates_tgz_end - vantorel_templates_tgz));
    auto tree = PackedTree::FromArchive(data);
    if (tree) return Builtin{std::move(*tree), {}};
    return Builtin{PackedTree::Empty(), tree.error()};
  }();
  return builtin;
}

}  // namespace

std::shared_ptr<const PackedTree> BuiltinTree() { return LoadBuiltin().tree; }
support::Error BuiltinTreeError() { return LoadBuiltin().err; }

}  // namespace generator::templates
