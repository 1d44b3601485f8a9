// The embedded template tree: every target's templates, scripts and static files, packed into
// the binary at build time (cmake/templates.cmake) and read here.
//
// The tree is rooted at "templates": "templates/<template name>/<path inside the template>",
// with the shared folder "templates/common". Paths are slash-separated, relative and
// case-sensitive; a folder lists its entries in byte order of their names. Every entry below
// the root has a mode: folders `kModeDir | 0755`, files 0755 when their source file was
// executable and 0644 otherwise; the root has none (mode 0).
//
//   auto tree = templates::BuiltinTree();                  // unpacked once, on first use
//   auto text = tree->ReadFile("templates/go/main.ts");    // not-exist error when absent
//   std::uint32_t mode = tree->Mode("templates/javav2/auxiliary/gradlew");
//
// `PackedTree` serves as the generator's template tree (types::TemplateTree): the process's
// default tree is the built-in one (types::Templates()).
//
// Thread-safety: a tree is immutable after construction and may be read from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/types/templates.h"
#include "support/errors.h"

namespace generator::templates {

// The directory bit of a mode, above the permission bits.
inline constexpr std::uint32_t kModeDir = 1u << 31;

struct TreeEntry {
  std::string Path;  // full path from the tree's root ("templates/go/main.ts")
  bool IsDir = false;
  std::uint32_t Mode = 0;  // 0 for the root
  std::string Content;     // files only
  std::vector<const TreeEntry*> Children;  // folders only, sorted by name
};

class PackedTree final : public types::TemplateTree {
 public:
  // Unpacks a gzip-compressed tar archive whose entries lie under the root folder `root`
  // ("templates" for template trees). A damaged archive, an entry outside the root or an entry
  // that is neither a file nor a folder is an error.
  static support::Result<std::shared_ptr<const PackedTree>> FromArchive(std::string_view gzippedTar,
                                                                        std::string_view root = "templates");
  // A tree that holds its root only.
  static std::shared_ptr<const PackedTree> Empty(std::string_view root = "templates");

  // The entry a valid path names ("." is the file system's root, which holds "templates"), or
  // null. A path that is not valid (empty, absolute, a trailing slash, empty, "." or ".."
  // elements) names nothing.
  const TreeEntry* Find(std::string_view path) const;
  // The mode-table row of the path; 0 when there is none (the roots, absent paths).
  std::uint32_t Mode(std::string_view path) const;

  // types::TemplateTree. Paths given here are cleaned first (types::CleanTreePath), as the
  // script loader's module names are.
  support::Result<std::string> ReadFile(std::string_view path) const override;
  bool IsDir(std::string_view path) const override;
  // The folders directly under the root, sorted.
  std::vector<std::string> TemplateNames() const override;
  const std::string& Root() const { return root_; }

  // Counts, for reports and tests: entries below the root (the mode table's rows), files.
  std::size_t EntryCount() const { return entries_.size() - 2; }
  std::size_t FileCount() const;

 private:
  explicit PackedTree(std::string_view root);
  std::string root_;
  std::map<std::string, TreeEntry, std::less<>> entries_;
};

// Whether the path is valid for the tree's file system: relative, slash-separated, no empty,
// "." or ".." elements, no trailing slash; "." alone names the root.
bool ValidPath(std::string_view path);

// The tree built into the binary, unpacked on first use. Should the packed data be damaged,
// the tree is empty (the root only) and `BuiltinTreeError` says why.
std::shared_ptr<const PackedTree> BuiltinTree();
support::Error BuiltinTreeError();

}  // namespace generator::templates
