// Persistent edits: the per-target owner of custom-code preservation.
//
// The `enabled` setting of `persistentEdits` in gen.yaml decides the mode: "true" merges the
// user's edits into every generation and pushes the pristine snapshots; "never" records
// nothing; anything else (absent included) is the shadow mode, which records snapshots so
// that switching on later finds its bases, but merges, fetches and pushes nothing.
//
// Every generated file has a stable ID (`ComputeFileID`: the first 6 bytes of the SHA-1 of
// its path, as 12 hex digits) that its header carries; a scan of the output directory finds
// tracked files that users moved. When a user copies a generated file, both carry the ID:
// the tracked path keeps its tracking while its file still carries the ID, and the copy is
// reported as a warning.
//
//   patches::Subsystem edits(enabled, &fs, git, lock.get(), &tracker, outDir);
//   std::string id = edits.GetOrCreateID(outDir + "/" + path);   // for the header
//   auto noop = edits.PerformMerge(ctx, virtualFiles);            // after rendering
//
// Thread-safety: `GetActualPath` and `GetOrCreateID` may be called from many threads (the scan
// runs once; callers arriving meanwhile wait). `PerformMerge` runs on one thread.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "config/lockfile/lockfile.h"
#include "generator/internal/patches/scan.h"
#include "generator/pkg/filetracking/tracker.h"
#include "generator/pkg/logging/logging.h"
#include "generator/pkg/merge/merge.h"
#include "support/context.h"
#include "support/fs/fs.h"

namespace generator::patches {

struct MergeProgress {
  std::string ConflictFile;
  support::Error PushError;
};
using ProgressCallback = std::function<void(const std::string& stepID, const MergeProgress& progress)>;

inline constexpr std::string_view kSnapshotRefPrefix = "refs/vantorel/gen/";

class Subsystem {
 public:
  Subsystem(std::optional<std::string> enabled, support::fs::FS* fileSystem, merge::Git* git,
            config::lockfile::LockFile* lockFile, filetracking::Tracker* fileTracker, std::string outDir);

  bool IsEnabled() const { return Enabled && *Enabled == "true"; }
  bool IsNever() const { return Enabled && *Enabled == "never"; }
  std::string GetActualPath(std::string_view path);
  std::string GetOrCreateID(std::string_view path);
  static std::string ComputeFileID(std::string_view path);
  // (no-op, error): true when the snapshot equals the previous one and nothing changed.
  support::Result<bool> PerformMerge(const support::Context& ctx, const merge::VirtualFileMap& virtualFiles);
  // Whether `PerformMerge` reads the files it is given: not when edits are "never" or the run
  // has no repository, file system or lock file (the caller need not copy them then).
  bool ReadsMergeFiles() const { return !IsNever() && git_ && fileSystem_ && lockFile_; }

  std::optional<std::string> Enabled;
  ProgressCallback OnProgress;
  // The ID scan; by default `ScanForGeneratedIDs` of the file system over the output
  // directory. Replaceable before first use.
  std::function<support::Result<IDScan>()> Scanner;
  // The time budget of each line diff of the merge.
  std::chrono::milliseconds DiffBudget = std::chrono::seconds(1);
  // Where the scan's warnings go (the environment's logger when null).
  logging::LoggerPtr Log;

 private:
  void ensureScanned();
  std::string toRepoRelativePath(std::string_view path);

  support::fs::FS* fileSystem_;
  merge::Git* git_;
  config::lockfile::LockFile* lockFile_;
  filetracking::Tracker* fileTracker_;
  std::string outDir_;
  std::once_flag scanOnce_;
  std::map<std::string, std::string> scannedIDs_;   // ID -> the path that keeps it
  std::map<std::string, std::string> pathToID_;     // path -> ID found in that file
  std::map<std::string, std::string> pathRemapping_;
};

}  // namespace generator::patches
