// Releasing large structures through the C heap, and the large blocks that parsed trees and
// loaded models are carved from.
//
// glibc's allocator keeps small freed blocks unmerged until a large request comes, and a
// structure of hundreds of thousands of values (a parsed tree, a loaded model) released in one
// go would otherwise leave them all to be merged at once, long after they left the cache (that
// merge cost a fifth of releasing a large tree). Code that releases many values one by one
// calls `CountReleased` for each: every `kReleaseBatch` values the calling thread asks for a
// large block and gives it back, so that the heap merges what was freed while it is still at
// hand. Other allocators pay one allocation per batch.
#pragma once

#include <cstddef>
#include <cstdlib>

// Under the address sanitizer, memory that a pool keeps after its values were released is
// marked unreadable, so a value used after its release is reported even though its block lives on.
#if defined(__SANITIZE_ADDRESS__)
#define VANTOREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTOREL_ASAN 1
#endif
#endif
#ifdef VANTOREL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace support {

// Marks `size` bytes at `p` released (unreadable under the address sanitizer) or in use again.
inline void MarkReleased([[maybe_unused]] void* p, [[maybe_unused]] std::size_t size) noexcept {
#ifdef VANTOREL_ASAN
  ASAN_POISON_MEMORY_REGION(p, size);
#endif
}
inline void MarkInUse([[maybe_unused]] void* p, [[maybe_unused]] std::size_t size) noexcept {
#ifdef VANTOREL_ASAN
  ASAN_UNPOISON_MEMORY_REGION(p, size);
#endif
}

// Blocks of `kLargeBlock` bytes aligned to their size, so that a value carved from one finds
// its block from its own address. A large document's tree and models fill hundreds of them.
// Released blocks are kept, up to `kKeptLargeBlocks` for the whole process, for the loads that
// follow: a fresh block must be faulted in and cleared by the system, which cost a repeated
// load (a language server's, or a run that reads many files) a tenth of its time, while the C
// heap, given aligned blocks back, leaves holes the next aligned request cannot use. Fresh
// blocks ask for huge pages where the system offers them: a load walks its blocks while it
// fills and releases them, one address translation each instead of 512.
//
// Thread-safety: both calls may come from any thread (a block is often released by another
// thread than the one that took it).
inline constexpr std::size_t kLargeBlock = std::size_t{2} << 20;
inline constexpr std::size_t kKeptLargeBlocks = 256;  // 512 MiB

// A kept block, or a fresh one; null when the system has no memory left. Its bytes are
// unspecified.
void* TakeLargeBlock() noexcept;
// Keeps `block` (from `TakeLargeBlock`) for a later take, or frees it when enough are kept.
// Under the address sanitizer a kept block is unreadable until it is taken again.
void GiveLargeBlock(void* block) noexcept;

inline constexpr unsigned kReleaseBatch = 1024;

inline void CountReleased() noexcept {
  thread_local unsigned released = 0;
  if (++released % kReleaseBatch == 0) {
    void* volatile large = std::malloc(4096);  // volatile: the pair must not be optimized away
    std::free(large);
  }
}

}  // namespace support
