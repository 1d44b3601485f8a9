// Git-style unified diffs: the parsed model, the parser and a walk over the changes.
//
// `parse` reads the text of a diff as git writes it (`git diff`, `git diff --binary`, renames,
// copies, mode changes, "\ No newline at end of file" markers) and also git's word-level
// porcelain output (`--word-diff=porcelain`), where hunk lines are word segments and a line
// holding only "~" ends a line of the file. The parser never stops early and never throws: every
// line is visited and every problem is recorded in the error list, in line order. Callers treat
// a non-empty list as failure and report its first entry.
//
// `SignificantChange` walks a parsed diff and asks a predicate about every file and every
// content change, stopping at the first yes.
//
// Ownership: a parse owns its lists and hands them to the caller; nothing is shared between
// parses. Thread-safety: every function is reentrant; a parsed result is a plain value.
//
//   auto [files, errs] = gitdiff::parse(text);
//   if (!errs.empty()) return errs.front();
//   for (const gitdiff::fileDiff& f : files) { ... f.FromFile ... f.Hunks ... }
//
// Paths are kept as the diff writes them (quoted paths keep their escapes); nothing here touches
// a file system. Applying diffs is in apply.h (one file) and patchset.h (file sets).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"

namespace gitdiff {

// "unhandled git diff syntax": wrapped by the messages about lines the parser cannot place.
extern const support::Error ErrUnhandledSyntax;

// Kind of a file diff: empty for a plain content change, "modify" once a mode, rename, copy or
// binary header was seen, "delete" after a "deleted file mode " line.
using fileDiffType = std::string;
inline constexpr std::string_view fileDiffTypeModify = "modify";
inline constexpr std::string_view fileDiffTypeDelete = "delete";

// Kind of a content change: empty for unchanged text, "add", "delete" or "modify".
using contentChangeType = std::string;
inline constexpr std::string_view contentChangeAdd = "add";
inline constexpr std::string_view contentChangeDelete = "delete";
inline constexpr std::string_view contentChangeModify = "modify";

// "literal" or "delta".
using binaryDeltaType = std::string;

// One change: a line of a unified diff, or a word segment of word-diff output.
struct contentChange {
  contentChangeType Type;
  std::string From;
  std::string To;
};

using changeList = std::vector<contentChange>;

// One line of a hunk as it will be applied.
struct hunkLine {
  char Kind = ' ';       // ' ', '+' or '-'
  std::string Text;      // without the prefix character and the line break
  bool HasNewline = false;
  // Set on an empty line that stands for the remainder after the file's final line break
  // (see the end-of-file rule in diff.cpp).
  bool OldEOF = false;
  bool NewEOF = false;
};

struct hunk {
  changeList ChangeList;
  std::vector<hunkLine> Lines;
  std::int64_t StartLineNumberOld = 0;
  std::int64_t CountOld = 0;
  std::int64_t StartLineNumberNew = 0;
  std::int64_t CountNew = 0;
};

// One "GIT binary patch" block; the encoded lines are kept joined, never decoded.
struct binaryPatch {
  binaryDeltaType Type;
  int Count = 0;
  std::string Content;
};

// One file of a diff.
struct fileDiff {
  std::string FromFile;  // old path, from the "diff " line
  std::string ToFile;    // new path, from the "diff " line
  fileDiffType Type;
  bool IsBinary = false;
  std::string OldMode;
  std::string NewMode;
  std::string IndexOld;
  std::string IndexNew;
  std::string IndexMode;
  int SimilarityIndex = 0;
  int DissimilarityIndex = 0;
  std::string RenameFrom;
  std::string RenameTo;
  std::string CopyFrom;
  std::string CopyTo;
  std::vector<hunk> Hunks;
  std::vector<binaryPatch> BinaryPatch;
  std::string oldFileHeaderPath;  // "--- " path; empty for /dev/null or when absent
  std::string newFileHeaderPath;  // "+++ " path; empty for /dev/null or when absent
};

struct parseResult {
  std::vector<fileDiff> Files;
  std::vector<support::Error> Errors;  // in the order found; empty on success
};

// Parses diff text. Never fails as a whole: problems are listed in `Errors`.
parseResult parse(std::string_view text);

// The answer of a predicate of `SignificantChange`.
struct significance {
  bool Significant = false;
  std::string Reason;
};

struct significantChangeResult {
  bool Significant = false;
  std::string Reason;
  support::Error Err;
};

// Walks `diff` and asks `predicate` first about every file (with an empty change) and then about
// every change of its hunks. The file is the parsed one; the change is a scratch copy. A diff
// that cannot be parsed counts as significant and comes with the error
// "failed to parse diff: %w".
using changePredicate = std::function<significance(fileDiff&, contentChange&)>;
significantChangeResult SignificantChange(std::string_view diff, const changePredicate& predicate);

// Source-literal forms used in diagnostics ("%#v"): "gitdiff.Hunk{...}" and
// "&gitdiff.FileDiff{...}".
std::string GoString(const hunk& h);
std::string GoString(const fileDiff& f);

}  // namespace gitdiff
