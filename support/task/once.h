// A run-once flag for the many objects that each make something on first use.
//
// `Call(f)` runs `f` the first time it is called on the flag and returns at once afterwards;
// callers that come while `f` runs wait for it. If `f` throws, the exception reaches its
// caller and the next call tries again. Unlike `std::call_once`, a first run costs no system
// call when nobody waits (the platform's once wakes possible waiters through the kernel after
// every first run, a cost that adds up over thousands of flags), and a finished flag costs one
// atomic load.
//
//   support::task::OnceFlag once;
//   once.Call([&] { lock = std::make_shared<std::shared_mutex>(); });
//
// Thread-safety: `Call` may be called from any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <utility>

namespace support::task {

class OnceFlag {
 public:
  OnceFlag() = default;
  OnceFlag(const OnceFlag&) = delete;
  OnceFlag& operator=(const OnceFlag&) = delete;

  template <class F>
  void Call(F&& f) {
    if (done_.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(mu_);
    if (done_.load(std::memory_order_relaxed)) return;
    std::forward<F>(f)();
    done_.store(true, std::memory_order_release);
  }
  bool Done() const { return done_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> done_{false};
  std::mutex mu_;
};

}  // namespace support::task
