/*
 * Deletes files left over from an earlier generation, either from a list of candidate paths or by
 * walking one folder on disk. Both routes keep a path that is in the generated set, then one the
 * ignore rules cover, then one an untracked pattern matches. Listed candidates must also pass
 * `SafeOutputPath`, while walked paths are turned into their form relative to `outDir` before they
 * are compared. The walk ends by handing its protected set to `removeEmptyDirs`, so the second
 * pass stays out of the same folders.
 */
#include "generator/pkg/filetracking/cleanup.h"

#include <re2/re2.h>

#include "generator/pkg/filetracking/safe_path.h"
#include "generator/pkg/logging/logging.h"

namespace generator::filetracking {

namespace fs = support::fs;

namespace {

// The search is unanchored: a pattern hits anywhere in the path unless it carries its own "^" or
// "$". Null entries in the list are skipped.
bool MatchesAny(const UntrackedPatternList& patterns, std::string_view path) {
  const re2::StringPiece text(path.data(), path.size());
  for (const auto& re : patterns) {
    if (re && RE2::PartialMatch(text, *re)) return true;
  }
  return false;
}

// `path` below `base`, with "/" separators ("." for the base itself).
std::string RelativeTo(std::string_view base, const std::string& path) {
  const std::string b = fs::Clean(base);
  const std::string p = fs::Clean(path);
  if (p == b) return ".";
  if (b == ".") return p;
  // The test for "/" keeps a sibling with the same prefix apart: "/out" is a prefix of "/out2/a",
  // but the next character is "2". For "/out/mock/a.go" the cut is at 5, which leaves "mock/a.go".
  if (p.size() > b.size() && p.starts_with(b) && p[b.size()] == '/') return p.substr(b.size() + 1);
  // Base "/" already ends in its separator, so the test above fails for "/a" and just the leading
  // slash is dropped here.
  if (b == "/") return p.substr(1);
  return p;
}

}  // namespace

support::Error CleanOrphanedFiles(const support::Context& ctx, std::string_view outDir,
                                  const std::vector<std::string>& generatedPaths, const Ignore* ignore,
                                  const OnRemove& onRemove, const std::vector<std::string>& candidates,
                                  const UntrackedPatternList& untrackedPatterns, fs::FS& files) {
  auto log = logging::From(ctx);
  const std::unordered_set<std::string> generated(generatedPaths.begin(), generatedPaths.end());
  for (const std::string& candidate : candidates) {
    if (support::Error err = ctx.Err()) return err;
    if (generated.contains(candidate)) continue;
    if ((ignore && ignore->ShouldIgnore(candidate)) || MatchesAny(untrackedPatterns, candidate)) {
      log->Debug("Skipping removal of ignored or untracked file: " + candidate);
      continue;
    }
    // `MayBeLink` leaves the last element unchecked, so a candidate that is itself a link can
    // still be removed; a linked folder above it is refused.
    auto disk = SafeOutputPath(files, outDir, candidate, FinalElement::MayBeLink);
    if (!disk) {
      log->Warn("Not removing a file outside the output directory: " + candidate, {logging::Err(disk.error())});
      continue;
    }
    log->Debug("Removing orphaned file: " + candidate);
    // A file that is already gone falls through to the callback as if it had been removed, so a
    // path listed twice is reported twice.
    if (support::Error err = files.Remove(*disk); err && !support::Is(err, fs::ErrNotExist)) {
      return support::Errorf("%s: %w", candidate, err);
    }
    if (onRemove) onRemove(candidate);
  }
  return {};
}

support::Error CleanOrphanedFilesByDirWalk(const support::Context& ctx, std::string_view outDir, std::string_view subDir,
                                           const std::unordered_set<std::string>& generatedPaths, const Ignore* ignore,
                                           const OnRemove& onRemove, const std::vector<std::string>& protectedDirs,
                                           const UntrackedPatternList& untrackedPatterns, fs::FS& files) {
  auto log = logging::From(ctx);
  const std::string root = fs::Join(outDir.empty() ? "." : outDir, subDir);
  if (auto info = files.Stat(root); !info) {
    if (support::Is(info.error(), fs::ErrNotExist)) return {};
    return info.error();
  }
  std::set<std::string> protectedSet;
  // Entries arrive relative to `subDir` but are compared relative to `outDir`: "testdata" under
  // "mock" is stored as "mock/testdata". An entry "." becomes "mock" itself and makes the walk
  // skip the whole folder.
  for (const auto& p : protectedDirs) protectedSet.insert(fs::Clean(fs::Join(subDir, p)));
  support::Error err = fs::Walk(files, root, [&](const std::string& path, const fs::FileInfo& info, const support::Error& walkErr) -> support::Error {
    // An entry that vanishes during the walk is passed over; any other walk error stops it.
    if (walkErr) return support::Is(walkErr, fs::ErrNotExist) ? support::Error() : walkErr;
    if (support::Error e = ctx.Err()) return e;
    const std::string rel = RelativeTo(outDir.empty() ? "." : outDir, path);
    if (info.IsDir()) return protectedSet.contains(rel) ? fs::SkipDir : support::Error();
    if (generatedPaths.contains(rel)) return {};
    if (ignore && ignore->ShouldIgnore(rel)) {
      log->Debug("Skipping removal of ignored or untracked file: " + rel);
      return {};
    }
    if (MatchesAny(untrackedPatterns, rel)) {
      log->Debug("Skipping removal of ignored or untracked file: " + rel);
      return {};
    }
    log->Debug("Removing orphaned file: " + rel);
    if (support::Error e = files.Remove(path); e && !support::Is(e, fs::ErrNotExist)) return support::Errorf("%s: %w", rel, e);
    if (onRemove) onRemove(rel);
    return {};
  });
  if (err) return err;
  // This pass has to follow the file removal, since that is what leaves folders empty. It is not
  // reached when the walk failed.
  return removeEmptyDirs(ctx, outDir, root, protectedSet, files);
}

support::Error removeEmptyDirs(const support::Context& ctx, std::string_view outDir, std::string_view root,
                               const std::set<std::string>& protectedDirs, fs::FS& files) {
  std::vector<std::string> dirs;
  support::Error err = fs::Walk(files, root, [&](const std::string& path, const fs::FileInfo& info, const support::Error& walkErr) -> support::Error {
    if (walkErr) return support::Is(walkErr, fs::ErrNotExist) ? support::Error() : walkErr;
    if (support::Error e = ctx.Err()) return e;
    if (!info.IsDir()) return {};
    if (protectedDirs.contains(RelativeTo(outDir.empty() ? "." : outDir, path))) return fs::SkipDir;
    // Folders are only collected here and deleted after the walk, so the tree does not change
    // under it. A parent is recorded before its children.
    dirs.push_back(path);
    return {};
  });
  if (err) return err;
  const std::string cleanRoot = fs::Clean(root);
  // Going backwards handles "mock/deep/er" before "mock/deep", so a parent whose last child was
  // just removed is already empty when it is read.
  for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
    if (support::Error e = ctx.Err()) return e;
    if (fs::Clean(*it) == cleanRoot) continue;
    auto entries = files.ReadDir(*it);
    if (!entries) {
      if (support::Is(entries.error(), fs::ErrNotExist)) continue;
      return entries.error();
    }
    if (!entries->empty()) continue;
    if (support::Error e = files.Remove(*it); e && !support::Is(e, fs::ErrNotExist)) return support::Errorf("%s: %w", *it, e);
  }
  return {};
}

}  // namespace generator::filetracking
