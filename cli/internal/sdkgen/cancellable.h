// The record through which another thread (the studio server) cancels a running generation.
//
// The target stage fills `CancellableContext` and `CancelGeneration` under
// `CancellationMutex` for as long as one target's generation, code samples and tests run,
// and clears them afterwards; a canceller takes the mutex and calls `CancelGeneration` when
// it is set. Outside that window both are empty.
#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "support/context.h"

namespace cli::sdkgen {

struct CancellableGeneration {
  std::mutex CancellationMutex;
  std::optional<support::Context> CancellableContext;
  std::function<void()> CancelGeneration;
};

}  // namespace cli::sdkgen
