// Checks on the operations of a user's patch file before the generator applies it.
//
// Patch files are written by people and may name any path. Every operation must stay inside
// the SDK output directory and away from its `.vantorel` and `.git` folders; binary patches,
// mode-only patches and modes other than those of regular files are refused; a patch may not
// overwrite a file on disk that the generator did not produce and, with persistent edits on,
// may not delete or rename a file the user changed since it was generated.
//
// The checks read a small record of the target run: its output directory, its lock file and
// tracker (either may be absent), its persistent-edit setting and its file system.
//
//   generate::patchValidator v{.OutDir = out, .LockFile = lock.get(), .FileTracker = &tracker,
//                              .PersistentEdits = enabled, .FS = &fs};
//   if (auto err = v.validatePatchOperations(ops, snapshot)) return err;
//
// Thread-safety: reads only; the tracker locks itself.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/lockfile/lockfile.h"
#include "generator/pkg/filetracking/tracker.h"
#include "generator/pkg/merge/merge.h"
#include "gitdiff/patchset.h"
#include "support/errors.h"
#include "support/fs/fs.h"

namespace generator::generate {

struct PatchModeResult {
  std::uint32_t Mode = 0;
  bool Present = false;
};

bool isAbsolutePatchPath(std::string_view path);
std::string normalizePatchLookupPath(std::string_view path);
bool isProtectedPatchPath(std::string_view path);
support::Result<PatchModeResult> patchMode(std::string_view mode);
support::Error validatePatchOperationModes(const gitdiff::PatchOperation& op);
// The mode of a file the patch creates at `path` (the last operation that names one), or 0.
support::Result<std::uint32_t> patchModeForPath(const std::vector<gitdiff::PatchOperation>& ops, std::string_view path);
// Whether a file diff of `patch` names `path` (its old path without "a/" or its new path
// without "b/", compared as lookup paths); false for a patch that does not parse.
bool patchMentionsLookupPath(std::string_view patch, std::string_view path);

struct patchValidator {
  std::string OutDir;
  config::lockfile::LockFile* LockFile = nullptr;
  filetracking::Tracker* FileTracker = nullptr;
  std::optional<std::string> PersistentEdits{};  // the `enabled` setting
  support::fs::FS* FS = nullptr;                  // the operating system's when null

  bool persistentEditsEnabled() const { return PersistentEdits && *PersistentEdits == "true"; }
  support::Result<std::string> validatePatchOutputPath(std::string_view path) const;
  support::Error validatePatchOperations(const std::vector<gitdiff::PatchOperation>& ops,
                                         const merge::VirtualFileMap& snapshot) const;
  support::Error validateFileSetMutation(const merge::VirtualFileMap& snapshot, const gitdiff::PatchOperation& op) const;

  std::string trackingPathForVirtualFile(std::string_view path) const;
  bool diskFileExists(std::string_view path) const;
  bool isTrackedGeneratedFile(std::string_view path) const;
  bool isUserModifiedTrackedFile(std::string_view path) const;
  bool isUntrackedPatternFile(std::string_view path) const;

 private:
  support::fs::FS& Files() const { return FS ? *FS : support::fs::OS(); }
};

}  // namespace generator::generate
