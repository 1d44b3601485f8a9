// Applying the hunks of a one-file unified diff to a file's content.
//
// Each hunk is placed by matching its old lines (context and removed lines, compared exactly and
// with their line breaks) against the content, searching outward from the position its header
// names; a cursor only moves forward, so hunks apply in order and never overlap. A hunk that
// cannot be placed is unmatched. Hunk lines are read as lines of the file, as git writes them;
// only when that reading places nothing may a blank line that closes a hunk stand for the end of
// the content (for diffs that write a line for the empty remainder after the final line break).
// A hunk whose result is already in place is unmatched too, so a patch is not applied twice.
// Unmatched hunks:
//   - direct mode: any unmatched hunk fails the whole application and the content comes back
//     unchanged together with an error such as "patch miss in 1 hunk";
//   - merge mode: every placeable hunk is applied and each unmatched one becomes a git-style
//     conflict block ("<<<<<<< Current" ... "=======" ... ">>>>>>> Incoming patch"); the
//     merged content comes back together with an error such as "patch conflict in 1 hunk".
// Both errors answer `support::Is(err, ErrPatchConflict)`; their payload is `applyError`.
//
// Only content changes of one existing file are accepted here: binary, mode, creation,
// deletion, rename and copy headers are refused with their own messages (patchset.h handles
// those). A patch that lacks the "diff --git" line (a bare "---"/"+++" pair, or only hunks) is
// accepted as the diff of one file.
//
//   gitdiff::ApplyResult r = gitdiff::ApplyFileWithConflicts(content, patch);
//   if (support::Is(r.Err, gitdiff::ErrPatchConflict)) keepForUser(r.Content);
//   else if (r.Err) return r.Err;
//
// Thread-safety: every call owns its state; calls may run in parallel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gitdiff/diff.h"
#include "support/errors.h"

namespace gitdiff {

// "patch conflict": every error of an application with unmatched hunks counts as it.
extern const support::Error ErrPatchConflict;

enum applyMode : int { applyModeDirect = 0, applyModeMerge = 1 };

struct conflictLabels {
  std::string Current;   // after "<<<<<<< "
  std::string Incoming;  // after ">>>>>>> "
};

struct applyOptions {
  int Mode = applyModeDirect;  // any value other than applyModeMerge counts as direct
  conflictLabels ConflictLabels;
  bool IgnoreWhitespace = false;  // lines differing only in white space match
  bool AllowOverlap = false;
  // Context lines may be dropped from a hunk down to this many on each side; without
  // MinContextSet a hunk is placed only with all of its context.
  std::int64_t MinContext = 0;
  bool MinContextSet = false;

  void normalize();
};

// The error of an application with unmatched hunks.
struct applyError {
  int DirectMisses = 0;
  int MergeConflicts = 0;
  int ConflictingHunks = 0;

  std::string Message() const;
  bool Is(const support::Error& target) const;
};

// A hunk ready for application; lines are copied from the parsed hunk.
struct patchLine {
  char kind = ' ';
  std::string text;
  bool hasNewline = false;
  bool oldEOF = false;
  bool newEOF = false;
};

struct patchHunk {
  std::int64_t oldStart = 0;
  std::int64_t oldCount = 0;
  std::int64_t newStart = 0;
  std::int64_t newCount = 0;
  std::vector<patchLine> lines;
};

patchHunk patchHunkFromHunk(const hunk& h);

// Content together with the error of the call: on a conflict both are meaningful (merged content
// in merge mode, the unchanged input in direct mode); on any other error the content is empty.
struct [[nodiscard]] ApplyResult {
  std::string Content;
  support::Error Err;
};

// The applier with one set of normalised options.
class patchApply {
 public:
  explicit patchApply(applyOptions options);

  ApplyResult applyFileWithResult(std::string_view content, std::string_view patch) const;
  support::Result<std::vector<patchHunk>> validateAndParsePatch(std::string_view patch) const;
  ApplyResult applyValidatedPatch(std::string_view content, const std::vector<patchHunk>& hunks) const;

  const applyOptions& options() const { return options_; }

 private:
  applyOptions options_;
};

// Merge mode with the labels "Current" and "Incoming patch".
ApplyResult ApplyFileWithConflicts(std::string_view content, std::string_view patch);

// Normalises `options`, then applies `patch` to `content`.
ApplyResult applyFileWithOptions(std::string_view content, std::string_view patch, applyOptions options);

}  // namespace gitdiff
