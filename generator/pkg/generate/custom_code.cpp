#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "generator/pkg/filetracking/safe_path.h"
#include "generator/pkg/generate/generator.h"
#include "generator/pkg/generate/patch_validation.h"
#include "generator/pkg/patchfiles/patchfiles.h"
#include "gitdiff/apply.h"
#include "gitdiff/patchset.h"
#include "support/format.h"

namespace generator::generate {

namespace fs = support::fs;

merge::VirtualFileMap Generator::virtualFileSnapshot() const {
  merge::VirtualFileMap out;
  virtualFiles.Range([&](const std::string& path, const merge::VirtualFile& f) { out.emplace(path, f); });
  return out;
}

void Generator::absorbVirtualFiles(Generator& other) {
  other.virtualFiles.Range([&](const std::string& path, const merge::VirtualFile& f) { virtualFiles.Set(path, f); });
}

support::Error Generator::applyImplicitPatchFiles(const support::Context& ctx) {
  if (outDir.empty()) return {};
  auto any = patchfiles::HasAny(Files(), outDir);
  if (!any) return support::Errorf("checking patch files: %w", any.error());
  if (!*any) return {};
  return logging::WithStepCtx(ctx, "Applying patch files", [&](const support::Context&) -> support::Error {
    auto patches = patchfiles::ReadAll(Files(), outDir);
    if (!patches) return patches.error();
    patchValidator validator{.OutDir = outDir,
                             .LockFile = lockFile.get(),
                             .FileTracker = subsystem->FileTracker.get(),
                             .PersistentEdits = subsystem->Config->Generation.PersistentEdits.Enabled,
                             .FS = &Files()};
    bool editsOn = subsystem->Patches && subsystem->Patches->IsEnabled();
    std::vector<support::Error> errs;
    std::vector<std::string> conflicted;
    for (const patchfiles::PatchFile& patch : *patches) {
      merge::VirtualFileMap snapshot = virtualFileSnapshot();
      // A patch set ("diff --git" headers) may create, delete or rename files; anything else is
      // the diff of the one file the patch file is named after.
      auto ops = gitdiff::ParsePatchOperations(patch.Data);
      if (ops) {
        if (support::Error err = validator.validatePatchOperations(*ops, snapshot)) {
          errs.push_back(support::Errorf("%s: %w", patch.Path, err));
          continue;
        }
      }
      bool mutates = ops && std::any_of(ops->begin(), ops->end(),
                                        [](const gitdiff::PatchOperation& op) { return op.MutatesFileSet(); });
      support::Result<gitdiff::FileSet> applied = gitdiff::FileSet{};
      if (mutates) {
        gitdiff::FileSet files;
        for (const auto& [path, f] : snapshot) files.emplace(path, f.Content);
        applied = gitdiff::ApplyPatchOperations(files, *ops);
      } else {
        // The diff of the one generated file the patch file is named after.
        auto target = snapshot.find(patch.Path);
        if (target == snapshot.end()) {
          errs.push_back(support::Errorf("%s: the patched file was not generated", patch.Path));
          continue;
        }
        gitdiff::ApplyResult r = gitdiff::applyFileWithOptions(target->second.Content, patch.Data, {});
        if (r.Err) {
          applied = std::unexpected(r.Err);
        } else {
          gitdiff::FileSet files;
          for (const auto& [path, f] : snapshot) files.emplace(path, path == patch.Path ? r.Content : f.Content);
          applied = std::move(files);
        }
      }
      if (!applied) {
        if (support::Is(applied.error(), gitdiff::ErrPatchConflict)) {
          conflicted.push_back(patch.Path);
        } else {
          errs.push_back(support::Errorf("%s: %w", patch.Path, applied.error()));
        }
        continue;
      }
      for (const auto& [path, content] : *applied) {
        auto before = snapshot.find(path);
        if (before != snapshot.end() && before->second.Content == content) continue;
        merge::VirtualFile f = before != snapshot.end() ? before->second : merge::VirtualFile{.Path = path, .Content = {}, .Mode = 0644, .IsBinary = false};
        f.Content = content;
        virtualFiles.Set(path, f);
        subsystem->FileTracker->UpdateTrackedFileChecksum(path, content);
        if (!editsOn) {
          auto full = filetracking::SafeOutputPath(Files(), outDir, path, filetracking::FinalElement::NoLink);
          if (!full) {
            errs.push_back(full.error());
            continue;
          }
          if (support::Error err = Files().WriteFile(*full, content, f.Mode)) errs.push_back(err);
        }
      }
      for (const auto& [path, f] : snapshot) {
        if (applied->contains(path)) continue;
        virtualFiles.Delete(path);
        subsystem->FileTracker->UntrackFile(path);
      }
    }
    if (support::Error joined = support::Join(errs)) return joined;
    if (!conflicted.empty()) return support::Typed(merge::ConflictsError{conflicted});
    return {};
  });
}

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

void Generator::tryRestoreUserFiles(const support::Context& /*ctx*/, const std::optional<UserSnapshot>& snapshot) {
  if (!snapshot) return;
  if (support::Error err = restoreUserFilesFromSnapshot(*snapshot)) {
    log->Warn(support::Sprintf("failed to restore user files after compile failure: %v", err));
  }
}

support::Error Generator::syncPristineFromCompiledFiles() {
  if (dontWrite) return {};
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
    if (support::Error err = syncPristineFromCompiledFiles()) {
      return fail({support::Errorf("failed to sync pristine from compiled files: %w", err)});
    }
    if (support::Error err = saveTrackedFilesToLockFile(c)) {
      return fail({support::Errorf("failed to save tracked files after compile: %w", err)});
    }
    if (snapshot) {
      if (support::Error err = restoreUserFilesFromSnapshot(*snapshot)) {
        out = Errors{support::Errorf("failed to restore user files: %w", err)};
        return out.front();
      }
    }
    return {};
  });
  return out;
}

support::Result<bool> Generator::handlePatches(const support::Context& ctx) {
  support::Result<bool> out = false;
  support::Error err = logging::WithStepCtx(ctx, "Custom Code", [&](const support::Context& c) -> support::Error {
    out = subsystem->Patches->PerformMerge(c, virtualFileSnapshot());
    return out ? support::Error() : out.error();
  });
  if (err) return std::unexpected(err);
  return out;
}

}  // namespace generator::generate
