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
// Thread-safety: as `std::shared_mutex` and `std::once_flag`.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <type_traits>

#include "support/reflect/reflect.h"

namespace openapi::jsonschema::oas3 {

// A `T` that belongs to the object holding it (see above).
template <class T>
class PerObject {
 public:
  PerObject() = default;
  PerObject(const PerObject&) {}
  // A lock stays the target's own; a once-flag starts over, so that a value given another's
  // fields may make what its new fields lack (assigning is a write: no task may be using it).
  PerObject& operator=(const PerObject&) {
    if constexpr (std::is_same_v<T, std::once_flag>) {
      std::destroy_at(&value_);
      std::construct_at(&value_);
    }
    return *this;
  }
  friend bool operator==(const PerObject&, const PerObject&) { return true; }

  T& Get() const { return value_; }

 private:
  mutable T value_;
};

// A read-write lock (`Get()` gives the `std::shared_mutex`).
using RecordLock = PerObject<std::shared_mutex>;
VANTOREL_OPAQUE(RecordLock, "oas3.recordLock");
// A once-flag for `std::call_once(slot.Get(), ...)`.
using OnceSlot = PerObject<std::once_flag>;
VANTOREL_OPAQUE(OnceSlot, "oas3.onceSlot");

}  // namespace openapi::jsonschema::oas3
