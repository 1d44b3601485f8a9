/*
 * Turns generated paths into patch file paths and back, and reads the patches found. ReadAll gets
 * its list from ExistingPaths, which checks that the folder is there, walks it and sorts, and then
 * hands each path to Read. HasAny has a walk of its own that can stop at the first hit.
 */
#include "generator/pkg/patchfiles/patchfiles.h"

#include <algorithm>

namespace generator::patchfiles {

namespace fs = support::fs;

namespace {

std::string PatchesDir(std::string_view root) { return fs::Join(root, kPatchesDir); }

// Missing: false; another failure: the error.
support::Result<bool> DirExists(fs::FS& files, const std::string& dir) {
  auto info = files.Stat(dir);
  // A plain file counts as existing too; the ReadDir that follows then reports the error.
  if (info) return true;
  if (support::Is(info.error(), fs::ErrNotExist)) return false;
  return std::unexpected(info.error());
}

support::Result<bool> hasAnyIn(fs::FS& files, const std::string& dir) {
  auto entries = files.ReadDir(dir);
  if (!entries) return std::unexpected(entries.error());
  for (const auto& e : *entries) {
    if (!e.IsDir()) {
      if (std::string_view(e.Name).ends_with(kPatchSuffix)) return true;
      continue;
    }
    auto found = hasAnyIn(files, fs::Join(dir, e.Name));
    // Passes on an error or a hit; a subfolder without patches lets the loop go on to the next
    // entry.
    if (!found || *found) return found;
  }
  return false;
}

support::Error collectPatchPaths(fs::FS& files, const std::string& base, const std::string& dir, std::vector<std::string>& out) {
  auto entries = files.ReadDir(dir);
  if (!entries) return entries.error();
  for (const auto& e : *entries) {
    const std::string path = fs::Join(dir, e.Name);
    if (e.IsDir()) {
      if (support::Error err = collectPatchPaths(files, base, path, out)) return err;
      continue;
    }
    if (!std::string_view(e.Name).ends_with(kPatchSuffix)) continue;
    // `base` stays the same through the recursion: with "/sdk/.vantorel/patches" (22 characters)
    // the path "/sdk/.vantorel/patches/b/a.ts.patch" is cut at 23, giving "b/a.ts.patch" and then
    // "b/a.ts".
    std::string rel = path.substr(base.size() + (base.ends_with("/") ? 0 : 1));
    rel.resize(rel.size() - kPatchSuffix.size());
    out.push_back(normalizeGeneratedPath(rel));
  }
  return {};
}

}  // namespace

std::string normalizeGeneratedPath(std::string_view path) {
  std::string s(path);
  // Done before Clean so that both spellings of a separator end in the same path.
  std::replace(s.begin(), s.end(), '\\', '/');
  return fs::Clean(s);
}

std::string PathFor(std::string_view root, std::string_view generatedPath) {
  return fs::Join(PatchesDir(root), normalizeGeneratedPath(generatedPath)) + std::string(kPatchSuffix);
}

support::Result<ReadResult> Read(fs::FS& files, std::string_view root, std::string_view generatedPath) {
  auto data = files.ReadFile(PathFor(root, generatedPath));
  // `Found` tells an empty patch file from a missing one.
  if (data) return ReadResult{std::move(*data), true};
  if (support::Is(data.error(), fs::ErrNotExist)) return ReadResult{};
  return std::unexpected(data.error());
}

support::Result<bool> HasAny(fs::FS& files, std::string_view root) {
  const std::string dir = PatchesDir(root);
  auto exists = DirExists(files, dir);
  if (!exists || !*exists) return exists;
  return hasAnyIn(files, dir);
}

support::Result<std::vector<std::string>> ExistingPaths(fs::FS& files, std::string_view root) {
  const std::string dir = PatchesDir(root);
  std::vector<std::string> paths;
  auto exists = DirExists(files, dir);
  if (!exists) return std::unexpected(exists.error());
  if (!*exists) return paths;
  if (support::Error err = collectPatchPaths(files, dir, dir, paths)) return std::unexpected(err);
  // The walk goes folder by folder, which differs from path order: "a/x" can be collected before
  // "a.ts", yet "." sorts before "/".
  std::sort(paths.begin(), paths.end());
  return paths;
}

support::Result<std::vector<PatchFile>> ReadAll(fs::FS& files, std::string_view root) {
  auto paths = ExistingPaths(files, root);
  if (!paths) return std::unexpected(paths.error());
  std::vector<PatchFile> out;
  for (const auto& p : *paths) {
    auto r = Read(files, root, p);
    if (!r) return std::unexpected(r.error());
    if (r->Found) out.push_back(PatchFile{p, std::move(r->Data)});
  }
  return out;
}

}  // namespace generator::patchfiles
