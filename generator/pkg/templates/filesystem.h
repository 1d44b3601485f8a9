// `TemplateFileSystem`: the embedded template tree (tree.h) as a small read-only file system
// whose opened entries (`TemplateFile`) carry the mode of the tree's mode table; and the
// lookup order through which a template or script name reaches a file of the tree.
//
//   templates::TemplateFileSystem fsys;                        // the built-in tree
//   auto f = fsys.Open("templates/javav2/auxiliary/gradlew");  // f->Mode() == 0755
//   auto names = fsys.ReadDir("templates");                    // sorted by name
//   auto path = templates::LookupTemplateName(*tree, "cli", {"templates/go"}, "readme/server.stmpl");
//
// Paths follow the tree's rules: relative, slash-separated, no trailing slash, no "." or ".."
// elements ("." alone is the root, which holds "templates"); an invalid path fails with an
// error matching `support::fs::ErrInvalid`, an absent one with `support::fs::ErrNotExist`.
//
// Thread-safety: the file system is a cheap, immutable handle; a `TemplateFile` keeps its own
// read position and is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "generator/pkg/templates/tree.h"
#include "support/errors.h"

namespace generator::templates {

// An opened entry of the tree; it is its own file information.
class TemplateFile {
 public:
  TemplateFile(const TreeEntry* entry, std::uint32_t mode) : entry_(entry), mode_(mode) {}

  // The entry's information: the file itself.
  support::Result<const TemplateFile*> Stat() const { return this; }
  // The mode from the mode table (0 when the table has no row, as for the root).
  std::uint32_t Mode() const { return mode_; }
  std::string Name() const;
  std::int64_t Size() const { return static_cast<std::int64_t>(entry_->Content.size()); }
  std::int64_t ModTime() const { return 0; }  // the tree carries no times
  bool IsDir() const { return entry_->IsDir; }
  const void* Sys() const { return nullptr; }

  // Reads the next bytes of a file (0 at the end); a folder cannot be read.
  support::Result<std::size_t> Read(std::span<char> buf);
  // The folder's entries, sorted by name; a file has none to list.
  support::Result<std::vector<TemplateFile>> ReadDir() const;
  support::Error Close();

  const std::string& Path() const { return entry_->Path; }

 private:
  const TreeEntry* entry_;
  std::uint32_t mode_;
  std::size_t offset_ = 0;
  bool closed_ = false;
};

class TemplateFileSystem {
 public:
  // The file system over the tree built into the binary.
  TemplateFileSystem();
  explicit TemplateFileSystem(std::shared_ptr<const PackedTree> tree);

  support::Result<TemplateFile> Open(std::string_view path) const;
  support::Result<std::vector<TemplateFile>> ReadDir(std::string_view path) const;
  support::Result<std::string> ReadFile(std::string_view path) const;

 private:
  std::shared_ptr<const PackedTree> tree_;
};

// The file a template or script name resolves to for a template: the name joined, in order, to
// "templates/<template>", to each additional location, to "templates/common", and last the
// name unchanged; the first that names a file of the tree wins. So "common/examples.ts" reaches
// "templates/common/common/examples.ts" unless the template has its own copy. None found is a
// not-exist error naming the name.
support::Result<std::string> LookupTemplateName(const types::TemplateTree& tree, std::string_view templateName,
                                                std::span<const std::string> additionalLocations,
                                                std::string_view name);

}  // namespace generator::templates
