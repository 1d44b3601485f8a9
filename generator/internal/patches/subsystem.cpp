/*
 * Keeps users' edits to generated code across generations, using stable file IDs and git snapshots
 * of the output. Path and ID lookups trigger one lazy scan of the output directory, whose results
 * sit in maps that are only read afterwards. PerformMerge takes the rendered files, merges them,
 * commits the resulting tree on top of the previous snapshot, pushes it when edits are enabled,
 * and records the new hashes in the lock file. Conflicts are returned as an error only after that.
 */
#include "generator/internal/patches/subsystem.h"

#include <algorithm>

#include "support/hash/digests.h"
#include "support/hash/hex.h"
#include "support/text/strings.h"
#include "support/text/uuid.h"

namespace generator::patches {

namespace fs = support::fs;
namespace lf = config::lockfile;

namespace {

// `target` relative to `base`, lexically; none when one is absolute and the other is not.
std::optional<std::string> Rel(std::string_view base, std::string_view target) {
  const std::string b = fs::Clean(base), t = fs::Clean(target);
  if (b.starts_with("/") != t.starts_with("/")) return std::nullopt;
  if (b == t) return ".";
  auto split = [](const std::string& s) {
    std::vector<std::string> parts;
    for (auto& p : support::text::Split(s, "/"))
      if (!p.empty() && p != ".") parts.push_back(p);
    return parts;
  };
  // Drops the shared prefix, climbs out of what is left of the base, then descends into what is
  // left of the target: from "a/b" to "a/c/d" the prefix is "a" and the result "../c/d".
  auto bp = split(b), tp = split(t);
  std::size_t i = 0;
  while (i < bp.size() && i < tp.size() && bp[i] == tp[i]) ++i;
  std::string out;
  for (std::size_t k = i; k < bp.size(); ++k) {
    // A ".." left in the base stands for a folder whose name is not known here, so no lexical path
    // can lead back into it.
    if (bp[k] == "..") return std::nullopt;
    out += out.empty() ? ".." : "/..";
  }
  for (std::size_t k = i; k < tp.size(); ++k) out += (out.empty() ? "" : "/") + tp[k];
  return out.empty() ? "." : out;
}

std::string Slashes(std::string_view path) {
  std::string s(path);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

}  // namespace

Subsystem::Subsystem(std::optional<std::string> enabled, fs::FS* fileSystem, merge::Git* git, lf::LockFile* lockFile,
                     filetracking::Tracker* fileTracker, std::string outDir)
    : Enabled(std::move(enabled)),
      fileSystem_(fileSystem),
      git_(git),
      lockFile_(lockFile),
      fileTracker_(fileTracker),
      outDir_(std::move(outDir)) {}

// Backslashes become slashes first, so a path gives one ID whichever separator it was written
// with. Six digest bytes make the 12 hex digits that FindGeneratedID looks for: "abc" gives
// "a9993e364706". Another scheme would no longer match the IDs already in users' files.
std::string Subsystem::ComputeFileID(std::string_view path) {
  auto digest = support::hash::Sha1Sum(Slashes(path));
  return support::hash::EncodeHex(std::span<const std::uint8_t>(digest->data(), 6));
}

// Has to run before the maps are read. Concurrent callers wait in call_once until the maps are
// filled, so later reads need no lock. If the scan fails or has nothing to scan with, the maps
// stay empty and it is not tried again; paths then stand for themselves.
void Subsystem::ensureScanned() {
  std::call_once(scanOnce_, [this] {
    logging::LoggerPtr log = Log ? Log : logging::From(support::Context());
    support::Result<IDScan> scan = IDScan{};
    if (Scanner) {
      scan = Scanner();
    } else if (fileSystem_) {
      scan = ScanForGeneratedIDs(*fileSystem_, outDir_);
    } else {
      return;
    }
    if (!scan) return;
    // Which file keeps each ID: the one at a tracked path when it still carries the ID (a
    // copy elsewhere must not take its tracking over), else the last one found.
    std::map<std::string, std::string> trackedByID;
    if (lockFile_ && lockFile_->TrackedFiles) {
      lockFile_->TrackedFiles->Keys()([&](const std::string& key) {
        trackedByID.try_emplace(ComputeFileID(key), key);
        return true;
      });
    }
    for (const auto& [id, paths] : *scan) {
      for (const auto& p : paths) pathToID_[p] = id;
      // back() needs a non-empty list, so a replacement Scanner must give at least one path for
      // each ID it reports.
      std::string keeper = paths.back();
      if (auto t = trackedByID.find(id); t != trackedByID.end() &&
                                         std::find(paths.begin(), paths.end(), t->second) != paths.end()) {
        keeper = t->second;
      }
      scannedIDs_[id] = keeper;
      if (paths.size() > 1) {
        for (const auto& p : paths) {
          if (p == keeper) continue;
          log->Warn("File " + p + " carries the generated-file ID of " + keeper +
                        "; it is treated as a copy and not tracked as the generated file");
        }
      }
    }
    // Needs scannedIDs_ complete. A tracked "src/pet.ts" whose ID is now kept by "lib/pet.ts" is
    // remapped to it; a file still in place gets no entry.
    if (lockFile_ && lockFile_->TrackedFiles) {
      lockFile_->TrackedFiles->Keys()([&](const std::string& key) {
        auto it = scannedIDs_.find(ComputeFileID(key));
        if (it != scannedIDs_.end() && it->second != key) pathRemapping_[key] = it->second;
        return true;
      });
    }
  });
}

std::string Subsystem::GetActualPath(std::string_view path) {
  ensureScanned();
  if (auto it = pathRemapping_.find(std::string(path)); it != pathRemapping_.end()) return it->second;
  return std::string(path);
}

// An ID found in the file at this path wins over a fresh hash, so a moved file keeps its identity.
// The scan's paths are relative to outDir_, so "/out/lib/pet.ts" is looked up as "lib/pet.ts" when
// outDir_ is "/out".
std::string Subsystem::GetOrCreateID(std::string_view path) {
  ensureScanned();
  std::string lookup(path);
  if (!outDir_.empty()) {
    if (auto rel = Rel(outDir_, path); rel && *rel != ".." && !rel->starts_with("../")) lookup = *rel;
  }
  lookup = Slashes(lookup);
  if (auto it = pathToID_.find(lookup); it != pathToID_.end()) return it->second;
  return ComputeFileID(toRepoRelativePath(path));
}

// Makes the hashed path independent of where the repository is checked out: with root "/repo",
// "/repo/sdk/a.ts" becomes "sdk/a.ts". A relative path, or one outside the root, comes back
// unchanged.
std::string Subsystem::toRepoRelativePath(std::string_view path) {
  if (!path.starts_with("/")) return std::string(path);
  if (git_) {
    const std::string root = git_->RepoRoot();
    if (!root.empty()) {
      if (auto rel = Rel(root, path); rel && *rel != ".." && !rel->starts_with("../")) return *rel;
    }
  }
  return std::string(path);
}

support::Result<bool> Subsystem::PerformMerge(const support::Context& ctx, const merge::VirtualFileMap& virtualFiles) {
  auto skipped = [&] { logging::StartStepCtx(ctx, "Skipped")->Skip(); };
  if (IsNever()) {
    skipped();
    return false;
  }
  if (!git_ || !fileSystem_ || !lockFile_) {
    skipped();
    if (!IsEnabled()) return false;
    if (!git_) {
      return std::unexpected(support::New(
          "persistent edits is enabled but this directory is not a git repository. Either initialize git (`git init`) "
          "or disable persistent edits in gen.yaml"));
    }
    if (!fileSystem_) return std::unexpected(support::New("persistent edits: fileSystem interface is nil (internal error)"));
    return std::unexpected(support::New("persistent edits: lockFile is nil (internal error)"));
  }
  if (virtualFiles.empty()) {
    skipped();
    return false;
  }
  auto snapshotStep = logging::StartStepCtx(ctx, "Creating generation snapshot");
  std::shared_ptr<lf::TrackedFiles> newFiles;
  if (fileTracker_) newFiles = fileTracker_->GetResult().NewFiles;
  const bool apply = IsEnabled();
  merge::MergeOptions opts{.VirtualFiles = &virtualFiles, .NewTrackedFiles = newFiles, .LockFile = lockFile_,
                           .FS = fileSystem_, .Git = git_, .Apply = apply, .OutDir = outDir_, .DiffBudget = DiffBudget};
  snapshotStep->Succeed();

  auto mergeStep = logging::StartStepCtx(ctx, "Merging custom edits");
  if (!apply) mergeStep->Skip();
  // Merge runs in the shadow mode too, with Apply false, because its TreeHash is what gets
  // committed below.
  auto result = merge::Merge(opts);
  if (!result) {
    mergeStep->Fail();
    return std::unexpected(result.error());
  }
  mergeStep->Succeed();
  if (result->IsNoOp) return true;

  for (const auto& path : result->ConflictFiles) {
    if (OnProgress) OnProgress("", MergeProgress{path, {}});
  }

  std::string parent = lockFile_->PersistentEdits ? lockFile_->PersistentEdits->PristineCommitHash : std::string();
  // The recorded commit may be missing from this repository. The second HasObject decides,
  // whatever the fetch reported; if the commit is still missing, the new snapshot is made without
  // a parent.
  if (!parent.empty() && !git_->HasObject(parent)) {
    if (apply && lockFile_->PersistentEdits && !lockFile_->PersistentEdits->GenerationID.empty()) {
      const std::string& gen = lockFile_->PersistentEdits->GenerationID;
      auto fetchStep = logging::StartStepCtx(ctx, "git fetch origin " + std::string(kSnapshotRefPrefix) + gen);
      if (git_->FetchSnapshot(gen)) fetchStep->Fail();
      else fetchStep->Succeed();
    }
    if (!git_->HasObject(parent)) parent.clear();
  }
  auto commit = git_->CommitSnapshot(result->TreeHash, parent, "Generate SDK: " + lockFile_->ID);
  if (!commit) return std::unexpected(commit.error());
  result->CommitHash = *commit;
  auto uuid = support::text::NewUUIDv4();
  if (!uuid) return std::unexpected(uuid.error());
  result->GenerationID = uuid->String();

  if (apply) {
    auto pushStep = logging::StartStepCtx(ctx, "git push origin " + std::string(kSnapshotRefPrefix) + result->GenerationID);
    // A failed push is reported through OnProgress but does not end the run: the lock file still
    // records the local commit.
    if (support::Error err = git_->PushSnapshot(*commit, result->GenerationID)) {
      pushStep->Fail();
      if (OnProgress) OnProgress("", MergeProgress{{}, err});
    } else {
      pushStep->Succeed();
    }
  }
  auto applyStep = logging::StartStepCtx(ctx, "Applying merged files");
  if (!lockFile_->PersistentEdits) lockFile_->PersistentEdits = std::make_shared<lf::PersistentEdits>();
  lockFile_->PersistentEdits->GenerationID = result->GenerationID;
  lockFile_->PersistentEdits->PristineCommitHash = result->CommitHash;
  lockFile_->PersistentEdits->PristineTreeHash = result->TreeHash;
  if (fileTracker_ && lockFile_->TrackedFiles) {
    for (const auto& [path, file] : virtualFiles) {
      auto [entry, found] = lockFile_->TrackedFiles->Get(path);
      if (!found) continue;
      fileTracker_->UpdateTrackedFile(path, entry.ID.empty() ? ComputeFileID(path) : entry.ID, entry.PristineGitObject);
    }
  }
  applyStep->Succeed();
  // Conflicts are reported last, so that the lock file already names the new snapshot when the
  // caller gets the error.
  if (!result->ConflictFiles.empty()) return std::unexpected(support::Typed(merge::ConflictsError{result->ConflictFiles}));
  return false;
}

}  // namespace generator::patches
