/*
 * Refuses patch operations that would write or delete where they should not, stopping at the first
 * one that fails. validatePatchOperations drives the work: for each operation it checks the kind,
 * then the modes, then both paths, and last the effect on the set of files. Paths are first judged
 * as text and then by where links on disk lead, and the output-relative form that results is what
 * the protected-folder test sees. The file-set checks weigh the in-memory snapshot, the disk and
 * the lock file's tracked entries against each other. Nothing is written here; failures travel
 * back as error values.
 */
#include "generator/pkg/generate/patch_validation.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "config/lockfile/normalized_sha1_hasher.h"
#include "generator/pkg/filetracking/safe_path.h"
#include "support/text/strings.h"

namespace generator::generate {

namespace fs = support::fs;

namespace {

// Names an operation in error messages by its target, falling back to the source when there is no
// target.
std::string Label(const gitdiff::PatchOperation& op) { return !op.TargetPath.empty() ? op.TargetPath : op.SourcePath; }

// Works on the text of the path plus the current directory and resolves no links; RealPlace does
// that.
support::Result<std::string> Absolute(std::string_view path) {
  if (path.starts_with("/")) return fs::Clean(path);
  char buf[4096];
  if (!::getcwd(buf, sizeof buf)) return std::unexpected(fs::MakePathError("getwd", "", errno));
  return fs::Join(buf, path);
}

// `target` relative to `base`, both absolute and clean.
std::string RelAbs(const std::string& base, const std::string& target) {
  // Empty parts are dropped, so the leading slash adds nothing and "/" splits into no parts at
  // all.
  auto split = [](const std::string& s) {
    std::vector<std::string> parts;
    for (auto& p : support::text::Split(s, "/"))
      if (!p.empty()) parts.push_back(p);
    return parts;
  };
  auto b = split(base), t = split(target);
  std::size_t i = 0;
  while (i < b.size() && i < t.size() && b[i] == t[i]) ++i;
  std::string out;
  // One ".." climbs out of each base part that is not shared, then the rest of the target follows.
  // From "/a/b" to "/a/c/d" only "a" is shared, which gives "../c/d".
  for (std::size_t k = i; k < b.size(); ++k) out += out.empty() ? ".." : "/..";
  for (std::size_t k = i; k < t.size(); ++k) out += (out.empty() ? "" : "/") + t[k];
  // Equal paths leave nothing to add and yield ".", which validatePatchOutputPath tests for.
  return out.empty() ? "." : out;
}

// Where `path` (absolute, clean) really is: the real path of its longest part that exists,
// links resolved, with the rest joined on; nullopt when not even "/" resolves.
// A link whose target is missing counts where it leads: writing through it creates the target.
std::optional<std::string> RealPlace(const std::string& path, int hops = 0) {
  // Parts that do not exist move from the end of `existing` to the front of `rest`. With only
  // "/out" present, "/out/new/f.txt" goes through "/out/new" with rest "f.txt" to "/out" with rest
  // "new/f.txt", and the two are then joined.
  std::string existing = path;
  std::string rest;
  for (;;) {
    char buf[PATH_MAX];
    if (::realpath(existing.c_str(), buf) != nullptr) return rest.empty() ? std::string(buf) : fs::Join(buf, rest);
    // realpath fails on a dangling link, so the link is read by hand and the search starts over
    // from its target. A relative target counts from the folder holding the link. The hop limit
    // ends the recursion when links point at each other.
    if (auto target = fs::OS().Readlink(existing); target && hops < fs::kMaxLinkHops) {
      std::string next = target->starts_with("/") ? *target : fs::Join(fs::Dir(existing), *target);
      next = fs::Clean(next);
      return RealPlace(rest.empty() ? next : fs::Join(next, rest), hops + 1);
    }
    if (existing == "/" || existing.empty()) return std::nullopt;
    rest = rest.empty() ? fs::Base(existing) : fs::Join(fs::Base(existing), rest);
    existing = fs::Dir(existing);
  }
}

// The kinds that put a file at their target path, and so could land on one already there.
bool IsCreateCopyRename(const std::string& type) {
  return type == gitdiff::PatchOperationCopy || type == gitdiff::PatchOperationCreate || type == gitdiff::PatchOperationRename;
}

}  // namespace

// Also catches Windows forms on every platform: a leading backslash and a drive prefix such as
// "C:", even with no slash after it.
bool isAbsolutePatchPath(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.starts_with("/")) return true;
  return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'));
}

// The platform's separator is "/": backslashes stay as they are.
std::string normalizePatchLookupPath(std::string_view path) { return fs::Clean(path); }

bool isProtectedPatchPath(std::string_view path) {
  // Compared without regard to case: on a file system that ignores case ".GIT" is ".git".
  std::string n = normalizePatchLookupPath(path);
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // bytes of non-ASCII names can be where char is signed.
  std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Expects a path relative to the output directory. The slash in the prefixes keeps names such as
  // ".gitignore" allowed.
  return n == ".vantorel" || n == ".git" || n.starts_with(".vantorel/") || n.starts_with(".git/");
}

support::Result<PatchModeResult> patchMode(std::string_view mode) {
  // An absent mode is no error: Present stays false, which lets callers tell it from a mode that
  // was given.
  if (mode.empty()) return PatchModeResult{};
  std::string_view m = mode;
  auto unsupported = [&] {
    return std::unexpected(support::Errorf(
        "unsupported git mode %q: only regular files are currently supported (modes 100644/100755)", std::string(mode)));
  };
  // A long form must start with "100" and is cut to its last three digits, so "100644" becomes
  // "644", while "120000", git's mode for a symbolic link, is refused.
  if (m.size() > 3) {
    if (!m.starts_with("100")) return unsupported();
    m = m.substr(m.size() - 3);
  }
  if (m == "644") return PatchModeResult{0644, true};
  if (m == "755") return PatchModeResult{0755, true};
  return unsupported();
}

support::Error validatePatchOperationModes(const gitdiff::PatchOperation& op) {
  for (const std::string* mode : {&op.OldMode, &op.NewMode, &op.IndexMode}) {
    if (auto r = patchMode(*mode); !r) return support::Errorf("%w for %q", r.error(), Label(op));
  }
  return {};
}

support::Result<std::uint32_t> patchModeForPath(const std::vector<gitdiff::PatchOperation>& ops, std::string_view path) {
  const std::string want = normalizePatchLookupPath(path);
  // Walks backwards so that the latest operation wins. One that names the path but carries no mode
  // does not end the search, and an earlier one may still supply it.
  for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
    if (normalizePatchLookupPath(it->TargetPath) != want) continue;
    auto mode = patchMode(it->NewMode);
    if (!mode) return std::unexpected(mode.error());
    if (mode->Present) return mode->Mode;
  }
  return 0u;
}

support::Result<std::string> patchValidator::validatePatchOutputPath(std::string_view pathArg) const {
  const std::string p(pathArg);
  // A std::string can hold a NUL, but C calls such as realpath stop at it and would look at a
  // shorter path than the one checked.
  if (p.find('\0') != std::string::npos) {
    return std::unexpected(support::Errorf(
        "patch path %q contains a NUL byte; patch files can only target generated files inside the output directory", p));
  }
  auto absolute = [&] {
    return std::unexpected(
        support::Errorf("patch path %q is absolute; patch files must use paths relative to the SDK output directory", p));
  };
  if (isAbsolutePatchPath(p)) return absolute();
  const std::string n = normalizePatchLookupPath(p);
  // Tested again because cleaning can bring a drive prefix to the front, as in "./C:/x".
  if (isAbsolutePatchPath(n)) return absolute();
  auto o = Absolute(OutDir.empty() ? "." : OutDir);
  if (!o) return std::unexpected(support::Errorf("resolving output directory for patch path %q: %w", p, o.error()));
  auto a = Absolute(fs::Join(*o, n));
  if (!a) return std::unexpected(support::Errorf("resolving patch path %q: %w", p, a.error()));
  const std::string r = RelAbs(*o, *a);
  if (r == ".") {
    return std::unexpected(support::Errorf(
        "patch path %q resolves to the output directory; patch files must target a generated file inside the output directory", p));
  }
  // Testing for "../" with its slash leaves a file named "..notes" valid. With output "/w/out",
  // the path "../x" becomes "/w/x" and comes back as "../x", which is refused.
  if (r == ".." || r.starts_with("../")) {
    return std::unexpected(support::Errorf(
        "patch path %q resolves outside the output directory (%s); patch files can only target generated files inside %s", p, *a, *o));
  }
  // What exists of the path may pass through links: its real place must still be inside.
  if (auto real = RealPlace(*a), realOut = RealPlace(*o); real && realOut && *real != *realOut &&
                                                            !real->starts_with(*realOut == "/" ? *realOut : *realOut + "/")) {
    // The real place is compared with the real output directory, so an output directory that is
    // itself reached through a link still works. The added slash keeps "/w/out2" from passing as
    // inside "/w/out"; the root already ends in one.
    return std::unexpected(support::Errorf(
        "patch path %q leads through a link outside the output directory (to %s); patch files can only target generated "
        "files inside %s",
        p, *real, *o));
  }
  return r;
}

support::Error patchValidator::validatePatchOperations(const std::vector<gitdiff::PatchOperation>& ops,
                                                       const merge::VirtualFileMap& snapshot) const {
  for (const auto& op : ops) {
    if (op.IsBinary || op.Type == gitdiff::PatchOperationBinary) return support::Errorf("binary patches are not supported for %q", Label(op));
    if (op.Type == gitdiff::PatchOperationModeChange) return support::Errorf("mode-only patches are not supported for %q", Label(op));
    if (support::Error err = validatePatchOperationModes(op)) return err;
    // Both ends are checked, since a rename or delete touches its source too. An empty path means
    // the operation has no such side.
    for (const std::string* path : {&op.SourcePath, &op.TargetPath}) {
      if (path->empty()) continue;
      auto rel = validatePatchOutputPath(*path);
      if (!rel) return rel.error();
      // Uses the resolved relative path, so a detour such as "a/../.git/config" is still
      // recognised.
      if (isProtectedPatchPath(*rel)) return support::Errorf("patch references protected path %q", *rel);
    }
    if (op.Type == gitdiff::PatchOperationCopy || op.Type == gitdiff::PatchOperationCreate ||
        op.Type == gitdiff::PatchOperationDelete || op.Type == gitdiff::PatchOperationRename) {
      if (support::Error err = validateFileSetMutation(snapshot, op)) return err;
    }
  }
  return {};
}

support::Error patchValidator::validateFileSetMutation(const merge::VirtualFileMap& snapshot, const gitdiff::PatchOperation& op) const {
  if (IsCreateCopyRename(op.Type) && !op.TargetPath.empty()) {
    const std::string& t = op.TargetPath;
    // Refused only when all three hold: the snapshot lacks the target, the disk has it, and the
    // lock file does not list it as generated there.
    if (!snapshot.contains(t) && diskFileExists(t) && !isTrackedGeneratedFile(t)) {
      // Only a create may take over a file matching the tracker's untracked patterns; a copy or
      // rename onto it is refused.
      if (!(op.Type == gitdiff::PatchOperationCreate && isUntrackedPatternFile(t))) {
        return support::Errorf(
            "patch would write %q, but a non-generated file already exists there; remove or rename that file before applying this patch", t);
      }
    }
  }
  // A copy is left out because it keeps its source.
  if (persistentEditsEnabled() && (op.Type == gitdiff::PatchOperationDelete || op.Type == gitdiff::PatchOperationRename) &&
      !op.SourcePath.empty() && isUserModifiedTrackedFile(op.SourcePath)) {
    return support::Errorf("patch would remove user-modified file %q", op.SourcePath);
  }
  return {};
}

// Tracked entries are keyed by their original path. If "a.txt" has MovedTo "b.txt", looking up
// "b.txt" gives "a.txt"; a path no entry moved to is returned unchanged.
std::string patchValidator::trackingPathForVirtualFile(std::string_view path) const {
  std::string found(path);
  if (!LockFile || !LockFile->TrackedFiles) return found;
  LockFile->TrackedFiles->All()([&](const std::string& key, const config::lockfile::TrackedFile& tf) {
    if (tf.MovedTo == path) {
      found = key;
      return false;
    }
    return true;
  });
  return found;
}

bool patchValidator::diskFileExists(std::string_view path) const {
  return static_cast<bool>(Files().Stat(fs::Join(OutDir.empty() ? "." : OutDir, path)));
}

bool patchValidator::isTrackedGeneratedFile(std::string_view path) const {
  if (!LockFile || !LockFile->TrackedFiles) return false;
  auto [entry, found] = LockFile->TrackedFiles->Get(trackingPathForVirtualFile(path));
  // A moved entry counts only at its new place: with "a.txt" moved to "b.txt", "b.txt" is tracked
  // and "a.txt" is not. Entries marked deleted do not count.
  return found && !entry.Deleted && (entry.MovedTo.empty() || entry.MovedTo == path);
}

bool patchValidator::isUserModifiedTrackedFile(std::string_view path) const {
  if (!LockFile || !LockFile->TrackedFiles) return false;
  auto [entry, found] = LockFile->TrackedFiles->Get(trackingPathForVirtualFile(path));
  // Without a recorded checksum there is nothing to compare with, so the file counts as
  // unmodified.
  if (!found || entry.LastWriteChecksum.empty()) return false;
  const std::string rel = entry.MovedTo.empty() ? std::string(path) : entry.MovedTo;
  // `moved_to` comes from the lock file: a path that leaves the output folder or passes a link
  // is never read, and counts as modified so that the operation guarded by this is refused.
  auto disk = filetracking::SafeOutputPath(Files(), OutDir.empty() ? "." : OutDir, rel,
                                           filetracking::FinalElement::NoLink);
  if (!disk) return true;
  auto data = Files().ReadFile(*disk);
  if (!data) return false;
  auto sum = config::lockfile::HashNormalizedSHA1(*data);
  if (!sum) return false;
  // The recorded checksum carries the "sha1:" prefix, so it is added before comparing. The hash is
  // taken over normalized content and must come from the same hasher as the recorded one.
  return "sha1:" + *sum != entry.LastWriteChecksum;
}

bool patchValidator::isUntrackedPatternFile(std::string_view path) const {
  if (!FileTracker) return false;
  // The tracker is asked about the output-relative form, so the path is validated again to get it;
  // a path that fails gets no exemption.
  auto rel = validatePatchOutputPath(path);
  if (!rel) return false;
  return FileTracker->IsUntrackedPatternFile(*rel);
}

}  // namespace generator::generate
