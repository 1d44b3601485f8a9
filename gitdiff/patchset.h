// Patch sets: multi-file git diffs that create, delete, rename, copy and modify files and change
// their modes.
//
// `ParsePatchOperations` reads a patch set into one `PatchOperation` per file, in patch order,
// for callers to inspect (paths, modes, kinds) before anything is applied.
// `ApplyPatchOperations` applies such a list to an in-memory file set (path → content) and
// returns the new file set. It succeeds as a whole or fails with no result; the caller's map is
// never changed. Copies and renames read the content from before the patch set; modifications,
// mode changes and deletions read it as left by the earlier files of the set. File contents are
// patched in direct mode (apply.h): any hunk that does not fit fails the whole set.
//
// Paths are the diff's own (slash-separated, relative). The applier refuses a path that is
// absolute or that leaves the file set through ".." ("patch path %q ..."), so a patch file can
// only name files inside the tree it is applied to; binary patches are listed but refused when
// applied.
//
//   auto ops = gitdiff::ParsePatchOperations(patchBytes);
//   if (!ops) return ops.error();
//   auto result = gitdiff::ApplyPatchOperations(files, *ops);
//   if (!result) return result.error();
//
// Thread-safety: calls keep no state; a parsed operation list may be read from several threads.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gitdiff/diff.h"
#include "support/errors.h"

namespace gitdiff {

// "create", "delete", "rename", "copy", "mode change", "modify" or "binary".
using patchsetOperation = std::string;

// One file of a patch set with the bytes of its own chunk of the patch text.
struct patchsetFile {
  fileDiff Diff;
  std::string Patch;
  patchsetOperation Operation;
  std::string SourcePath;
  std::string TargetPath;
};

// "create", "delete", "rename", "copy", "mode_change", "binary" or "modify".
using PatchOperationType = std::string;
inline constexpr std::string_view PatchOperationCreate = "create";
inline constexpr std::string_view PatchOperationDelete = "delete";
inline constexpr std::string_view PatchOperationRename = "rename";
inline constexpr std::string_view PatchOperationCopy = "copy";
inline constexpr std::string_view PatchOperationModeChange = "mode_change";
inline constexpr std::string_view PatchOperationBinary = "binary";
inline constexpr std::string_view PatchOperationModify = "modify";

struct PatchOperation {
  PatchOperationType Type;
  std::string SourcePath;  // empty for "create"
  std::string TargetPath;  // empty for "delete"
  std::string OldMode;
  std::string NewMode;
  std::string IndexMode;
  bool IsBinary = false;
  std::string Patch;  // this operation's own copy of its chunk of the patch text
  // The parsed file the operation came from; null for an operation built by hand, which is then
  // read from `Patch` when applied.
  std::shared_ptr<const patchsetFile> file;

  // True for operations that add or remove paths: "copy", "create", "delete", "rename".
  bool MutatesFileSet() const;
};

// The error of an operation the applier cannot carry out (binary patches).
struct unsupportedPatchError {
  patchsetOperation Operation;
  std::string Path;
  std::string Message() const;
};

using FileSet = std::map<std::string, std::string, std::less<>>;

support::Result<std::vector<PatchOperation>> ParsePatchOperations(std::string_view patch);
support::Result<FileSet> ApplyPatchOperations(const FileSet& files, const std::vector<PatchOperation>& operations);

struct patchsetParseResult {
  std::vector<patchsetFile> Files;
  std::vector<support::Error> Errors;
};

// Reads a patch set into classified files; on any problem, only the errors.
patchsetParseResult parsePatchset(std::string_view patch);

}  // namespace gitdiff
