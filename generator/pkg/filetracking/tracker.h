// The file tracker: what one target run generated, with checksums, for `gen.lock`.
//
// Every generated file passes `TrackFile`, which hands path and content to the tracker's own
// checksum task through a queue without buffer (the caller waits until the task has taken
// its item, so no more than a file per sender and the batch being recorded are held). The
// task records "sha1:" and the normalised SHA-1 of the content
// (config/lockfile/normalized_sha1_hasher.h) in `newFiles`, in the order paths were first
// recorded, and appends the path to the temporary lock file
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
#include <condition_variable>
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
//
// `WriteLine` appends at once and reports the failure. `Append`, used by the checksum task,
// hands the line to a writer thread that appends what has gathered every few milliseconds (or
// at `Flush`), so that the task never waits for the disk; its failures go to the logger.
class lockFile {
 public:
  ~lockFile();
  // Appends `line` and "\n", creating the file (and its folder) on first use.
  support::Error WriteLine(std::string_view line);
  void Append(std::string_view line, logging::LoggerPtr log);
  // Waits until every appended line is written.
  void Flush();
  // Closes and removes the file when it was opened; a second call does nothing.
  support::Error Destroy();
  const std::string& Path() const { return path_; }

 private:
  friend support::Result<std::pair<std::unique_ptr<lockFile>, std::vector<std::string>>> newLockFile(const Options&);
  support::Error CheckFolder();
  support::Error WriteRaw(std::string_view text);  // under mu_
  void StopWriter();
  void WriterLoop();
  support::fs::FS* fs_ = nullptr;
  std::string path_;
  int fd_ = -1;                    // on the operating system's file system
  std::optional<std::string> mem_;  // the content, on any other file system
  bool isDestroyed_ = false;
  std::mutex mu_;  // the file

  std::mutex queueMu_;  // the lines waiting for the writer
  std::condition_variable queueCv_, idleCv_;
  std::string pending_;
  logging::LoggerPtr pendingLog_;
  bool writing_ = false, flush_ = false, stop_ = false;
  std::thread writer_;
};

// Opens a leftover temporary lock file (without creating it) and reads its lines.
support::Result<std::pair<std::unique_ptr<lockFile>, std::vector<std::string>>> newLockFile(const Options& options);

// One item of the hand-off queue; it owns a copy of the content, made on the sender's thread.
struct fileWithContent {
  std::string path;
  std::string data;
  bool untrack = false;
};

// The hand-off queue without buffer between the senders and the checksum task. A send
// completes when the task has taken the item. The task takes every waiting item at once,
// which completes their sends, and records them while the senders prepare their next files;
// at most one item per sender waits and one batch is being recorded. The first sender of a
// batch watches for the take for a while (yielding) and then wakes the others, so the task
// wakes no one unless that sender has gone to sleep (a wake-up costs the waker about as much
// as hashing a file).
class handoff {
 public:
  // Fails with `support::task::ErrChannelClosed` once the queue is closed.
  support::Error Send(fileWithContent item);
  // Replaces `batch` (the items done with) by the items waiting now, in arrival order, and
  // releases their senders; waits for one. False once closed and drained.
  bool Take(std::vector<fileWithContent>& batch);
  void Close();

 private:
  // The senders of one batch wait on the batch's own flag.
  struct Batch {
    std::atomic<int> taken{0};            // 1 once the task has taken the batch
    std::atomic<bool> firstSleeps{false};  // the first sender no longer watches `taken`
  };
  std::mutex mu_;
  std::condition_variable taskCv_;
  bool taskWaiting_ = false;
  bool closed_ = false;
  std::vector<fileWithContent> items_;
  std::shared_ptr<Batch> open_ = std::make_shared<Batch>();  // the batch new senders join
};

class Tracker {
 public:
  Tracker(const support::Context& ctx, Options options);
  ~Tracker();
  Tracker(const Tracker&) = delete;
  Tracker& operator=(const Tracker&) = delete;

  // Queues a copy of the file; returns once the checksum task has taken it. Raises
  // std::logic_error ("File tracker has already been closed") after `Close` or `GetResult`.
  void TrackFile(std::string_view path, std::string_view content);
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
  void Run(const std::shared_ptr<handoff>& chan);
  void Process(fileWithContent& item);
  void Record(std::string path, std::string checksum);
  support::Result<std::string> Checksum(std::string_view content) const;

  std::shared_ptr<handoff> filesChan_;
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

// A new tracker; never fails (a temporary lock file that cannot be opened is logged).
std::unique_ptr<Tracker> NewTracker(const support::Context& ctx, Options options);

}  // namespace generator::filetracking
