#include "support/task/task_group.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

namespace support::task {
namespace detail {

// Threads of finished tasks stay parked for a while and take the next task started anywhere
// in the process, because starting a thread is costly (and far more so under sanitizers). A
// task never waits for a parked thread to become free: without one, a new thread starts, so
// tasks that wait for each other cannot deadlock here.
class ThreadCache {
 public:
  static ThreadCache& Get() {
    // Never destroyed: parked threads may still wait on it while the process exits.
    static ThreadCache* cache = new ThreadCache();
    return *cache;
  }

  // Runs `fn` on a parked thread or a new one; throws std::system_error when no thread can
  // be started.
  void Run(std::function<void()> fn) {
    {
      std::lock_guard lock(mu_);
      if (idle_ > handoff_.size()) {
        handoff_.push_back(std::move(fn));
        cv_.notify_one();
        return;
      }
    }
    std::thread([this, fn = std::move(fn)]() mutable {
      fn();
      fn = nullptr;
      Park();
    }).detach();
  }

 private:
  static constexpr auto kIdleTime = std::chrono::seconds(5);
  static constexpr std::size_t kMaxIdle = 64;

  void Park() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (idle_ >= kMaxIdle) return;
      ++idle_;
      bool got = cv_.wait_for(lock, kIdleTime, [&] { return !handoff_.empty(); });
      --idle_;
      if (!got) return;
      std::function<void()> fn = std::move(handoff_.front());
      handoff_.pop_front();
      lock.unlock();
      fn();
      fn = nullptr;
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> handoff_;  // each entry has a parked thread bound to take it
  std::size_t idle_ = 0;
};

struct GroupState {
  std::mutex mu;
  std::condition_variable cv;  // a task ended
  int active = 0;
  int limit = 0;
  Error first;
  CancelFunc cancel;

  // Records the end of one task. The error is recorded and the context cancelled before the
  // task stops counting, so that `Wait` never returns ahead of the cancellation.
  void Finish(Error err) {
    if (err) {
      bool isFirst = false;
      {
        std::lock_guard lock(mu);
        if (!first) {
          first = err;
          isFirst = true;
        }
      }
      // Outside the lock: cancelling runs the context's callbacks.
      if (isFirst) cancel(err);
    }
    {
      std::lock_guard lock(mu);
      --active;
    }
    cv.notify_all();
  }
};

}  // namespace detail

TaskGroup::TaskGroup(const Context& parent) : state_(std::make_shared<detail::GroupState>()) {
  auto [ctx, cancel] = WithCancel(parent);
  ctx_ = std::move(ctx);
  state_->cancel = std::move(cancel);
}

TaskGroup::~TaskGroup() {
  state_->cancel();
  std::unique_lock lock(state_->mu);
  state_->cv.wait(lock, [&] { return state_->active == 0; });
}

void TaskGroup::SetLimit(int n) {
  {
    std::lock_guard lock(state_->mu);
    state_->limit = n;
  }
  state_->cv.notify_all();
}

bool TaskGroup::Start(detail::TaskFn task, bool block) {
  {
    std::unique_lock lock(state_->mu);
    auto hasRoom = [&] { return state_->limit <= 0 || state_->active < state_->limit; };
    if (block) {
      state_->cv.wait(lock, hasRoom);
    } else if (!hasRoom()) {
      return false;
    }
    ++state_->active;
  }
  try {
    // The task's closure owns shared handles only, so it may outlive the group object by the
    // few instructions after it reported its end.
    detail::ThreadCache::Get().Run([state = state_, ctx = ctx_, task = std::move(task)]() mutable {
      Error err = detail::RunTask(task, ctx);
      task = nullptr;  // the task's captures go before the task counts as ended
      state->Finish(std::move(err));
    });
  } catch (const std::system_error& e) {
    state_->Finish(Errorf("start task: %s", e.what()));
  }
  return true;
}

Error TaskGroup::Wait() {
  Error first;
  {
    std::unique_lock lock(state_->mu);
    state_->cv.wait(lock, [&] { return state_->active == 0; });
    first = state_->first;
  }
  state_->cancel();
  return first;
}

}  // namespace support::task
