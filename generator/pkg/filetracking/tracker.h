// The file tracker: what one target run generated, with checksums, for `gen.lock`.
//
// Every generated file passes `TrackFile`, which hands path and content to the tracker's own
// checksum task through a queue without buffer (the caller waits until the task has taken
// the item, so at most one file is in flight). The task records "sha1:" and the normalised
// SHA-1 of the content (config/lockfile/normalized_sha1_hasher.h) in `newFiles`, in the order
// paths were first recorded, and appends the path to the temporary lock file
// `<out>/.vantorel/generated-files-<gen.lock id>.lock`. That file is removed by `Close` once
// `gen.lock` is saved; a run that died leaves it behind, and the next run reads its lines as
// `PreviousFiles` (orphan candidates).
//
// The lock id names a file, so only a plain name ([A-Za-z0-9._-], not "." or "..") gets a
// temporary lock file; the file is never opened through a symbolic link, nor is the
// ".vantorel" folder it lives in followed when it is one.
//
//   Tracker tracker(ctx, {.OutDir = out, .GenLockId = lock->ID, .FS = &support::fs::OS()});
//   tracker.TrackFile("src/models/pet.ts", content);      // from any rendering thread
//   FileTrackerResult result = tracker.GetResult();       // waits for the queue to drain
//   ... save gen.lock from result.NewFiles ...
//   tracker.Close(ctx);
//
// Thread-safety: `TrackFile`, `UntrackFile`, the update calls and the pattern calls may come
// from any thread. Lock order: the records' lock, then the untracked patterns' lock.
// `AddHeaderPatterns` is filled before rendering and then only read.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config/lockfile/lockfile.h"
#include "generator/pkg/logging/logging.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/fs/fs.h"
#include "support/task/channel.h"

namespace re2 {
class RE2;
}

namespace generator::filetracking {

using config::lockfile::TrackedFile;
using config::lockfile::TrackedFiles;

struct Options {
  std::string OutDir;
  std::string GenLockId;
  support::fs::FS* FS = nullptr;  // the operating system's when null
  bool SkipTempLockFile = false;
  bool SkipChecksums = false;
  bool operator==(const Options&) const = default;
};

struct AddHeaderPattern {
  std::shared_ptr<const re2::RE2> Pattern;
  bool DontMatch = false;
};

struct FileTrackerResult {
  std::shared_ptr<TrackedFiles> NewFiles;
  std::vector<std::string> PreviousFiles;
};

// A compiled pattern, or the compile error ("invalid pattern %q: ...").
support::Result<std::shared_ptr<const re2::RE2>> CompilePattern(std::string_view pattern);

// The temporary lock file: one tracked path per line.
class lockFile {
 public:
  ~lockFile();
  // Appends `line` and "\n", creating the file (and its folder) on first use.
  support::Error WriteLine(std::string_view line);
  // Closes and removes the file when it was opened; a second call does nothing.
  support::Error Destroy();
  const std::string& Path() const { return path_; }

 private:
  friend support::Result<std::pair<std::unique_ptr<lockFile>, std::vector<std::string>>> newLockFile(const Options&);
  support::Error CheckFolder();
  support::fs::FS* fs_ = nullptr;
  std::string path_;
  int fd_ = -1;                    // on the operating system's file system
  std::optional<std::string> mem_;  // the content, on any other file system
  bool isDestroyed_ = false;
  std::mutex mu_;
};

// Opens a leftover temporary lock file (without creating it) and reads its lines.
support::Result<std::pair<std::unique_ptr<lockFile>, std::vector<std::string>>> newLockFile(const Options& options);

class Tracker {
 public:
  Tracker(const support::Context& ctx, Options options);
  ~Tracker();
  Tracker(const Tracker&) = delete;
  Tracker& operator=(const Tracker&) = delete;

  // Queues a file; returns once the checksum task has taken it. Raises std::logic_error
  // ("File tracker has already been closed") after `Close` or `GetResult`.
  void TrackFile(std::string_view path, std::string content);
  // Records a file at once on this thread.
  support::Error TrackFileImmediate(std::string_view path, std::string_view content);
  void UpdateTrackedFile(std::string_view path, std::string id, std::string pristineGitObject);
  void UpdateTrackedFileChecksum(std::string_view path, std::string_view content);
  void UntrackFile(std::string_view path);

  support::Error AddUntrackedPattern(std::string_view pattern);
  bool IsUntrackedPatternFile(std::string_view path) const;
  // A copy of the untracked patterns, for the orphan clean-up.
  std::vector<std::shared_ptr<const re2::RE2>> UntrackedPatterns() const;
  // The last header pattern that matches decides; none matching: false.
  bool AddHeaderToFile(std::string_view path) const;

  FileTrackerResult GetResult();
  void Close(const support::Context& ctx);

  const Options& GetOptions() const { return Options_; }
  std::vector<AddHeaderPattern> AddHeaderPatterns;

 private:
  struct fileWithContent {
    std::string path;
    std::string data;
    bool untrack = false;
  };
  void Run();
  void Record(const std::string& path, const std::string& checksum);
  support::Result<std::string> Checksum(std::string_view content) const;

  std::optional<support::task::Channel<fileWithContent>> filesChan_;
  std::thread task_;
  std::shared_ptr<TrackedFiles> newFiles_;
  mutable std::mutex newFilesMu_;
  std::unique_ptr<lockFile> lockFile_;
  std::vector<std::string> previousFiles_;
  std::vector<std::shared_ptr<const re2::RE2>> untrackedPatterns_;
  mutable std::mutex untrackedPatternsMu_;
  std::atomic<bool> isClosed_{false};
  std::mutex resultMu_;
  Options Options_;
  logging::LoggerPtr log_;
};

}  // namespace generator::filetracking
