#include "support/task/worker_pool.h"

#include <algorithm>
#include <system_error>

namespace support::task {

WorkerPool::WorkerPool(std::size_t threads, std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {
  threads = std::max<std::size_t>(threads, 1);
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error& e) {
      // Run with the workers that did start; with none, the pool is closed from the start.
      if (threads_.empty()) {
        closed_ = true;
        first_ = Errorf("start worker: %s", e.what());
      }
      break;
    }
  }
}

WorkerPool::~WorkerPool() { (void)Close(); }

std::size_t WorkerPool::Queued() const {
  std::lock_guard lock(mu_);
  return queue_.size();
}

Error WorkerPool::Enqueue(const Context* ctx, detail::TaskFn job, bool block) {
  if (ctx) {
    if (Error err = ctx->Err()) return err;
  }
  bool interrupted = false;
  Registration reg;
  bool registered = false;
  std::unique_lock lock(mu_);
  for (;;) {
    if (closed_) break;
    if (queue_.size() < capacity_) {
      queue_.push_back(std::move(job));
      lock.unlock();
      notEmpty_.notify_one();
      if (registered) reg.Stop();
      return Error();
    }
    if (!block) return ErrPoolFull;
    if (interrupted) break;
    if (ctx && ctx->CanBeDone() && !registered) {
      // Registered without the lock: the callback takes it, and may run at once.
      lock.unlock();
      reg = AfterFunc(*ctx, [this, &interrupted] {
        std::lock_guard inner(mu_);
        interrupted = true;
        notFull_.notify_all();
      });
      registered = true;
      lock.lock();
      continue;
    }
    notFull_.wait(lock);
  }
  bool closed = closed_;
  lock.unlock();
  if (registered) reg.Stop();
  if (closed) return ErrPoolClosed;
  return ctx->Err();
}

void WorkerPool::Work() {
  for (;;) {
    detail::TaskFn job;
    {
      std::unique_lock lock(mu_);
      notEmpty_.wait(lock, [&] { return closed_ || !queue_.empty(); });
      if (queue_.empty()) return;  // closed and drained
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    notFull_.notify_one();
    Error err = detail::RunTask(job, Background());
    job = nullptr;
    if (err) {
      std::lock_guard lock(mu_);
      if (!first_) first_ = std::move(err);
    }
  }
}

Error WorkerPool::Close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  notEmpty_.notify_all();
  notFull_.notify_all();
  std::lock_guard join(joinMu_);
  if (!joined_) {
    for (auto& t : threads_) t.join();
    joined_ = true;
  }
  std::lock_guard lock(mu_);
  return first_;
}

}  // namespace support::task
