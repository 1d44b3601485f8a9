/*
 * Runs submitted jobs on a fixed set of threads that share one bounded queue. Enqueue puts a job
 * in and signals `notEmpty`; a worker in Work takes it out, signals `notFull` and runs it with the
 * lock released. The mutex `mu` guards the queue, the closed flag and the first error. Close sets
 * the flag, wakes both sides and joins, while the workers go on until the queue is empty.
 */
#include "support/task/worker_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace support::task {

struct WorkerPool::Impl {
  explicit Impl(std::size_t cap) : capacity(cap) {}
  void Work();

  const std::size_t capacity;
  std::mutex mu;
  std::condition_variable notEmpty;
  std::condition_variable notFull;
  std::deque<detail::TaskFn> queue;
  bool closed = false;
  Error first;
  std::mutex joinMu;  // one Close joins, others wait for it
  bool joined = false;
  // Filled only by the constructor, so Threads() reads its size without `mu`.
  std::vector<std::thread> threads;
};

WorkerPool::WorkerPool(std::size_t threads, std::size_t capacity)
    : impl_(std::make_unique<Impl>(std::max<std::size_t>(capacity, 1))) {
  threads = std::max<std::size_t>(threads, 1);
  impl_->threads.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    try {
      impl_->threads.emplace_back([impl = impl_.get()] { impl->Work(); });
    } catch (const std::system_error& e) {
      // Run with the workers that did start; with none, the pool is closed from the start.
      if (impl_->threads.empty()) {
        // No worker exists yet, so both fields are set without the lock; Close later returns this
        // error.
        impl_->closed = true;
        impl_->first = Errorf("start worker: %s", e.what());
      }
      break;
    }
  }
}

WorkerPool::~WorkerPool() { (void)Close(); }

std::size_t WorkerPool::Threads() const { return impl_->threads.size(); }
std::size_t WorkerPool::Capacity() const { return impl_->capacity; }

std::size_t WorkerPool::Queued() const {
  std::lock_guard lock(impl_->mu);
  return impl_->queue.size();
}

Error WorkerPool::Enqueue(const Context* ctx, detail::TaskFn job, bool block) {
  if (ctx) {
    if (Error err = ctx->Err()) return err;
  }
  Impl& p = *impl_;
  bool interrupted = false;
  Registration reg;
  bool registered = false;
  std::unique_lock lock(p.mu);
  for (;;) {
    if (p.closed) break;
    if (p.queue.size() < p.capacity) {
      p.queue.push_back(std::move(job));
      lock.unlock();
      p.notEmpty.notify_one();
      if (registered) reg.Stop();
      return Error();
    }
    if (!block) return ErrPoolFull;
    // Tested after the closed flag and the free place, so a submitter cancelled just as room
    // appears still queues its job.
    if (interrupted) break;
    if (ctx && ctx->CanBeDone() && !registered) {
      // Registered without the lock: the callback takes it, and may run at once.
      lock.unlock();
      reg = AfterFunc(*ctx, [&p, &interrupted] {
        std::lock_guard inner(p.mu);
        interrupted = true;
        p.notFull.notify_all();
      });
      registered = true;
      lock.lock();
      // The lock was dropped to register, so the tests above run again before waiting; a close or
      // a freed place in between would otherwise go unnoticed.
      continue;
    }
    p.notFull.wait(lock);
  }
  bool closed = p.closed;
  lock.unlock();
  // After Stop the callback no longer touches `interrupted`.
  if (registered) reg.Stop();
  if (closed) return ErrPoolClosed;
  // Only the context callback sets `interrupted`, so `ctx` is not null here.
  return ctx->Err();
}

void WorkerPool::Impl::Work() {
  for (;;) {
    detail::TaskFn job;
    {
      std::unique_lock lock(mu);
      notEmpty.wait(lock, [&] { return closed || !queue.empty(); });
      if (queue.empty()) return;  // closed and drained
      job = std::move(queue.front());
      queue.pop_front();
    }
    notFull.notify_one();
    Error err = detail::RunTask(job, Background());
    job = nullptr;
    if (err) {
      std::lock_guard lock(mu);
      if (!first) first = std::move(err);
    }
  }
}

Error WorkerPool::Close() {
  Impl& p = *impl_;
  {
    std::lock_guard lock(p.mu);
    p.closed = true;
  }
  p.notEmpty.notify_all();
  p.notFull.notify_all();
  {
    // Joining under `mu` would deadlock, since the workers need it to drain the queue.
    std::lock_guard join(p.joinMu);
    if (!p.joined) {
      for (auto& t : p.threads) t.join();
      p.joined = true;
    }
  }
  std::lock_guard lock(p.mu);
  return p.first;
}

}  // namespace support::task
