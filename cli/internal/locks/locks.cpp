/*
 * Takes an exclusive `flock` on a file in the temporary folder and reports the attempts from a
 * background task. Copies of a mutex object and its running tasks share one `Handle`, whose `mu`
 * guards the descriptor. Each attempt opens the file afresh and keeps the descriptor only if the
 * lock was won, so `fd >= 0` means held.
 */
#include "cli/internal/locks/locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "cli/internal/singleton/singleton.h"
#include "support/fs/fs.h"

namespace cli::locks {

// The file-lock facility: one open lock file while the lock is held.
struct InterProcessMutex::Handle {
  explicit Handle(std::string p) : path(std::move(p)) {}
  ~Handle() {
    if (fd >= 0) ::close(fd);
  }

  enum class Try { Locked, Busy, Failed };

  Try TryLock(support::Error& err) {
    std::lock_guard lock(mu);
    // `flock` belongs to the open file, so a second open in this process would find its own lock
    // busy; the held case must end here.
    if (fd >= 0) return Try::Locked;
    // O_NOFOLLOW: a link planted in the shared temporary folder must not make us create or
    // lock a file elsewhere.
    int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (f < 0) {
      err = support::fs::MakePathError("open", path, errno);
      return Try::Failed;
    }
    if (::flock(f, LOCK_EX | LOCK_NB) != 0) {
      // `close` may overwrite `errno`, so it is saved first.
      int e = errno;
      ::close(f);
      if (e == EWOULDBLOCK) return Try::Busy;
      err = support::fs::MakePathError("flock", path, e);
      return Try::Failed;
    }
    fd = f;
    return Try::Locked;
  }

  support::Error Unlock() {
    std::lock_guard lock(mu);
    if (fd < 0) return {};
    int f = fd;
    // Cleared before the close, so that even after a failed close neither a second `Unlock` nor
    // the destructor closes a number that may have been reused.
    fd = -1;
    // Closing the only descriptor of the open file releases its lock.
    if (::close(f) != 0) return support::fs::MakePathError("close", path, errno);
    return {};
  }

  std::string path;
  std::mutex mu;
  int fd = -1;
};

InterProcessMutex newInterProcessMutex(Opts opts) {
  // The path is fixed here, so a later change of the temporary folder does not move the lock.
  std::string path = support::fs::Join(support::fs::OS().TempDir(), opts.Name);
  return InterProcessMutex(std::move(opts), std::make_shared<InterProcessMutex::Handle>(std::move(path)));
}

const std::string& InterProcessMutex::Path() const { return mu_->path; }

support::Error InterProcessMutex::Unlock() const { return mu_->Unlock(); }

support::task::Channel<TryLockResult> InterProcessMutex::TryLock(const support::Context& ctx,
                                                                 std::chrono::steady_clock::duration retryDelay) const {
  support::task::Channel<TryLockResult> reports;  // unbuffered: each report waits for its reader
  // The detached task holds `handle` by value, which keeps the descriptor and its mutex alive if
  // the lock object goes first.
  std::thread([handle = mu_, ctx, retryDelay, reports] {
    for (int n = 0;; ++n) {
      support::Error err;
      switch (handle->TryLock(err)) {
        case Handle::Try::Failed:
          (void)reports.Send(
              TryLockResult{n, support::Errorf("failed to acquire lock (pid %d): %w", static_cast<int>(::getpid()), err),
                            false});
          return;
        case Handle::Try::Locked:
          (void)reports.Send(TryLockResult{n, {}, true});
          return;
        case Handle::Try::Busy:
          break;
      }
      // The context is looked at only after a busy attempt, so a free lock is won even when the
      // context has ended. A busy report follows the delay: with 200 ms, attempt 0 is reported
      // after about 200 ms.
      if (ctx.WaitFor(retryDelay)) {
        (void)reports.Send(TryLockResult{n, ctx.Err(), false});
        return;
      }
      (void)reports.Send(TryLockResult{n, {}, false});
    }
  }).detach();
  return reports;
}

InterProcessMutex& CLIUpdateLock() {
  static const auto lock = singleton::New([] { return newInterProcessMutex(Opts{"vantorel-cli-update-mutex.lock"}); });
  return lock();
}

}  // namespace cli::locks
