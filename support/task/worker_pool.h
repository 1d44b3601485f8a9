// A fixed set of worker threads fed from a bounded queue.
//
// `WorkerPool(threads, capacity)` starts `threads` workers that take jobs from a queue of at
// most `capacity` waiting jobs, in submission order. When the queue is full:
//   - `Submit(job)` blocks until a place is free (or the pool is closed);
//   - `Submit(ctx, job)` blocks too, but gives up with the context's error once it is done;
//   - `TrySubmit(job)` fails at once with `ErrPoolFull`.
// After `Close` every submission fails with `ErrPoolClosed`.
//
// Jobs are callables taking nothing and returning `support::Error` or nothing. A failing job
// (an error, or an exception turned into a `PanicError`) does not stop the pool; `Close`
// returns the first such error.
//
//   support::task::WorkerPool pool(4, 64);
//   for (const auto& file : files) {
//     if (support::Error err = pool.Submit([&, file] { return Format(file); })) return err;
//   }
//   if (support::Error err = pool.Close()) return support::Errorf("format: %w", err);
//
// Ownership and threads: the pool owns its threads; `Close` (also run by the destructor) lets
// the workers finish every queued job and joins them. All members may be called from any
// thread, except that a job must not call `Close` or destroy its own pool, and a job that
// submits to its own pool with `Submit` may wait for itself when the queue is full.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "support/context.h"
#include "support/errors.h"
#include "support/task/panic.h"

namespace support::task {

inline const Error ErrPoolClosed = New("worker pool closed");
inline const Error ErrPoolFull = New("worker pool queue full");

class WorkerPool {
 public:
  // `threads` and `capacity` below 1 count as 1.
  WorkerPool(std::size_t threads, std::size_t capacity);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `job`, waiting while the queue is full; `ErrPoolClosed` once the pool is closed.
  template <class F>
  Error Submit(F&& job) {
    return Enqueue(nullptr, ToJob(std::forward<F>(job)), /*block=*/true);
  }
  // As `Submit`, or the context's error when it is done first (at once when already done).
  template <class F>
  Error Submit(const Context& ctx, F&& job) {
    return Enqueue(&ctx, ToJob(std::forward<F>(job)), /*block=*/true);
  }
  // Queues `job` when there is room now, else fails with `ErrPoolFull`.
  template <class F>
  Error TrySubmit(F&& job) {
    return Enqueue(nullptr, ToJob(std::forward<F>(job)), /*block=*/false);
  }

  // Stops accepting jobs, wakes blocked submitters, runs what is queued and joins the workers.
  // Returns the first error of a job; calling it again returns the same.
  Error Close();

  std::size_t Threads() const;
  std::size_t Capacity() const;
  // Jobs waiting in the queue (not those running).
  std::size_t Queued() const;

 private:
  struct Impl;

  template <class F>
  static detail::TaskFn ToJob(F&& job) {
    // The pool has no context of its own to give a job; a job needing one captures it.
    static_assert(std::is_invocable_v<std::decay_t<F>&>, "a job takes no arguments");
    return detail::ToTask(std::forward<F>(job));
  }
  Error Enqueue(const Context* ctx, detail::TaskFn job, bool block);

  std::unique_ptr<Impl> impl_;
};

}  // namespace support::task
