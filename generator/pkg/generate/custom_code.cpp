/*
 * Compiles generated code in an output folder that may hold a user's edits, and hands the
 * generated files to the custom code merge. The map virtualFiles feeds the disk, and the compiled
 * bytes come back into it and into the tracker's checksums. With patches enabled, a snapshot keeps
 * the user's files meanwhile. Since both versions use the same paths, the order must stay
 * snapshot, flush, compile, sync, save, restore.
 */
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "generator/pkg/filetracking/safe_path.h"
#include "generator/pkg/generate/generator.h"
#include "support/format.h"

namespace generator::generate {

namespace fs = support::fs;

// Being a copy, it lets syncPristineFromCompiledFiles set entries in virtualFiles during its walk.
merge::VirtualFileMap Generator::virtualFileSnapshot() const {
  merge::VirtualFileMap out;
  virtualFiles.Range([&](const std::string& path, const merge::VirtualFile& f) { out.emplace(path, f); });
  return out;
}

// On an equal path the entry from other wins.
void Generator::absorbVirtualFiles(Generator& other) {
  other.virtualFiles.Range([&](const std::string& path, const merge::VirtualFile& f) { virtualFiles.Set(path, f); });
}

// A path that is refused or cannot be read, such as one with no file yet, gets no entry, so a
// later restore leaves the generated file there.
UserSnapshot Generator::snapshotUserFiles() {
  UserSnapshot out;
  for (const auto& [path, file] : virtualFileSnapshot()) {
    auto full = filetracking::SafeOutputPath(Files(), outDir, path, filetracking::FinalElement::NoLink);
    if (!full) continue;
    auto bytes = Files().ReadFile(*full);
    if (bytes) out.emplace(path, std::move(*bytes));
  }
  return out;
}

support::Error Generator::flushGeneratedFilesToDisk() {
  if (dontWrite) return {};
  support::Error first;
  for (const auto& [path, file] : virtualFileSnapshot()) {
    auto full = filetracking::SafeOutputPath(Files(), outDir, path, filetracking::FinalElement::NoLink);
    support::Error err = full ? Files().WriteFile(*full, file.Content, file.Mode) : full.error();
    // One blocked path does not keep the rest from being written; the caller gets the first error
    // only.
    if (err && !first) first = err;
  }
  return first;
}

support::Error Generator::restoreUserFilesFromSnapshot(const UserSnapshot& snapshot) {
  support::Error first;
  for (const auto& [path, content] : snapshot) {
    // The generated file's mode, so that an executable keeps its bit (0644 for a path the map
    // no longer holds).
    std::uint32_t mode = 0644;
    if (auto f = virtualFiles.Get(path)) mode = f->Mode;
    auto full = filetracking::SafeOutputPath(Files(), outDir, path, filetracking::FinalElement::NoLink);
    support::Error err = full ? Files().WriteFile(*full, content, mode) : full.error();
    if (err && !first) first = err;
  }
  return first;
}

// The compile error is the one to report, so a failed restore is only logged.
void Generator::tryRestoreUserFiles(const support::Context& /*ctx*/, const std::optional<UserSnapshot>& snapshot) {
  if (!snapshot) return;
  if (support::Error err = restoreUserFilesFromSnapshot(*snapshot)) {
    log->Warn(support::Sprintf("failed to restore user files after compile failure: %v", err));
  }
}

support::Error Generator::syncPristineFromCompiledFiles() {
  if (dontWrite) return {};
  // For lib/orig.ts with MovedTo src/moved.ts this maps src/moved.ts to lib/orig.ts, so the
  // checksum below is filed under lib/orig.ts.
  std::map<std::string, std::string> movedFrom;
  if (lockFile && lockFile->TrackedFiles) {
    lockFile->TrackedFiles->All()([&](const std::string& path, const config::lockfile::TrackedFile& f) {
      if (!f.MovedTo.empty()) movedFrom[f.MovedTo] = path;
      return true;
    });
  }
  support::Error first;
  for (auto& [path, file] : virtualFileSnapshot()) {
    auto full = filetracking::SafeOutputPath(Files(), outDir, path, filetracking::FinalElement::MayBeLink);
    if (!full) {
      if (!first) first = full.error();
      continue;
    }
    auto bytes = Files().ReadFile(*full);
    if (!bytes) {
      // A file the compile removed keeps its content; one that is there but cannot be read is
      // a failure, reported once the walk is over.
      if (!support::Is(bytes.error(), fs::ErrNotExist) && Files().Stat(*full) && !first) first = bytes.error();
      continue;
    }
    file.Content = *bytes;
    // The entry is part of a copy, so the new content has to be set in the real map.
    virtualFiles.Set(path, file);
    auto moved = movedFrom.find(path);
    subsystem->FileTracker->UpdateTrackedFileChecksum(moved == movedFrom.end() ? path : moved->second, *bytes);
  }
  return first;
}

Errors Generator::compilePristine(const support::Context& ctx, Generator* mockServer) {
  Errors out;
  (void)logging::WithStepCtx(ctx, "Compile Pristine", [&](const support::Context& c) -> support::Error {
    std::optional<UserSnapshot> snapshot;
    if (subsystem->Patches && subsystem->Patches->IsEnabled()) snapshot = snapshotUserFiles();
    // Puts the user's files back before the step ends. errs must not be empty, as front() is
    // taken; out keeps the whole list.
    auto fail = [&](Errors errs) -> support::Error {
      tryRestoreUserFiles(c, snapshot);
      out = std::move(errs);
      return out.front();
    };
    if (support::Error err = flushGeneratedFilesToDisk()) {
      return fail({support::Errorf("failed to flush generated files: %w", err)});
    }
    Errors compiled = compileAll(c, mockServer);
    if (!compiled.empty()) return fail(std::move(compiled));
    // Has to run before the restore, or the user's edits would be read back as generated content.
    if (support::Error err = syncPristineFromCompiledFiles()) {
      return fail({support::Errorf("failed to sync pristine from compiled files: %w", err)});
    }
    if (support::Error err = saveTrackedFilesToLockFile(c)) {
      return fail({support::Errorf("failed to save tracked files after compile: %w", err)});
    }
    if (snapshot) {
      // Not sent through fail, which would try the same restore again.
      if (support::Error err = restoreUserFilesFromSnapshot(*snapshot)) {
        out = Errors{support::Errorf("failed to restore user files: %w", err)};
        return out.front();
      }
    }
    return {};
  });
  return out;
}

// subsystem->Patches must be set before this is called.
support::Result<bool> Generator::handlePatches(const support::Context& ctx) {
  support::Result<bool> out = false;
  support::Error err = logging::WithStepCtx(ctx, "Custom Code", [&](const support::Context& c) -> support::Error {
    // The generated files are copied for the merge only when it reads them: for a large SDK
    // that copy is as large as the SDK.
    patches::Subsystem& merger = *subsystem->Patches;
    out = merger.PerformMerge(c, merger.ReadsMergeFiles() ? virtualFileSnapshot() : merge::VirtualFileMap{});
    return out ? support::Error() : out.error();
  });
  if (err) return std::unexpected(err);
  return out;
}

}  // namespace generator::generate
