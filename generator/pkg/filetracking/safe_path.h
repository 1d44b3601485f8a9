// Where a generated path lies below an output folder, when it may be touched at all.
//
// Paths of generated files reach the clean-up and the merge from `gen.lock`, from the
// temporary lock file and from files of the repository, all of which anyone can edit or
// commit. Before such a path is removed or written it goes through `SafeOutputPath`:
//   - cleaned lexically, it must be relative and stay strictly inside the output folder
//     (no leading "/", no drive letter, no NUL byte, no ".." that climbs out, not "." itself);
//   - no folder between the output folder and the file may be a symbolic link (a cloned
//     repository may plant one that leads anywhere);
//   - with `FinalElement::NoLink`, the file itself may not be a link either (for writes).
// Refusals wrap `ErrUnsafeOutputPath` and name the path as given.
//
//   auto disk = SafeOutputPath(fs, outDir, candidate, FinalElement::MayBeLink);
//   if (!disk) { log->Warn("Refusing to remove file outside the output directory", ...); continue; }
//
// Thread-safety: reads the file system only.
#pragma once

#include <string>
#include <string_view>

#include "support/errors.h"
#include "support/fs/fs.h"

namespace generator::filetracking {

extern const support::Error ErrUnsafeOutputPath;

enum class FinalElement { MayBeLink, NoLink };

// The cleaned relative form of `path`, or the refusal; checks the text only.
support::Result<std::string> CleanOutputRelative(std::string_view path);

// `root` joined with the cleaned path, after the checks above.
support::Result<std::string> SafeOutputPath(support::fs::FS& fs, std::string_view root, std::string_view path,
                                            FinalElement final);

}  // namespace generator::filetracking
