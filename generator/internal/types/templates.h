// The template tree the generator reads its target scripts and templates from.
//
// In the product this is the tree embedded in the binary (generator/pkg/templates/tree.h): a
// read-only file tree whose root holds "templates" with one folder per template
// ("templates/go/config.ts") and "common". The process holds that tree unless another is
// installed: tests and tools install a folder on disk with `DiskTemplateTree`.
//
//   types::SetTemplateTree(types::DiskTemplateTree("generator/pkg/generate/testdata"));
//   auto text = types::Templates()->ReadFile("templates/toy/config.ts");
//   if (!text && support::Is(text.error(), support::fs::ErrNotExist)) { ... no such script ... }
//
// Paths are relative, '/'-separated, and are checked before any disk read: an absolute path, a
// NUL byte or a ".." that climbs above the root is refused ("does not exist"), so a module name
// from a script never reaches a file outside the tree.
//
// Thread-safety: a tree is immutable; `SetTemplateTree` is meant for start-up (and tests) and
// swaps the process's tree under a lock, readers keep the tree they got.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"

namespace generator::types {

class TemplateTree {
 public:
  virtual ~TemplateTree() = default;
  // The file's bytes; a missing file (or a refused path) is an error matching
  // `support::fs::ErrNotExist`.
  virtual support::Result<std::string> ReadFile(std::string_view path) const = 0;
  // Whether the path names a folder of the tree.
  virtual bool IsDir(std::string_view path) const = 0;
  // The names of the template folders under "templates", sorted.
  virtual std::vector<std::string> TemplateNames() const = 0;
};
using TemplateTreePtr = std::shared_ptr<const TemplateTree>;

// The tree held by the process (the built-in tree unless another is installed; installing
// null restores it).
TemplateTreePtr Templates();
void SetTemplateTree(TemplateTreePtr tree);

// A tree over the folder `root` on disk (the folder holds "templates/...").
TemplateTreePtr DiskTemplateTree(std::string root);

// The cleaned form of a tree path, or an empty text when the path may not be read.
std::string CleanTreePath(std::string_view path);

}  // namespace generator::types
