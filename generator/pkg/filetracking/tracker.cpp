/*
 * Records the path and checksum of generated files, and keeps a list of the paths on disk for the
 * next run in case this one dies. `TrackFile` sends a copy of the file through `handoff` to the
 * task thread, where `Process` hashes it, queues the path on `lockFile` and stores an entry in
 * `newFiles_`. `lockFile` has a writer thread of its own that turns queued paths into batched
 * writes. The task and the update calls share `newFiles_` under `newFilesMu_`. A run constructs
 * the tracker, tracks files, calls `GetResult` to drain both threads, and then `Close` to remove
 * the lock file.
 */
#include "generator/pkg/filetracking/tracker.h"

#include <fcntl.h>
#include <re2/re2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "config/lockfile/normalized_sha1_hasher.h"

namespace generator::filetracking {

namespace fs = support::fs;

namespace {

constexpr std::size_t kMaxLockLine = 64 * 1024;
constexpr std::chrono::microseconds kFirstSenderSpin{200};

// `IsUntrackedPatternFile` does a partial match, so it is the `^` that ties a pattern to the start
// of the path: `README.md` is untracked, `docs/README.md` stays tracked. The constructor
// dereferences each compile result directly, so an entry added here must be valid RE2 syntax.
const char* const kDefaultUntrackedPatterns[] = {
    R"(^(internal/sdk/)?CONTRIBUTING\.md)", R"(^README\.md)",          R"(^(internal/sdk/)?\.gitignore)",
    R"(^comments\.yaml)",                   R"(^../../testprojects/[^ ]+/.*)", R"(^../../testusages/[^ ]+/.*)",
};

// A lock id is used as part of a file name: only a plain name qualifies.
bool PlainName(std::string_view id) {
  if (id == "." || id == "..") return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Compares identity: only the object returned by `fs::OS()` uses the descriptor in `fd_`. Any
// other `FS` goes through `mem_` and whole-file reads and writes.
bool IsOS(fs::FS* files) { return files == &fs::OS(); }

// A final newline yields no extra line: for `x\ny\n`, `start` is 4 after the second newline, the
// size of the data, and the loop ends with `x` and `y`. An empty line in the middle is kept, and
// so is a last line without a newline.
support::Error SplitLines(std::string_view data, std::vector<std::string>& lines) {
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t end = data.find('\n', start);
    std::string_view line = data.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Measured before the `\r` is removed, so that byte counts; a line of exactly 65536 bytes
    // still passes.
    if (line.size() > kMaxLockLine) return support::New("bufio.Scanner: token too long");
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return {};
}

}  // namespace

support::Result<std::shared_ptr<const re2::RE2>> CompilePattern(std::string_view pattern) {
  RE2::Options opts;
  opts.set_log_errors(false);
  auto re = std::make_shared<const re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), opts);
  if (!re->ok()) return std::unexpected(support::Errorf("invalid pattern %q: %s", std::string(pattern), re->error()));
  return re;
}

// --- temporary lock file

lockFile::~lockFile() {
  // The writer has to be joined before the descriptor is closed, because its last batch still goes
  // to `fd_`. The file stays on disk; removing it is left to `Destroy`.
  StopWriter();
  if (fd_ >= 0) ::close(fd_);
}

void lockFile::Append(std::string_view line, logging::LoggerPtr log) {
  std::lock_guard lock(queueMu_);
  // Started by the first line, and again by a line that follows `StopWriter`, which leaves
  // `writer_` not joinable.
  if (!writer_.joinable()) writer_ = std::thread([this] { WriterLoop(); });
  pending_.append(line);
  pending_ += '\n';
  pendingLog_ = std::move(log);
}

// Each pass either writes a batch with `queueMu_` released, or finds nothing pending and signals
// idle. `stop_` ends the loop only on an empty pass, so lines queued before `StopWriter` are still
// written.
void lockFile::WriterLoop() {
  std::unique_lock lock(queueMu_);
  for (;;) {
    // A few milliseconds of lines go out in one write; the task is never woken for it.
    queueCv_.wait_for(lock, std::chrono::milliseconds(2), [&] { return stop_ || flush_; });
    if (!pending_.empty()) {
      std::string batch;
      batch.swap(pending_);
      logging::LoggerPtr log = pendingLog_;
      // Set before the lock is released: `pending_` is already empty, and without this flag
      // `Flush` would return while the batch is still on its way to the file.
      writing_ = true;
      lock.unlock();
      support::Error err;
      {
        std::lock_guard file(mu_);
        err = WriteRaw(batch);
      }
      // A failed batch is reported and dropped, not queued again, so `Flush` still returns when
      // writes keep failing.
      if (err && log) log->Error("Failed to write to file tracker lock file", {logging::Err(err)});
      lock.lock();
      writing_ = false;
      continue;  // look again before sleeping: more may have come meanwhile
    }
    // Cleared only when the queue is empty, so a flush request keeps the loop from sleeping
    // between batches.
    flush_ = false;
    idleCv_.notify_all();
    if (stop_) return;
  }
}

void lockFile::Flush() {
  std::unique_lock lock(queueMu_);
  if (!writer_.joinable()) return;
  flush_ = true;
  queueCv_.notify_one();
  idleCv_.wait(lock, [&] { return pending_.empty() && !writing_; });
}

// The join happens outside `queueMu_`, since the writer needs that lock to drain the queue and see
// `stop_`. Resetting the state afterwards lets a later `Append` start a new writer.
void lockFile::StopWriter() {
  {
    std::lock_guard lock(queueMu_);
    if (!writer_.joinable()) return;
    stop_ = true;
    queueCv_.notify_one();
  }
  writer_.join();
  std::lock_guard lock(queueMu_);
  writer_ = std::thread();
  stop_ = false;
}

// `O_NOFOLLOW` covers only the last part of a path, hence this separate check. A failing `Lstat`,
// as for a folder that does not exist yet, passes; `WriteRaw` checks again after `MkdirAll`.
support::Error lockFile::CheckFolder() {
  // The folder that holds the file may not be a link planted in the output directory.
  auto info = fs_->Lstat(fs::Dir(path_));
  if (info && info->IsSymlink()) {
    return support::Errorf("%s is a symbolic link", fs::Dir(path_));
  }
  return {};
}

// A missing file is no error: the returned `lockFile` is then unopened (`fd_` is -1, `mem_` unset)
// and `WriteRaw` creates the file with the first line. For output directory `/out` and id `abc`
// the path is `/out/.vantorel/generated-files-abc.lock`.
support::Result<std::pair<std::unique_ptr<lockFile>, std::vector<std::string>>> newLockFile(const Options& options) {
  if (!PlainName(options.GenLockId)) {
    return std::unexpected(support::Errorf("failed to open lock file: lock id %q is not a plain file name", options.GenLockId));
  }
  auto lf = std::unique_ptr<lockFile>(new lockFile());
  lf->fs_ = options.FS ? options.FS : &fs::OS();
  lf->path_ = fs::Join(fs::Join(options.OutDir.empty() ? "." : options.OutDir, ".vantorel"),
                       "generated-files-" + options.GenLockId + ".lock");
  std::vector<std::string> lines;
  if (support::Error err = lf->CheckFolder()) return std::unexpected(support::Errorf("failed to open lock file: %w", err));
  std::string data;
  if (IsOS(lf->fs_)) {
    // Without `O_CREAT`, ENOENT tells a fresh start from a leftover. The descriptor is kept for
    // later writes, and `O_APPEND` puts them after the old lines.
    int fd = ::open(lf->path_.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) return std::make_pair(std::move(lf), std::move(lines));
      return std::unexpected(support::Errorf("failed to open lock file: %w", fs::MakePathError("open", lf->path_, errno)));
    }
    lf->fd_ = fd;
    char buf[64 * 1024];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        // Built before the `close`, which may overwrite `errno`.
        support::Error err = fs::MakePathError("read", lf->path_, errno);
        ::close(fd);
        lf->fd_ = -1;
        return std::unexpected(support::Errorf("failed to read lock file: %w", err));
      }
      if (n == 0) break;
      data.append(buf, static_cast<std::size_t>(n));
    }
  } else {
    auto info = lf->fs_->Lstat(lf->path_);
    if (!info) {
      if (support::Is(info.error(), fs::ErrNotExist)) return std::make_pair(std::move(lf), std::move(lines));
      return std::unexpected(support::Errorf("failed to open lock file: %w", info.error()));
    }
    if (info->IsSymlink()) {
      return std::unexpected(support::Errorf("failed to open lock file: %w", fs::MakePathError("open", lf->path_, ELOOP)));
    }
    auto read = lf->fs_->ReadFile(lf->path_);
    if (!read) return std::unexpected(support::Errorf("failed to read lock file: %w", read.error()));
    data = std::move(*read);
    // A set `mem_` marks the file as open even when the content is empty, so `Destroy` also
    // removes a leftover that got no new lines.
    lf->mem_ = data;
  }
  if (support::Error err = SplitLines(data, lines)) {
    if (lf->fd_ >= 0) ::close(lf->fd_);
    // Keeps the destructor, which runs when `lf` goes out of scope, from closing the same
    // descriptor number twice.
    lf->fd_ = -1;
    return std::unexpected(support::Errorf("failed to read lock file: %w", err));
  }
  return std::make_pair(std::move(lf), std::move(lines));
}

// The flush comes before `mu_` is taken: the writer needs that lock to finish its batch, and the
// two would otherwise wait for each other.
support::Error lockFile::WriteLine(std::string_view line) {
  Flush();  // the lines handed over before go first
  std::string text(line);
  text += '\n';
  std::lock_guard lock(mu_);
  return WriteRaw(text);
}

support::Error lockFile::WriteRaw(std::string_view text) {
  if (isDestroyed_) return support::Errorf("file tracking lock file %s has already been destroyed", path_);
  const bool open = IsOS(fs_) ? fd_ >= 0 : mem_.has_value();
  if (!open) {
    if (support::Error err = fs_->MkdirAll(fs::Dir(path_), 0755)) return support::Errorf("failed to create directory: %w", err);
    if (support::Error err = CheckFolder()) return support::Errorf("failed to create or open lock file: %w", err);
    if (IsOS(fs_)) {
      int fd = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0) return support::Errorf("failed to create or open lock file: %w", fs::MakePathError("open", path_, errno));
      fd_ = fd;
    } else {
      auto info = fs_->Lstat(path_);
      if (info && info->IsSymlink()) {
        return support::Errorf("failed to create or open lock file: %w", fs::MakePathError("open", path_, ELOOP));
      }
      // The file may have appeared since `newLockFile` looked. Its content is taken over, because
      // the write below replaces the whole file.
      auto existing = fs_->ReadFile(path_);
      mem_ = existing ? std::move(*existing) : std::string();
    }
  }
  if (IsOS(fs_)) {
    std::string_view rest = text;
    while (!rest.empty()) {
      // `write` may accept fewer bytes than asked: if it takes 4 of 10, `rest` keeps the last 6
      // for the next round.
      ssize_t n = ::write(fd_, rest.data(), rest.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return support::Errorf("failed to write to lock file %s: %w", path_, fs::MakePathError("write", path_, errno));
      }
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }
  *mem_ += text;
  if (support::Error err = fs_->WriteFile(path_, *mem_, 0644)) return support::Errorf("failed to write to lock file %s: %w", path_, err);
  return {};
}

// Stops the writer before taking `mu_`, which its last batch needs. Removal is attempted even if
// the close fails, and the errors are joined.
support::Error lockFile::Destroy() {
  StopWriter();
  std::lock_guard lock(mu_);
  const bool open = IsOS(fs_) ? fd_ >= 0 : mem_.has_value();
  if (!open || isDestroyed_) return {};
  std::vector<support::Error> errs;
  if (fd_ >= 0) {
    if (::close(fd_) != 0) errs.push_back(support::Errorf("closing file: %w", fs::MakePathError("close", path_, errno)));
    fd_ = -1;
  }
  mem_.reset();
  if (support::Error err = fs_->Remove(path_)) errs.push_back(support::Errorf("removing file: %w", err));
  isDestroyed_ = true;
  return support::Join(errs);
}

// --- hand-off queue

support::Error handoff::Send(fileWithContent item) {
  // Shared ownership, because `Take` replaces `open_` while the senders of the old batch are still
  // waiting on it.
  std::shared_ptr<Batch> batch;
  bool wakeTask = false, first = false;
  {
    std::lock_guard lock(mu_);
    if (closed_) return support::task::ErrChannelClosed;
    first = items_.empty();
    items_.push_back(std::move(item));
    batch = open_;
    wakeTask = taskWaiting_;
  }
  // Notified outside the lock, so the task does not wake just to block on `mu_`. When the task is
  // busy the call is skipped, since `Take` looks at `items_` before it sleeps.
  if (wakeTask) taskCv_.notify_one();
  if (!first) {
    batch->taken.wait(0);
    return {};
  }
  // The batch's first sender stays awake for a while (about the time the task takes for a
  // batch), so that the task need not wake anyone, and then wakes the others.
  const auto until = std::chrono::steady_clock::now() + kFirstSenderSpin;
  while (batch->taken.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  // Both flags are sequentially consistent: either the task sees `firstSleeps` and wakes the
  // batch, or this wait sees the take.
  batch->firstSleeps.store(true);
  batch->taken.wait(0);
  batch->taken.notify_all();
  return {};
}

bool handoff::Take(std::vector<fileWithContent>& batch) {
  batch.clear();  // keeps the room for the senders to fill again
  std::shared_ptr<Batch> taken;
  {
    std::unique_lock lock(mu_);
    taskWaiting_ = true;
    taskCv_.wait(lock, [&] { return !items_.empty() || closed_; });
    taskWaiting_ = false;
    if (items_.empty()) return false;
    // The swap gives the senders the cleared vector with its capacity. `open_` is replaced under
    // the same lock: a sender joining the old batch later would find `taken` at 1 and return
    // before its item was taken.
    batch.swap(items_);
    taken = std::exchange(open_, std::make_shared<Batch>());
  }
  taken->taken.store(1);
  if (taken->firstSleeps.load()) taken->taken.notify_all();
  return true;
}

// Does not wait. Items already sent are still handed out, because `Take` gives up only on an empty
// queue.
void handoff::Close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  taskCv_.notify_one();
}

// --- tracker

Tracker::Tracker(const support::Context& ctx, Options options) : Options_(std::move(options)), log_(logging::From(ctx)) {
  auto opened = newLockFile(Options_);
  if (!opened) {
    // Not fatal: `lockFile_` stays null, which its users check for, and files are still recorded.
    log_->Error("Failed to parse lock file", {logging::Err(opened.error())});
  } else {
    lockFile_ = std::move(opened->first);
    previousFiles_ = std::move(opened->second);
  }
  newFiles_ = std::make_shared<TrackedFiles>();
  for (const char* p : kDefaultUntrackedPatterns) untrackedPatterns_.push_back(*CompilePattern(p));
  filesChan_ = std::make_shared<handoff>();
  // The task holds its own reference to the channel: `GetResult` may drop the tracker's before
  // the task first looks at it.
  task_ = std::thread([this, chan = filesChan_] { Run(chan); });
}

std::unique_ptr<Tracker> NewTracker(const support::Context& ctx, Options options) {
  return std::make_unique<Tracker>(ctx, std::move(options));
}

Tracker::~Tracker() {
  // Closing makes the task drain the queue and leave `Run`; destroying a `std::thread` that is
  // still joinable would terminate the program.
  if (filesChan_) filesChan_->Close();
  if (task_.joinable()) task_.join();
}

support::Result<std::string> Tracker::Checksum(std::string_view content) const {
  auto hex = config::lockfile::HashNormalizedSHA1(content);
  if (!hex) return std::unexpected(hex.error());
  return "sha1:" + *hex;
}

void Tracker::Record(std::string path, std::string checksum) {
  TrackedFile fresh;
  fresh.LastWriteChecksum = std::move(checksum);
  std::lock_guard lock(newFilesMu_);
  newFiles_->Set(std::move(path), std::move(fresh));
}

void Tracker::Run(const std::shared_ptr<handoff>& chan) {
  std::vector<fileWithContent> batch;
  while (chan->Take(batch)) {
    for (fileWithContent& one : batch) Process(one);
  }
}

void Tracker::Process(fileWithContent& item) {
  try {
    if (item.untrack) {
      std::lock_guard lock(newFilesMu_);
      newFiles_->Delete(item.path);
      return;
    }
    std::string checksum;
    if (!Options_.SkipChecksums) {
      auto sum = Checksum(item.data);
      if (sum) {
        checksum = std::move(*sum);
      } else {
        // The file is still recorded, with an empty checksum.
        log_->Error("Failed to compute checksum hash", {logging::String("file", item.path), logging::Err(sum.error())});
      }
    }
    if (!Options_.SkipTempLockFile && lockFile_) lockFile_->Append(item.path, log_);
    Record(std::move(item.path), std::move(checksum));
  } catch (const std::exception& e) {
    // The task outlives any one item: a failure to record is reported, not raised.
    log_->Error("Failed to track file", {logging::String("file", item.path), logging::String("error", e.what())});
  }
}

// The pattern check comes first, so an untracked path returns quietly even after `Close`.
void Tracker::TrackFile(std::string_view path, std::string_view content) {
  if (IsUntrackedPatternFile(path)) return;
  if (isClosed_) throw std::logic_error("File tracker has already been closed");
  std::shared_ptr<handoff> chan;
  {
    std::lock_guard lock(resultMu_);
    // The copy keeps the queue alive if `GetResult` resets `filesChan_` meanwhile. `Send` runs
    // outside the lock; under it, senders would go one at a time and never share a batch.
    chan = filesChan_;
  }
  if (!chan) throw std::logic_error("File tracker has already been closed");
  fileWithContent item{std::string(path), Options_.SkipChecksums ? std::string() : std::string(content), false};
  if (chan->Send(std::move(item))) throw std::logic_error("File tracker has already been closed");
}

// Bypasses the queue, so it also works after `GetResult`. Unlike in `Process`, a failed hash is
// returned and nothing is recorded.
support::Error Tracker::TrackFileImmediate(std::string_view path, std::string_view content) {
  if (IsUntrackedPatternFile(path)) return {};
  std::string checksum;
  if (!Options_.SkipChecksums) {
    auto sum = Checksum(content);
    if (!sum) return sum.error();
    checksum = std::move(*sum);
  }
  Record(std::string(path), checksum);
  if (!Options_.SkipTempLockFile && lockFile_) return lockFile_->WriteLine(path);
  return {};
}

// An entry that exists is updated even if a pattern now matches its path; a missing one is created
// only when none does.
void Tracker::UpdateTrackedFile(std::string_view path, std::string id, std::string pristineGitObject) {
  std::lock_guard lock(newFilesMu_);
  const std::string key(path);
  auto [entry, found] = newFiles_->Get(key);
  if (!found && IsUntrackedPatternFile(path)) return;
  entry.ID = std::move(id);
  entry.PristineGitObject = std::move(pristineGitObject);
  newFiles_->Set(key, std::move(entry));
}

// Hashes before taking `newFilesMu_`, so other threads are not held up. A path without an entry
// gets one; a failed hash changes nothing.
void Tracker::UpdateTrackedFileChecksum(std::string_view path, std::string_view content) {
  if (IsUntrackedPatternFile(path) || Options_.SkipChecksums) return;
  auto sum = Checksum(content);
  if (!sum) return;
  std::lock_guard lock(newFilesMu_);
  const std::string key(path);
  auto [entry, found] = newFiles_->Get(key);
  entry.LastWriteChecksum = std::move(*sum);
  newFiles_->Set(key, std::move(entry));
}

// While the queue is open the deletion travels through it, behind the tracks this thread sent
// earlier. Afterwards the entry is deleted directly.
void Tracker::UntrackFile(std::string_view path) {
  if (IsUntrackedPatternFile(path)) return;
  std::shared_ptr<handoff> chan;
  {
    std::lock_guard lock(resultMu_);
    chan = filesChan_;
  }
  if (chan && !chan->Send(fileWithContent{std::string(path), {}, true})) return;
  std::lock_guard lock(newFilesMu_);
  newFiles_->Delete(std::string(path));
}

support::Error Tracker::AddUntrackedPattern(std::string_view pattern) {
  auto re = CompilePattern(pattern);
  if (!re) return re.error();
  std::lock_guard lock(untrackedPatternsMu_);
  untrackedPatterns_.push_back(std::move(*re));
  return {};
}

bool Tracker::IsUntrackedPatternFile(std::string_view path) const {
  std::lock_guard lock(untrackedPatternsMu_);
  const re2::StringPiece text(path.data(), path.size());
  for (const auto& re : untrackedPatterns_) {
    if (RE2::PartialMatch(text, *re)) return true;
  }
  return false;
}

std::vector<std::shared_ptr<const re2::RE2>> Tracker::UntrackedPatterns() const {
  std::lock_guard lock(untrackedPatternsMu_);
  return untrackedPatterns_;
}

bool Tracker::AddHeaderToFile(std::string_view path) const {
  bool add = false;
  const re2::StringPiece text(path.data(), path.size());
  for (const auto& p : AddHeaderPatterns) {
    // No early exit, as a later match overrides an earlier one: with `.*` and then `\.md$` marked
    // `DontMatch`, `docs/x.md` goes from true to false.
    if (p.Pattern && RE2::PartialMatch(text, *p.Pattern)) add = !p.DontMatch;
  }
  return add;
}

FileTrackerResult Tracker::GetResult() {
  {
    std::lock_guard lock(resultMu_);
    if (filesChan_) {
      filesChan_->Close();
      filesChan_.reset();
    }
    if (task_.joinable()) task_.join();
  }
  // Comes after the join, when the task can append no more lines. A second call finds neither
  // channel nor thread and returns the same map.
  if (lockFile_) lockFile_->Flush();
  return FileTrackerResult{newFiles_, previousFiles_};
}

void Tracker::Close(const support::Context& ctx) {
  if (isClosed_.exchange(true)) return;
  if (lockFile_) {
    if (support::Error err = lockFile_->Destroy()) {
      logging::From(ctx)->Error("Failed to cleanup file tracking lock file", {logging::Err(err)});
    }
  }
}

}  // namespace generator::filetracking
