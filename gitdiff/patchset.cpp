/*
 * Turns git patch text into classified file operations and applies them to an in-memory map of
 * paths to contents. Reading parses the whole text, splits the same text into chunks, pairs the
 * two by index, and checks each file's headers before choosing its operation. Applying first
 * resolves every operation to a parsed file and checks all paths, then walks the files in order
 * against a working copy while queueing removals and writes. Only after the last file succeeds are
 * these queues replayed onto a fresh copy of the input, so an error on the way returns no map at
 * all.
 */
#include "gitdiff/patchset.h"

#include <set>

#include "gitdiff/apply.h"

namespace gitdiff {

namespace {

using support::Errorf;

// These are the internal spellings held in `patchsetFile::Operation`. "mode change" has a space
// here but an underscore in the public `PatchOperationModeChange`, so ParsePatchOperations
// translates that one and passes the others through.
constexpr std::string_view kOpCreate = "create";
constexpr std::string_view kOpDelete = "delete";
constexpr std::string_view kOpRename = "rename";
constexpr std::string_view kOpCopy = "copy";
constexpr std::string_view kOpModeChange = "mode change";
constexpr std::string_view kOpModify = "modify";
constexpr std::string_view kOpBinary = "binary";

// Chunks of the patch text, one per "diff --git " line; lines before the first belong to none.
std::vector<std::string_view> splitPatchsetChunks(std::string_view text) {
  // The chunks are views into `text`, which must outlive them; parsePatchset copies each one into
  // its own string.
  std::vector<std::string_view> chunks;
  // npos means that no header has been seen yet, which keeps 0 usable as a real chunk start.
  size_t chunkStart = std::string_view::npos;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    // The test is made only at line starts, and 11 is the length of the prefix. The same words
    // inside a hunk line do not split the patch, because a space, "+" or "-" comes before them.
    if (text.substr(pos, 11) == "diff --git ") {
      if (chunkStart != std::string_view::npos) chunks.push_back(text.substr(chunkStart, pos - chunkStart));
      chunkStart = pos;
    }
    pos = end;
  }
  // No later header closes the last chunk, so it runs to the end of the text.
  if (chunkStart != std::string_view::npos) chunks.push_back(text.substr(chunkStart));
  return chunks;
}

const std::string& firstNonEmpty(std::initializer_list<const std::string*> list) {
  // Static, because the function returns a reference and the fallback must outlive the call.
  static const std::string kEmpty;
  for (const std::string* s : list) {
    if (!s->empty()) return *s;
  }
  return kEmpty;
}

// Paths and kinds as the headers state them. The flags are read independently, so contradictory
// ones can be set together until validatePatchsetFileHeaders has run.
struct pathFacts {
  std::string source;
  std::string target;
  bool copy, rename, creation, deletion;
};

// Rename headers win over copy headers, and those over the plain file names. Each side falls back
// to the other side's name, so a file named on one side only still gets both paths. A new mode
// without an old one means creation: "100755" alone creates, while "100644" to "100755" does not.
pathFacts factsOf(const fileDiff& d) {
  return pathFacts{
      firstNonEmpty({&d.RenameFrom, &d.CopyFrom, &d.FromFile, &d.ToFile}),
      firstNonEmpty({&d.RenameTo, &d.CopyTo, &d.ToFile, &d.FromFile}),
      !d.CopyFrom.empty() || !d.CopyTo.empty(),
      !d.RenameFrom.empty() || !d.RenameTo.empty(),
      !d.NewMode.empty() && d.OldMode.empty(),
      d.Type == fileDiffTypeDelete,
  };
}

// Must run before determinePatchsetOperation, which takes the first kind that matches and would
// silently hide a conflict such as copy plus rename.
support::Error validatePatchsetFileHeaders(const fileDiff& d, const pathFacts& p) {
  auto invalid = [](std::string_view a, std::string_view b) {
    return Errorf("invalid patch operation: %s and %s cannot be combined", a, b);
  };
  if (p.copy && p.rename) return invalid("copy", "rename");
  if (p.creation && p.copy) return invalid("create", "copy");
  if (p.creation && p.rename) return invalid("create", "rename");
  if (p.deletion && p.copy) return invalid("delete", "copy");
  if (p.deletion && p.rename) return invalid("delete", "rename");
  // A pure rename or mode change has no hunks and may come without old and new header lines, so
  // the name checks below concern only files with hunks.
  if (d.Hunks.empty()) return {};
  // A creation has no earlier file, so it alone may omit the old name.
  if (!p.creation && d.oldFileHeaderPath.empty()) {
    return Errorf("patch lacks old filename information for %q", p.source);
  }
  // A deletion may omit the new name. Names that are present must agree with the resolved paths:
  // "rename from a" with an old header path of "c" fails as "c" != "a".
  if (p.deletion || !d.newFileHeaderPath.empty()) {
    if (!d.oldFileHeaderPath.empty() && !p.source.empty() && d.oldFileHeaderPath != p.source) {
      return Errorf("inconsistent old filename: %q != %q", d.oldFileHeaderPath, p.source);
    }
    if (!d.newFileHeaderPath.empty() && !p.target.empty() && d.newFileHeaderPath != p.target) {
      return Errorf("inconsistent new filename: %q != %q", d.newFileHeaderPath, p.target);
    }
    return {};
  }
  return Errorf("patch lacks new filename information for %q", p.target);
}

// The order of the branches is the precedence. Binary comes first, so a binary file that is also
// renamed is listed as binary. Creation comes before mode change because it sets a new mode too. A
// mode change may still carry hunks, which the applier patches in. The side that does not exist is
// left empty, and the path check skips it.
void determinePatchsetOperation(patchsetFile& f, const pathFacts& p) {
  const fileDiff& d = f.Diff;
  auto set = [&](std::string_view op, const std::string& source, const std::string& target) {
    f.Operation = std::string(op);
    f.SourcePath = source;
    f.TargetPath = target;
  };
  static const std::string kNone;
  if (d.IsBinary) set(kOpBinary, p.source, p.target);
  else if (p.rename) set(kOpRename, p.source, p.target);
  else if (p.copy) set(kOpCopy, p.source, p.target);
  else if (p.deletion) set(kOpDelete, p.source, kNone);
  else if (p.creation) set(kOpCreate, kNone, p.target);
  else if (!d.OldMode.empty() || !d.NewMode.empty()) set(kOpModeChange, p.source, p.target);
  else set(kOpModify, p.source, p.target);
}

// Needs `f.Diff` filled in. On error the operation and both paths stay unset.
support::Error classifyPatchsetFile(patchsetFile& f) {
  pathFacts p = factsOf(f.Diff);
  if (support::Error err = validatePatchsetFileHeaders(f.Diff, p)) return err;
  determinePatchsetOperation(f, p);
  return {};
}

// The patch set behind each operation: its parsed file, or its own bytes read again.
support::Result<std::vector<std::shared_ptr<const patchsetFile>>> patchsetFilesFromOperations(
    const std::vector<PatchOperation>& operations) {
  std::vector<std::shared_ptr<const patchsetFile>> out;
  out.reserve(operations.size());
  for (const PatchOperation& op : operations) {
    // A parsed operation is applied from its shared file, so changing the public fields of `op`,
    // such as its type or paths, does not change what is applied.
    if (op.file) {
      out.push_back(op.file);
      continue;
    }
    if (op.Patch.empty()) return std::unexpected(support::New("patch operation has no patch data"));
    patchsetParseResult parsed = parsePatchset(op.Patch);
    if (!parsed.Errors.empty()) {
      return std::unexpected(Errorf("unsupported patch syntax: %w", parsed.Errors.front()));
    }
    // One operation stands for one file, so a patch text that holds none or several is refused
    // rather than partly used.
    if (parsed.Files.size() != 1) {
      return std::unexpected(Errorf("patch operation contains %d file diffs, expected 1", parsed.Files.size()));
    }
    out.push_back(std::make_shared<const patchsetFile>(std::move(parsed.Files.front())));
  }
  return out;
}

// A patch path must stay inside the file set it is applied to: no absolute path (a leading
// slash or a drive letter, with either separator) and no ".." that climbs above the top.
support::Error checkPatchPath(std::string_view path) {
  // The separators are unified in a copy used only for the checks; error messages quote the path
  // as given.
  std::string p(path);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  // Two characters are enough to match, so "C:x" is refused as well as "C:\x".
  bool drive = p.size() >= 2 && p[1] == ':' && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'));
  if (p.starts_with('/') || drive) {
    return Errorf("patch path %q is absolute; patches may only name paths inside the tree they are applied to",
                  path);
  }
  // Depth counts the directories below the top. For "sub/../../up" it goes 1, 0, -1 and the path
  // is refused at once, even though "up" would bring it back to 0. A part such as "..y" is an
  // ordinary name and adds one.
  int depth = 0;
  size_t start = 0;
  // The last part sets `slash` to the size, so `start` becomes size + 1 and ends the loop. Empty
  // parts and "." leave the depth alone.
  while (start <= p.size()) {
    size_t slash = p.find('/', start);
    if (slash == std::string::npos) slash = p.size();
    std::string_view part(p.data() + start, slash - start);
    if (part == "..") {
      if (--depth < 0) {
        return Errorf("patch path %q resolves outside the tree; patches may only name paths inside the tree they "
                      "are applied to",
                      path);
      }
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = slash + 1;
  }
  return {};
}

support::Result<std::string> applyPatchsetContent(const patchsetFile& f, std::string_view content) {
  // Without hunks the content passes through as it is, which is what a pure rename, copy or mode
  // change needs.
  if (f.Diff.Hunks.empty()) return std::string(content);
  std::vector<patchHunk> hunks;
  hunks.reserve(f.Diff.Hunks.size());
  for (const hunk& h : f.Diff.Hunks) hunks.push_back(patchHunkFromHunk(h));
  ApplyResult r = patchApply(applyOptions{}).applyValidatedPatch(content, hunks);
  if (r.Err) return std::unexpected(r.Err);
  return std::move(r.Content);
}

// A queued result that owns its text. Writes are replayed in order, so the last one for a path
// wins.
struct pendingWrite {
  std::string path;
  std::string content;
};

support::Result<FileSet> applyPatchsetFiles(const FileSet& input,
                                            const std::vector<std::shared_ptr<const patchsetFile>>& files) {
  // All paths are checked before any content is read, so a bad path in the last file is reported
  // ahead of a hunk mismatch in the first.
  for (const auto& f : files) {
    for (const std::string* path : {&f->SourcePath, &f->TargetPath}) {
      if (path->empty()) continue;
      if (support::Error err = checkPatchPath(*path)) return std::unexpected(err);
    }
  }

  const FileSet& starting = input;  // read-only: it is never handed out or changed
  FileSet working = input;
  std::set<std::string, std::less<>> vacated;
  for (const auto& f : files) {
    if (f->Operation == kOpDelete || f->Operation == kOpRename) vacated.insert(f->SourcePath);
  }
  std::vector<std::string> removals;
  std::vector<pendingWrite> writes;

  auto ensureCanCreate = [&](const std::string& path) -> support::Error {
    if (!working.contains(path) || vacated.contains(path)) return {};
    return Errorf("cannot create existing file %q", path);
  };
  auto remove = [&](const std::string& path) {
    working.erase(path);
    removals.push_back(path);
    // A file written earlier in the set and then deleted must not come back with that write.
    std::erase_if(writes, [&](const pendingWrite& w) { return w.path == path; });
  };
  // `working` is updated at once so that later files see the change. It takes a copy, and only
  // then is the string moved into the queue.
  auto write = [&](const std::string& path, std::string content) {
    working[path] = content;
    writes.push_back(pendingWrite{path, std::move(content)});
  };

  for (const auto& fp : files) {
    const patchsetFile& f = *fp;
    const std::string& op = f.Operation;
    if (op == kOpCopy || op == kOpRename) {
      // The iterator points into the untouched input, so it stays valid whatever happens to
      // `working`.
      auto it = starting.find(f.SourcePath);
      if (it == starting.end()) {
        return std::unexpected(Errorf(op == kOpCopy ? "cannot copy missing file %q" : "cannot rename missing file %q",
                                      f.SourcePath));
      }
      if (op == kOpCopy || f.TargetPath != f.SourcePath) {
        if (support::Error err = ensureCanCreate(f.TargetPath)) return std::unexpected(err);
      }
      auto patched = applyPatchsetContent(f, it->second);
      if (!patched) return std::unexpected(patched.error());
      // The removal must come before the write: when both paths are equal, the reverse order would
      // drop the write just queued.
      if (op == kOpRename) remove(f.SourcePath);
      write(f.TargetPath, std::move(*patched));
    } else if (op == kOpBinary) {
      // The typed error lets a caller recover the operation and path with support::As instead of
      // reading the message.
      return std::unexpected(
          support::Typed(unsupportedPatchError{std::string(kOpBinary), f.TargetPath.empty() ? f.SourcePath : f.TargetPath}));
    } else if (op == kOpCreate) {
      if (support::Error err = ensureCanCreate(f.TargetPath)) return std::unexpected(err);
      // The hunks are applied to empty content; a creation without hunks gives an empty file.
      auto patched = applyPatchsetContent(f, {});
      if (!patched) return std::unexpected(patched.error());
      write(f.TargetPath, std::move(*patched));
    } else if (op == kOpDelete) {
      auto it = working.find(f.SourcePath);
      if (it == working.end()) return std::unexpected(Errorf("cannot delete missing file %q", f.SourcePath));
      // The patched text is thrown away. The hunks run only to prove that the file holds the lines
      // being deleted.
      if (!f.Diff.Hunks.empty()) {
        auto patched = applyPatchsetContent(f, it->second);
        if (!patched) return std::unexpected(patched.error());
      }
      remove(f.SourcePath);
    } else if (op == kOpModify || op == kOpModeChange) {
      // Reads `working`, so a second change to the same file builds on the first.
      auto it = working.find(f.TargetPath);
      if (it == working.end()) return std::unexpected(Errorf("cannot modify missing file %q", f.TargetPath));
      auto patched = applyPatchsetContent(f, it->second);
      if (!patched) return std::unexpected(patched.error());
      write(f.TargetPath, std::move(*patched));
    } else {
      return std::unexpected(support::New("unsupported patch operation"));
    }
  }

  // Removals go first, so a path that is deleted and then created again ends up with its new
  // content.
  FileSet result = input;
  for (const std::string& path : removals) result.erase(path);
  for (pendingWrite& w : writes) result[w.path] = std::move(w.content);
  return result;
}

}  // namespace

// Looks at `Type` alone, so an operation built by hand has to set it for this call, although
// applying does not read it.
bool PatchOperation::MutatesFileSet() const {
  return Type == PatchOperationCopy || Type == PatchOperationCreate || Type == PatchOperationDelete ||
         Type == PatchOperationRename;
}

std::string unsupportedPatchError::Message() const {
  if (Path.empty()) return "binary patches are not supported";
  return support::Sprintf("binary patches are not supported for %q", Path);
}

patchsetParseResult parsePatchset(std::string_view patch) {
  patchsetParseResult out;
  parseResult parsed = parse(patch);
  if (!parsed.Errors.empty()) {
    out.Errors = std::move(parsed.Errors);
    return out;
  }
  std::vector<std::string_view> chunks = splitPatchsetChunks(patch);
  // The parser also accepts forms such as "diff -u" that the splitter does not count, for example
  // 2 files against 1 chunk. Pairing by index would then attach the wrong text to a file.
  if (parsed.Files.size() != chunks.size()) {
    out.Errors.push_back(
        Errorf("parsed %d file diffs but split %d patch fragments", parsed.Files.size(), chunks.size()));
    return out;
  }
  std::vector<patchsetFile> files;
  files.reserve(chunks.size());
  for (size_t i = 0; i < chunks.size(); ++i) {
    patchsetFile f;
    f.Diff = std::move(parsed.Files[i]);
    f.Patch = std::string(chunks[i]);
    // Reading goes on after a bad file so that all header errors are collected; the files are
    // handed out only if there are none.
    if (support::Error err = classifyPatchsetFile(f)) out.Errors.push_back(std::move(err));
    files.push_back(std::move(f));
  }
  if (out.Errors.empty()) out.Files = std::move(files);
  return out;
}

support::Result<std::vector<PatchOperation>> ParsePatchOperations(std::string_view patch) {
  patchsetParseResult parsed = parsePatchset(patch);
  if (!parsed.Errors.empty()) return std::unexpected(Errorf("unsupported patch syntax: %w", parsed.Errors.front()));
  std::vector<PatchOperation> ops;
  ops.reserve(parsed.Files.size());
  for (patchsetFile& f : parsed.Files) {
    // `f` is moved from here, so the fields below are read through `file`, and `file` itself is
    // moved last.
    auto file = std::make_shared<const patchsetFile>(std::move(f));
    PatchOperation op;
    op.Type = file->Operation == kOpModeChange ? std::string(PatchOperationModeChange) : file->Operation;
    op.SourcePath = file->SourcePath;
    op.TargetPath = file->TargetPath;
    op.OldMode = file->Diff.OldMode;
    op.NewMode = file->Diff.NewMode;
    op.IndexMode = file->Diff.IndexMode;
    op.IsBinary = file->Diff.IsBinary;
    op.Patch = file->Patch;
    op.file = std::move(file);
    ops.push_back(std::move(op));
  }
  return ops;
}

support::Result<FileSet> ApplyPatchOperations(const FileSet& files, const std::vector<PatchOperation>& operations) {
  // Every operation is resolved before the first is applied, so one unreadable patch text stops
  // the whole list.
  auto parsed = patchsetFilesFromOperations(operations);
  if (!parsed) return std::unexpected(parsed.error());
  return applyPatchsetFiles(files, *parsed);
}

}  // namespace gitdiff
