// Members that make a record safe for concurrent use without holding data: a lock and a
// once-flag. Both are opaque to generic code (copied whole, never looked into).
//
//   struct Registry {
//     mutable RecordLock mu;            // each copy has a lock of its own
//     OnceSlot made;                    // each copy starts not-yet-run
//   };
//
// Copies. A lock or a flag belongs to the object that holds it: copying the holder gives the
// copy a fresh, unlocked lock and a flag that has not run, and assigning leaves the target's
// own lock and flag as they are. So a copy never shares a lock with its source and never
// copies a locked state; the holder's data is copied by its own fields, which the copying code
// must not read while another task writes them (copies are taken after loading). Both compare
// equal to every other instance: they carry no document data.
//
// Thread-safety: as `std::shared_mutex` and `std::once_flag`.
#pragma once

#include <mutex>
#include <shared_mutex>

#include "support/reflect/reflect.h"

namespace openapi::jsonschema::oas3 {

class RecordLock {
 public:
  RecordLock() = default;
  RecordLock(const RecordLock&) {}
  RecordLock& operator=(const RecordLock&) { return *this; }
  friend bool operator==(const RecordLock&, const RecordLock&) { return true; }

  std::shared_mutex& Get() const { return mu_; }

 private:
  mutable std::shared_mutex mu_;
};
VANTOREL_OPAQUE(RecordLock, "oas3.recordLock");

class OnceSlot {
 public:
  OnceSlot() = default;
  OnceSlot(const OnceSlot&) {}
  OnceSlot& operator=(const OnceSlot&) { return *this; }
  friend bool operator==(const OnceSlot&, const OnceSlot&) { return true; }

  // Runs `f` the first time any task calls this on this slot; later and concurrent callers
  // wait for that run to end.
  template <class F>
  void Run(F&& f) {
    std::call_once(flag_, std::forward<F>(f));
  }

 private:
  std::once_flag flag_;
};
VANTOREL_OPAQUE(OnceSlot, "oas3.onceSlot");

}  // namespace openapi::jsonschema::oas3
