// Detection of hand edits in generated files, before a generation.
//
// `PrepareForGeneration` compares a target's output folder with the tracked files of its
// `gen.lock`: a tracked file whose content no longer has the checksum the generator wrote is
// modified, one that is gone is deleted, one whose "@generated-id:" marker turns up under
// another path was moved. With custom-code preservation on (`persistentEdits.enabled: true`
// in `gen.yaml`) the findings are stored in `gen.lock` for the merge; with "never" nothing is
// done; otherwise, outside CI, the user is shown a summary with short diffs against the
// pristine versions and asked whether to switch preservation on.
//
//   patches::PrepareForGeneration(outDir, autoYes, prompt, [&](const std::string& w) { log.Warn(w); });
//   auto found = patches::DetectFileChanges(outDir, lock.get());   // {changed, modified paths}
//
// Reading. The output folder is outside input: the scan and the checks read regular files
// only (a FIFO, device or socket is never opened for reading and cannot block), never follow
// a symbolic link, and read at most 8,192 bytes plus 20 lines of 64 KiB of a file for its
// marker. Paths named by `gen.lock` go through `TrackedFilePath` (config/lockfile/paths.h);
// an entry whose path is refused is left as it is.
//
// Thread-safety: no shared state; the lock file passed belongs to the caller's task.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/internal/patches/git_adapter.h"
#include "config/lockfile/lockfile.h"
#include "support/errors.h"

namespace cli::patches {

inline constexpr int kMaxSummaryLines = 20;
inline constexpr int kDiffLinesShown = 10;
inline constexpr int kMarkerSearchLines = 20;
inline constexpr std::size_t kMaxMarkerLineBytes = 64 * 1024;
inline constexpr std::size_t kScanBinaryProbeBytes = 8192;
inline constexpr std::size_t kDiffBinaryProbeBytes = 512;
inline constexpr int kDiffContextLines = 3;

struct ScanResult {
  std::map<std::string, std::string> UUIDToPath;
  std::map<std::string, std::string> PathToUUID;
};

class Scanner {
 public:
  explicit Scanner(std::string dir) : dir_(std::move(dir)) {}
  // Walks the folder in lexical order, without following links and without entering ".git",
  // "node_modules", "vendor", ".venv" or "__pycache__", and records the generated ID of every
  // regular text file that carries one. Unreadable entries are skipped.
  support::Result<ScanResult> Scan() const;

 private:
  std::string dir_;
};

struct DiffStats {
  int Added = 0;
  int Removed = 0;
};

struct FileDiff {
  std::string Path;
  std::string PristineHash;
  std::string DiffText;  // a unified diff, or a parenthesised reason why there is none
  DiffStats Stats;
};

struct FileChangeSummary {
  std::vector<std::string> DeletedFiles;
  std::map<std::string, std::string> MovedFiles;
  std::vector<FileDiff> ModifiedFiles;

  // The summary lines joined with "\n"; `maxLines` <= 0 means no limit.
  std::string FormatSummary(int maxLines, bool showDiffs) const;
};

struct DetectResult {
  bool Changed = false;
  std::vector<std::string> Modified;  // tracked paths, in gen.lock order
};

// Takes the summary text; answers "yes", "no" or "never".
using PromptFunc = std::function<support::Result<std::string>(const std::string& summary)>;
using WarnFunc = std::function<void(const std::string& message)>;

// Never stops a generation: every problem goes to `warn`; the result is always no error.
support::Error PrepareForGeneration(const std::string& outDir, bool autoYes, const PromptFunc& prompt,
                                    const WarnFunc& warn);

// Marks moved and deleted entries in `lock` (in memory only) and lists modified paths.
support::Result<DetectResult> DetectFileChanges(const std::string& outDir, config::lockfile::LockFile* lock);

FileChangeSummary GetFileChangeSummaryWithDiffs(const std::string& outDir, const config::lockfile::LockFile* lock,
                                                const std::vector<std::string>& modified, const GitRepository* repo);

// Never fails: each problem becomes a parenthesised text in `DiffText`.
FileDiff ComputeFileDiff(const std::string& outDir, const std::string& path, const std::string& pristineHash,
                         const GitRepository* repo);

// The ID of the file's marker within its first 20 lines; empty when there is none.
support::Result<std::string> extractGeneratedIDFromFile(const std::string& path);
// A zero byte among the first 8,192 bytes; false when the file cannot be read.
bool isBinaryFile(const std::string& path);
std::string normalizeLineEndings(std::string_view text);
DiffStats countDiffStats(std::string_view diff);
// A unified diff of `from` to `to` (both cut into lines after each "\n"), with `context`
// lines around changes; empty when they are equal.
std::string unifiedDiff(const std::vector<std::string_view>& from, const std::vector<std::string_view>& to,
                        std::string_view fromName, std::string_view toName, int context);

}  // namespace cli::patches
