// The project's `.vantorel` directory: creating it with its `.gitignore`, finding the
// configuration files of a project by walking up through the `.vantorel` (or `.gen`)
// directories of a starting directory and its ancestors, and naming the directory for
// temporary work.
//
//   auto found = config::workspace::FindWorkspace(dir, {.FindFile = "workflow.yaml", .Recursive = true});
//   if (!found && support::Is(found.error(), support::fs::ErrNotExist)) { ... not a project ... }
//
// A search never creates anything. Thread-safety: no state; as safe as the file system used.
#pragma once

#include <string>
#include <string_view>

#include "support/errors.h"
#include "support/fs/fs.h"

namespace config::workspace {

// The file system of a search; the operating system's when absent.
using FS = support::fs::FS;

struct FindWorkspaceOptions {
  // The file to look for ("gen.yaml"); empty looks for the workspace directory itself.
  std::string FindFile;
  // The starting directory and each ancestor are themselves places to look, besides their
  // `.vantorel` and `.gen` directories.
  bool AllowOutsideWorkspace = false;
  // Walk up the ancestors when the first place holds nothing.
  bool Recursive = false;
  support::fs::FS* FS = nullptr;
};

struct FindWorkspaceResult {
  std::string Data;  // the whole file; empty when looking for the directory
  std::string Path;  // the file found, or the directory
};

// Creates `dir`/.vantorel (with missing parents, mode 0755) and makes sure its `.gitignore`
// lists "logs/", "temp/" and "reports/"; the file is rewritten (atomically) only when a line
// is missing.
support::Error EnsureVantorelDir(std::string_view dir, FS* fs = nullptr);

// The search. A place that holds nothing ends a non-recursive search, and a recursive one at
// the file-system root, with an error wrapping `support::fs::ErrNotExist`: "could not find
// <file>: ..." for a file. Any other failure to examine a place ends the search at once.
support::Result<FindWorkspaceResult> FindWorkspace(std::string_view dir, const FindWorkspaceOptions& options);

// The `temp` directory of the workspace found from `dir` with `options`; `dir`/.vantorel/temp
// when the search fails. Not created here.
std::string FindWorkspaceTempDir(std::string_view dir, const FindWorkspaceOptions& options);

// `path` made absolute against the working directory (lexically cleaned).
support::Result<std::string> Abs(std::string_view path);

}  // namespace config::workspace
