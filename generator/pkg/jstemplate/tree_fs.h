// The embedded template tree (`templates::TemplateFileSystem`) as a read-only
// `support::fs::FS`, the file system template engines read (`SetEmbeddedTemplateFS`).
//
//   auto fsys = jstemplate::NewTemplateTreeFS(templates::TemplateFileSystem());
//   auto text = fsys->ReadFile("templates/go/main.ts");
//   auto info = fsys->Stat("templates/javav2/auxiliary/gradlew");   // info->Mode == 0755
//
// Paths are cleaned first ("./templates//go" is "templates/go"); what is left must be a path
// of the tree (relative, no ".." elements, "." for the root), else the operation fails with an
// error matching `support::fs::ErrInvalid`; an absent path gives `support::fs::ErrNotExist`.
// Every entry reports the tree's mode (folders 0755, files 0644 or 0755) and no time; the tree
// has no links. Operations that would change the tree fail with "read-only file system".
//
// Thread-safety: the file system may be used from any thread; an opened file by one at a time.
#pragma once

#include <memory>

#include "generator/pkg/templates/filesystem.h"

namespace support::fs {
class FS;
}

namespace generator::jstemplate {

std::shared_ptr<support::fs::FS> NewTemplateTreeFS(templates::TemplateFileSystem tree);

}  // namespace generator::jstemplate
