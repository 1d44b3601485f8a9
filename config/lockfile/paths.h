// Where a path named in `gen.lock` lies on disk, or why it may not be used.
//
// The keys of `trackedFiles` and their `moved_to` values come from a file that anyone can
// edit or commit, so they are outside input. Every component that turns one into a file on
// disk (the checksum filler in integrity.h, the file tracker, the orphan clean-up and the
// persistent-edit merge) must go through `TrackedFilePath`, which accepts only a relative path
// that stays inside the target's root:
//   - refused: an empty path, an absolute path, a drive letter ("C:"), a backslash, a NUL
//     byte, a ".." element;
//   - refused: a path that a symbolic link on the way leads out of the root (links inside the
//     root are followed, also chains of them; a missing tail is taken as written).
// The refusal is an error wrapping `ErrUnsafePath` that names the path as written.
//
//   auto path = config::lockfile::TrackedFilePath(fs, outDir, key);
//   if (!path) continue;   // never touch a refused path
//
// Thread-safety: reads the file system only.
#pragma once

#include <string>
#include <string_view>

#include "support/errors.h"
#include "support/fs/fs.h"

namespace config::lockfile {

extern const support::Error ErrUnsafePath;

// The path of `key` below `root` with the links on the way resolved.
support::Result<std::string> TrackedFilePath(support::fs::FS& fs, std::string_view root, std::string_view key);

}  // namespace config::lockfile
