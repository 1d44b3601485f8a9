// Members that make a record safe for concurrent use without holding data: a lock and a
// once-flag. Both are opaque to generic code (copied whole, never looked into).
//
//   struct Registry {
//     mutable RecordLock mu;            // each copy has a lock of its own
//     OnceSlot made;                    // each copy starts not-yet-run
//   };
//
// Copies. A lock or a flag belongs to the object that holds it: copying the holder gives the
// copy a fresh, unlocked lock and a flag that has not run; assigning leaves the target's own
// lock as it is and gives it a flag that has not run. So a copy never shares a lock with its
// source and never copies a locked state; the holder's data is copied by its own fields, which
// the copying code must not read while another task writes them (copies are taken after
// loading). Both compare equal to every other instance: they carry no document data.
//
// Thread-safety: as `std::shared_mutex` and `std::call_once`.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <type_traits>

#include "support/reflect/reflect.h"

namespace openapi::jsonschema::oas3 {

// A `T` that belongs to the object holding it (see above).
template <class T>
class PerObject {
 public:
  PerObject() = default;
  PerObject(const PerObject&) {}
  // A lock stays the target's own.
  PerObject& operator=(const PerObject&) { return *this; }
  friend bool operator==(const PerObject&, const PerObject&) { return true; }

  T& Get() const { return value_; }

 private:
  mutable T value_;
};

// A read-write lock (`Get()` gives the `std::shared_mutex`).
using RecordLock = PerObject<std::shared_mutex>;
VANTOREL_OPAQUE(RecordLock, "oas3.recordLock");
// A once-flag: `slot.Call(f)` runs `f` once per object, the first time it is called; calls
// made while `f` runs wait for it. Unlike `std::call_once` it takes no system call when the
// flag is first passed, which matters for the thousands of schemas one load makes. When `f`
// throws, the flag stays not-yet-run.
class OnceSlot {
 public:
  OnceSlot() = default;
  OnceSlot(const OnceSlot&) {}
  // Assigning starts the flag over, so that a value given another's fields may make what its new
  // fields lack (assigning is a write: no task may be using it).
  OnceSlot& operator=(const OnceSlot&) {
    state_.store(kIdle, std::memory_order_relaxed);
    return *this;
  }
  friend bool operator==(const OnceSlot&, const OnceSlot&) { return true; }

  template <class F>
  void Call(F&& f) const {
    if (state_.load(std::memory_order_acquire) == kDone) return;
    for (;;) {
      int expected = kIdle;
      if (state_.compare_exchange_strong(expected, kRunning, std::memory_order_acquire)) break;
      if (expected == kDone) return;
      std::this_thread::yield();  // another task runs `f`: rare, and short
    }
    struct Reset {
      const OnceSlot* slot;
      ~Reset() {
        if (slot) slot->state_.store(kIdle, std::memory_order_release);
      }
    } reset{this};
    std::forward<F>(f)();
    reset.slot = nullptr;
    state_.store(kDone, std::memory_order_release);
  }

 private:
  static constexpr int kIdle = 0, kRunning = 1, kDone = 2;
  mutable std::atomic<int> state_{kIdle};
};
VANTOREL_OPAQUE(OnceSlot, "oas3.onceSlot");

}  // namespace openapi::jsonschema::oas3
