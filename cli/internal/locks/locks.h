// The inter-process lock of the CLI: one exclusive file lock shared by every CLI process that
// sees the same system temporary folder, so that only one of them installs or replaces a CLI
// version at a time.
//
// The lock is never waited for by blocking. `TryLock` starts a task that tries the lock
// without waiting, retries after a fixed delay while another process holds it, and reports
// every attempt through an unbuffered queue; the caller reads reports until one has `Error`
// or `Success` set, logging the others as progress, and gives up by ending its context.
//
//   auto reports = locks::CLIUpdateLock().TryLock(ctx, std::chrono::seconds(1));
//   for (;;) {
//     locks::TryLockResult r = *reports.Receive();
//     if (r.Error) return r.Error;
//     if (r.Success) break;
//     logger.Debug(support::Sprintf("Failed to acquire lock (attempt %d). Retrying...", r.Attempt));
//   }
//   struct Release { ~Release() { (void)locks::CLIUpdateLock().Unlock(); } } release;
//
// The lock file is opened without following a symbolic link in its place, created readable
// and writable by its owner only, and left in the temporary folder after release.
//
// Thread-safety: one `InterProcessMutex` may be used from any thread. It excludes other
// processes only: all tasks of one process share its one handle, so a `TryLock` while the
// process holds the lock succeeds at once and one `Unlock` frees it for everyone.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "support/context.h"
#include "support/errors.h"
#include "support/task/channel.h"

namespace cli::locks {

struct Opts {
  std::string Name;  // base name of the lock file
};

struct TryLockResult {
  int Attempt = 0;  // number of the attempt the report concludes, from 0
  support::Error Error;
  bool Success = false;
};

class InterProcessMutex : public Opts {
 public:
  // Reports arrive on the returned queue, which is never closed; the last one has `Error`
  // or `Success` set.
  support::task::Channel<TryLockResult> TryLock(const support::Context& ctx,
                                                std::chrono::steady_clock::duration retryDelay) const;
  // Releases the lock (the file is closed, not removed); nothing to do when it is not held.
  support::Error Unlock() const;
  // The lock file's path.
  const std::string& Path() const;

  struct Handle;

 private:
  friend InterProcessMutex newInterProcessMutex(Opts opts);
  InterProcessMutex(Opts opts, std::shared_ptr<Handle> handle) : Opts(std::move(opts)), mu_(std::move(handle)) {}
  std::shared_ptr<Handle> mu_;
};

// A lock on the file `Name` in the system temporary folder. Opens nothing; cannot fail.
InterProcessMutex newInterProcessMutex(Opts opts);

// The process's one update lock, "vantorel-cli-update-mutex.lock", made on first use.
InterProcessMutex& CLIUpdateLock();

}  // namespace cli::locks
