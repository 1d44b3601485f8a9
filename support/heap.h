// Releasing large structures through the C heap.
//
// glibc's allocator keeps small freed blocks unmerged until a large request comes, and a
// structure of hundreds of thousands of values (a parsed tree, a loaded model) released in one
// go would otherwise leave them all to be merged at once, long after they left the cache (that
// merge cost a fifth of releasing a large tree). Code that releases many values one by one
// calls `CountReleased` for each: every `kReleaseBatch` values the calling thread asks for a
// large block and gives it back, so that the heap merges what was freed while it is still at
// hand. Other allocators pay one allocation per batch.
#pragma once

#include <cstdlib>

namespace support {

inline constexpr unsigned kReleaseBatch = 1024;

inline void CountReleased() noexcept {
  thread_local unsigned released = 0;
  if (++released % kReleaseBatch == 0) {
    void* volatile large = std::malloc(4096);  // volatile: the pair must not be optimized away
    std::free(large);
  }
}

}  // namespace support
