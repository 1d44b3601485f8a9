/*
 * Runs submitted writes on pool threads, with `pending_`, guarded by `mu_`, holding the paths
 * queued or being written. Submit claims a path and the job gives it up through Done. A second
 * Submit of that path and WaitFor sleep on `changed_` until then.
 */
#include "generator/pkg/jstemplate/output_queue.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace generator::jstemplate {

namespace {
// The path whose write the calling thread is running, if any.
thread_local const std::string* running = nullptr;
}  // namespace

OutputQueue::OutputQueue(support::Context ctx, std::size_t threads, std::size_t capacity)
    : ctx_(std::move(ctx)), pool_(threads, capacity) {}

OutputQueue::~OutputQueue() { (void)Close(); }

support::Error OutputQueue::Submit(const support::Context& ctx, const std::string& path,
                                   Write write) {
  {
    std::unique_lock lock(mu_);
    while (pending_.contains(path)) {
      // Cancelling does not signal `changed_`, so the wait below wakes every 50 ms for this check.
      if (ctx.Done()) return support::Errorf("%w", ctx.Cause());
      changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
    pending_.insert(path);
  }
  auto job = [this, path, write = std::move(write)]() -> support::Error {
    running = &path;
    support::Error err = write(ctx_);
    running = nullptr;
    Done(path);
    if (err) return support::Errorf("failed to write file %s: %w", path, err);
    return {};
  };
  if (auto err = pool_.Submit(ctx, std::move(job))) {
    // A refused job never runs, so the path is released here; otherwise WaitFor would block on it
    // forever.
    Done(path);
    return err;
  }
  return {};
}

void OutputQueue::WaitFor(const std::string& path) {
  if (running != nullptr && *running == path) return;
  std::unique_lock lock(mu_);
  changed_.wait(lock, [&] { return !pending_.contains(path); });
}

void OutputQueue::Done(const std::string& path) {
  {
    std::lock_guard lock(mu_);
    pending_.erase(path);
  }
  // Waiters may want different paths, so all are woken.
  changed_.notify_all();
}

support::Error OutputQueue::Close() { return pool_.Close(); }

std::size_t OutputThreads() {
  // hardware_concurrency may return 0, which becomes 1; 16 becomes 8.
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
}

}  // namespace generator::jstemplate
