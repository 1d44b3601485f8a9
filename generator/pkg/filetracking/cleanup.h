// Removing files that an earlier generation wrote and this one did not.
//
// `CleanOrphanedFiles` goes through candidate paths (the previous `gen.lock`'s tracked files,
// its older `generatedFiles` list, the lines of an interrupted run's temporary lock file) and
// removes each one that this run did not generate, unless `.genignore` or an untracked
// pattern keeps it. `CleanOrphanedFilesByDirWalk` empties a folder that belongs to the
// generator as a whole (the mock server's) of every file this run did not generate, then
// removes the folders left empty.
//
// The candidates come from files anyone can edit: a candidate is removed only when, cleaned
// lexically, it stays inside the output directory and no folder on the way is a symbolic
// link (safe_path.h); any other is logged as a warning and kept. A missing file is not an
// error; the first other failure ends the routine. Cancellation is checked before each step.
//
// Thread-safety: runs on one thread; the ignore rules and the patterns are only read.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "generator/pkg/filetracking/ignore.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/fs/fs.h"

namespace generator::filetracking {

using UntrackedPatternList = std::vector<std::shared_ptr<const re2::RE2>>;
using OnRemove = std::function<void(const std::string& path)>;

support::Error CleanOrphanedFiles(const support::Context& ctx, std::string_view outDir,
                                  const std::vector<std::string>& generatedPaths, const Ignore* ignore,
                                  const OnRemove& onRemove, const std::vector<std::string>& candidates,
                                  const UntrackedPatternList& untrackedPatterns,
                                  support::fs::FS& fs = support::fs::OS());

support::Error CleanOrphanedFilesByDirWalk(const support::Context& ctx, std::string_view outDir,
                                           std::string_view subDir,
                                           const std::unordered_set<std::string>& generatedPaths,
                                           const Ignore* ignore, const OnRemove& onRemove,
                                           const std::vector<std::string>& protectedDirs,
                                           const UntrackedPatternList& untrackedPatterns,
                                           support::fs::FS& fs = support::fs::OS());

// Removes the empty folders below `root` (never `root` itself), deepest first; folders in
// `protectedDirs` (relative to `outDir`) and everything below them stay.
support::Error removeEmptyDirs(const support::Context& ctx, std::string_view outDir, std::string_view root,
                               const std::set<std::string>& protectedDirs, support::fs::FS& fs = support::fs::OS());

}  // namespace generator::filetracking
