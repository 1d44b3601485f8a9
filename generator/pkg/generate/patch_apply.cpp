// The generator's patch step: the project's patch files (`.vantorel/patches/`) applied to the
// files this run has just generated.
//
// Two passes share the work. The per-file pass takes every generated file that has a patch
// file named after it whose diff only changes content: the diff is applied to the generated
// content; when it no longer fits it is rebased through the file's pristine copy in git (a
// three-way merge), and otherwise the file receives conflict blocks. The generic pass takes the
// remaining patch files (those that create, delete, rename or copy files, and those named
// after no generated file whose diff does not name that file either), validates their
// operations and applies them together.
//
// Every path that reaches the disk, from a patch file or from the virtual-file map, is checked
// by the patch validation (patch_validation.h) and written through the safe-path helpers
// (filetracking/safe_path.h). The virtual-file map is walked in path order, so errors and the
// conflict list come out in one repeatable order.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "generator/pkg/filetracking/safe_path.h"
#include "generator/pkg/generate/generator.h"
#include "generator/pkg/generate/patch_validation.h"
#include "generator/pkg/patchfiles/patchfiles.h"
#include "gitdiff/apply.h"
#include "gitdiff/diff.h"
#include "gitdiff/patchset.h"
#include "support/format.h"

namespace generator::generate {

namespace fs = support::fs;

namespace {

constexpr std::uint32_t kDefaultPatchMode = 0644;

bool AnyMutatesFileSet(const std::vector<gitdiff::PatchOperation>& ops) {
  return std::any_of(ops.begin(), ops.end(), [](const gitdiff::PatchOperation& op) { return op.MutatesFileSet(); });
}

bool HasZeroByteInHead(std::string_view content) {
  return content.substr(0, 8192).find('\0') != std::string_view::npos;
}

std::string WithoutPrefix(std::string_view path, std::string_view prefix) {
  if (path.starts_with(prefix)) path.remove_prefix(prefix.size());
  return std::string(path);
}

}  // namespace

bool patchMentionsLookupPath(std::string_view patch, std::string_view path) {
  const std::string want = normalizePatchLookupPath(path);
  bool found = false;
  gitdiff::significantChangeResult walked =
      gitdiff::SignificantChange(patch, [&](gitdiff::fileDiff& f, gitdiff::contentChange&) -> gitdiff::significance {
        if (normalizePatchLookupPath(WithoutPrefix(f.FromFile, "a/")) == want ||
            normalizePatchLookupPath(WithoutPrefix(f.ToFile, "b/")) == want) {
          found = true;
          return gitdiff::significance{.Significant = true, .Reason = "mentions the path"};
        }
        return gitdiff::significance{};
      });
  if (walked.Err) return false;
  return found;
}

bool Generator::persistentEditsEnabled() const {
  return subsystem && subsystem->Patches && subsystem->Patches->IsEnabled();
}

patchValidator Generator::newPatchValidator() {
  return patchValidator{.OutDir = outDir,
                        .LockFile = lockFile.get(),
                        .FileTracker = subsystem ? subsystem->FileTracker.get() : nullptr,
                        .PersistentEdits = subsystem && subsystem->Patches ? subsystem->Patches->Enabled
                                                                           : std::optional<std::string>{},
                        .FS = &Files()};
}

merge::VirtualFileMap Generator::collectVirtualFiles() const { return virtualFileSnapshot(); }

support::Error Generator::writePatchedFileToDisk(std::string_view path, std::string_view content, std::uint32_t mode) {
  auto rel = newPatchValidator().validatePatchOutputPath(path);
  if (!rel) return rel.error();
  auto full = filetracking::SafeOutputPath(Files(), outDir, *rel, filetracking::FinalElement::NoLink);
  if (!full) return full.error();
  return Files().WriteFile(*full, content, mode);
}

void Generator::updateTrackedChecksum(std::string_view path, std::string_view content) {
  filetracking::Tracker* tracker = subsystem ? subsystem->FileTracker.get() : nullptr;
  if (!tracker) return;
  tracker->UpdateTrackedFileChecksum(newPatchValidator().trackingPathForVirtualFile(path), content);
}

support::Error Generator::trackPatchedCreatedFile(std::string_view path, std::string_view content) {
  filetracking::Tracker* tracker = subsystem ? subsystem->FileTracker.get() : nullptr;
  if (!tracker) return {};
  return tracker->TrackFileImmediate(newPatchValidator().trackingPathForVirtualFile(path), content);
}

void Generator::untrackPatchedDeletedFile(std::string_view path) {
  filetracking::Tracker* tracker = subsystem ? subsystem->FileTracker.get() : nullptr;
  if (!tracker) return;
  tracker->UntrackFile(newPatchValidator().trackingPathForVirtualFile(path));
}

support::Error Generator::applyImplicitPatchFiles(const support::Context& ctx) {
  if (outDir.empty()) return {};
  auto any = patchfiles::HasAny(Files(), outDir);
  if (!any) return support::Errorf("checking patch files: %w", any.error());
  if (!*any) return {};

  logging::StepPtr step = logging::StartStepCtx(ctx, "Applying patch files");
  const bool editsOn = persistentEditsEnabled();
  std::set<std::string> handled;
  std::vector<support::Error> errs;
  std::vector<std::string> conflicts;
  bool applied = false;

  for (auto& [path, file] : collectVirtualFiles()) {
    auto read = patchfiles::Read(Files(), outDir, path);
    if (!read) {
      errs.push_back(support::Errorf("reading patch file for %s: %w", path, read.error()));
      continue;
    }
    if (!read->Found) continue;
    const std::string& patch = read->Data;
    auto ops = gitdiff::ParsePatchOperations(patch);
    if (!ops) {
      errs.push_back(support::Errorf("parsing patch file for %s: %w", path, ops.error()));
      continue;
    }
    // Creations, deletions, renames and copies belong to the generic pass.
    if (AnyMutatesFileSet(*ops)) continue;
    // Counted as handled before it is tried: a patch that then fails or conflicts was used.
    applied = true;
    handled.insert(normalizePatchLookupPath(path));

    const std::string generated = file.Content;
    gitdiff::ApplyResult result = gitdiff::ApplyFileWithConflicts(generated, patch);
    if (!result.Err) {
      file.Content = result.Content;
      virtualFiles.Set(path, file);
      updateTrackedChecksum(path, file.Content);
      if (!editsOn) {
        if (support::Error err = writePatchedFileToDisk(path, file.Content, file.Mode)) {
          errs.push_back(support::Errorf("writing patched file %s: %w", path, err));
        }
      }
      continue;
    }
    if (support::Is(result.Err, gitdiff::ErrPatchConflict)) {
      auto conflicted = materializePatchConflict(ctx, path, file, patch, generated, result.Content);
      if (!conflicted) {
        errs.push_back(conflicted.error());
        continue;
      }
      updateTrackedChecksum(path, file.Content);
      if (*conflicted) conflicts.push_back(path);
      continue;
    }
    errs.push_back(support::Errorf("patch apply failed for %s: %w", path, result.Err));
  }

  if (!errs.empty()) {
    step->Fail();
    return support::Join(errs);
  }
  auto generic = applyImplicitGenericPatchFiles(ctx, handled);
  if (!generic) {
    step->Fail();
    return generic.error();
  }
  applied = applied || *generic;
  if (support::Error err = warnUnusedPatchFiles(ctx, handled)) {
    step->Fail();
    return err;
  }
  if (!conflicts.empty()) {
    step->Fail();
    return support::Typed(merge::ConflictsError{conflicts});
  }
  if (applied) {
    step->Succeed();
  } else {
    step->Skip();
  }
  return {};
}

support::Result<bool> Generator::materializePatchConflict(const support::Context& ctx, const std::string& path,
                                                          merge::VirtualFile& file, std::string_view patch,
                                                          std::string_view generated, std::string_view mergeOutput) {
  std::string merged;
  bool conflicted = true;
  if (std::optional<PatchConflictStages> stages = patchConflictStages(path, generated, patch)) {
    // Ours is the regenerated content, theirs the patched pristine: a conflict block holds the
    // regenerated lines first and the patched lines second.
    merge::Merged m = merge::merge3Way(stages->Base, stages->Ours, stages->Theirs);
    merged = std::move(m.Content);
    conflicted = m.HasConflicts;
    if (!conflicted && stages->Base != stages->Ours) {
      logging::From(ctx)->Warn("Stale patch was rebased onto regenerated content. Please verify result",
                               {logging::String("file", path)});
    }
    if (conflicted && git) {
      if (support::Error err = git->SetConflictState(path, stages->Base, stages->Ours, stages->Theirs,
                                                     (file.Mode & 0111) != 0)) {
        logging::From(ctx)->Warn("Failed to stage patch conflict in git index",
                                 {logging::String("file", path), logging::Err(err)});
      }
    }
  } else {
    merged = std::string(mergeOutput);
  }
  file.Content = merged;
  virtualFiles.Set(path, file);
  if (!conflicted && persistentEditsEnabled()) return false;
  // Conflict blocks go to disk whatever the persistent-edit setting: the user resolves them there.
  if (support::Error err = writePatchedFileToDisk(path, merged, file.Mode)) {
    return std::unexpected(support::Errorf("writing patch conflict markers for %s: %w", path, err));
  }
  return conflicted;
}

std::optional<PatchConflictStages> Generator::patchConflictStages(const std::string& path, std::string_view generated,
                                                                  std::string_view patch) {
  if (!git || !lockFile || !lockFile->TrackedFiles) return std::nullopt;
  auto [entry, found] = lockFile->TrackedFiles->Get(newPatchValidator().trackingPathForVirtualFile(path));
  if (!found || entry.PristineGitObject.empty()) return std::nullopt;
  const std::string& object = entry.PristineGitObject;
  if (!git->HasObject(object)) {
    if (!lockFile->PersistentEdits) return std::nullopt;
    if (git->FetchSnapshot(lockFile->PersistentEdits->GenerationID)) return std::nullopt;
    if (!git->HasObject(object)) return std::nullopt;
  }
  auto base = git->ReadBlob(object);
  if (!base) return std::nullopt;
  gitdiff::ApplyResult theirs = gitdiff::applyFileWithOptions(*base, patch, gitdiff::applyOptions{});
  if (theirs.Err) return std::nullopt;
  return PatchConflictStages{.Base = std::move(*base), .Ours = std::string(generated), .Theirs = std::move(theirs.Content)};
}

support::Result<bool> Generator::applyImplicitGenericPatchFiles(const support::Context& /*ctx*/,
                                                                std::set<std::string>& handled) {
  auto patches = patchfiles::ReadAll(Files(), outDir);
  if (!patches) return std::unexpected(support::Errorf("listing patch files: %w", patches.error()));
  std::set<std::string> generatedPaths;
  for (const auto& [path, file] : collectVirtualFiles()) generatedPaths.insert(normalizePatchLookupPath(path));
  const patchValidator validator = newPatchValidator();

  bool changedAny = false;
  for (const patchfiles::PatchFile& patch : *patches) {
    const std::string& name = patch.Path;
    const std::string lookup = normalizePatchLookupPath(name);
    if (handled.contains(lookup)) continue;
    auto ops = gitdiff::ParsePatchOperations(patch.Data);
    if (!ops) return std::unexpected(support::Errorf("parsing patch file %s.patch: %w", name, ops.error()));
    const bool mutates = AnyMutatesFileSet(*ops);
    // A plain patch of a generated file belongs to the per-file pass.
    if (generatedPaths.contains(lookup) && !mutates) continue;
    merge::VirtualFileMap snapshot = collectVirtualFiles();
    // A patch of the one file it is named after, which this run did not generate.
    if (!mutates && patchMentionsLookupPath(patch.Data, name) && !snapshot.contains(name)) continue;
    if (support::Error err = validator.validatePatchOperations(*ops, snapshot)) {
      return std::unexpected(support::Errorf("invalid patch file %s.patch: %w", name, err));
    }
    merge::VirtualFileMap touched;
    for (const gitdiff::PatchOperation& op : *ops) {
      for (const std::string* p : {&op.SourcePath, &op.TargetPath}) {
        if (p->empty()) continue;
        // The target of a creation is new content, never the generated file that may sit there.
        if (op.Type == gitdiff::PatchOperationCreate && *p == op.TargetPath) continue;
        if (auto it = snapshot.find(*p); it != snapshot.end()) touched[*p] = it->second;
      }
    }
    std::set<std::string> diskBacked = collectDiskBackedPatchTargets(snapshot, *ops);
    gitdiff::FileSet input;
    for (const auto& [p, file] : touched) input.emplace(p, file.Content);
    auto result = gitdiff::ApplyPatchOperations(input, *ops);
    if (!result) return std::unexpected(support::Errorf("patch apply failed for %s.patch: %w", name, result.error()));
    auto changed = writeAppliedVirtualFileTree(*result, touched, diskBacked, *ops);
    if (!changed) return std::unexpected(support::Errorf("writing patched files from %s.patch: %w", name, changed.error()));
    if (*changed) handled.insert(lookup);
    changedAny = changedAny || *changed;
  }
  return changedAny;
}

std::set<std::string> Generator::collectDiskBackedPatchTargets(const merge::VirtualFileMap& snapshot,
                                                               const std::vector<gitdiff::PatchOperation>& ops) {
  const patchValidator validator = newPatchValidator();
  std::set<std::string> out;
  for (const gitdiff::PatchOperation& op : ops) {
    if (op.Type != gitdiff::PatchOperationCreate || op.TargetPath.empty()) continue;
    if (!validator.isUntrackedPatternFile(op.TargetPath) || snapshot.contains(op.TargetPath)) continue;
    if (auto rel = validator.validatePatchOutputPath(op.TargetPath)) out.insert(*rel);
  }
  return out;
}

support::Result<std::map<std::string, std::string>> Generator::normalizeAppliedPatchTree(const gitdiff::FileSet& applied) {
  const patchValidator validator = newPatchValidator();
  std::map<std::string, std::string> out;
  for (const auto& [path, content] : applied) {
    auto rel = validator.validatePatchOutputPath(path);
    if (!rel) return std::unexpected(rel.error());
    if (!out.emplace(*rel, content).second) {
      return std::unexpected(support::Errorf(
          "patch contains multiple file entries that resolve to generated file %q; each patch file entry must target a "
          "distinct generated file",
          *rel));
    }
  }
  return out;
}

support::Result<bool> Generator::writeAppliedVirtualFileTree(const gitdiff::FileSet& applied,
                                                             const merge::VirtualFileMap& touched,
                                                             const std::set<std::string>& diskBacked,
                                                             const std::vector<gitdiff::PatchOperation>& ops) {
  auto tree = normalizeAppliedPatchTree(applied);
  if (!tree) return std::unexpected(tree.error());
  const bool editsOn = persistentEditsEnabled();
  bool changed = false;

  for (const auto& [path, before] : touched) {
    auto it = tree->find(path);
    if (it == tree->end() || it->second == before.Content) continue;
    merge::VirtualFile file = before;
    file.Content = it->second;
    virtualFiles.Set(path, file);
    updateTrackedChecksum(path, file.Content);
    if (!editsOn) {
      if (support::Error err = writePatchedFileToDisk(path, file.Content, file.Mode)) return std::unexpected(err);
    }
    changed = true;
  }

  for (const auto& [path, content] : *tree) {
    if (touched.contains(path)) continue;
    auto mode = patchModeForPath(ops, path);
    if (!mode) return std::unexpected(mode.error());
    const std::uint32_t fileMode = *mode == 0 ? kDefaultPatchMode : *mode;
    if (diskBacked.contains(path)) {
      // A file the tracker leaves alone (an untracked pattern) lives on disk only.
      if (support::Error err = writePatchedFileToDisk(path, content, fileMode)) return std::unexpected(err);
      changed = true;
      continue;
    }
    virtualFiles.Set(path, merge::VirtualFile{.Path = path, .Content = content, .Mode = fileMode,
                                              .IsBinary = HasZeroByteInHead(content)});
    if (support::Error err = trackPatchedCreatedFile(path, content)) return std::unexpected(err);
    if (!editsOn) {
      if (support::Error err = writePatchedFileToDisk(path, content, fileMode)) return std::unexpected(err);
    }
    changed = true;
  }

  for (const auto& [path, file] : touched) {
    if (tree->contains(path)) continue;
    virtualFiles.Delete(path);
    untrackPatchedDeletedFile(path);
    if (!editsOn) {
      auto rel = newPatchValidator().validatePatchOutputPath(path);
      if (!rel) return std::unexpected(rel.error());
      auto full = filetracking::SafeOutputPath(Files(), outDir, *rel, filetracking::FinalElement::MayBeLink);
      if (!full) return std::unexpected(full.error());
      if (support::Error err = Files().Remove(*full); err && !support::Is(err, fs::ErrNotExist)) {
        return std::unexpected(err);
      }
    }
    changed = true;
  }
  return changed;
}

support::Error Generator::warnUnusedPatchFiles(const support::Context& ctx, const std::set<std::string>& handled) {
  auto paths = patchfiles::ExistingPaths(Files(), outDir);
  if (!paths) return support::Errorf("listing patch files: %w", paths.error());
  for (const std::string& path : *paths) {
    if (handled.contains(normalizePatchLookupPath(path))) continue;
    logging::From(ctx)->Warn("Patch file does not match any generated file and was not applied",
                             {logging::String("patch", path)});
  }
  return {};
}

}  // namespace generator::generate
