#include "support/heap.h"

#include <sys/mman.h>

#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VANTOREL_HEAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTOREL_HEAP_ASAN 1
#endif
#endif
#ifdef VANTOREL_HEAP_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace support {

namespace {

class KeptBlocks {
 public:
  KeptBlocks() { free_.reserve(kKeptLargeBlocks); }  // so that keeping never allocates

  void* Take() noexcept {
    std::lock_guard lock(mu_);
    if (free_.empty()) return nullptr;
    void* block = free_.back();
    free_.pop_back();
#ifdef VANTOREL_HEAP_ASAN
    ASAN_UNPOISON_MEMORY_REGION(block, kLargeBlock);
#endif
    return block;
  }

  bool Keep(void* block) noexcept {
    std::lock_guard lock(mu_);
    if (free_.size() >= kKeptLargeBlocks) return false;
    free_.push_back(block);
#ifdef VANTOREL_HEAP_ASAN
    ASAN_POISON_MEMORY_REGION(block, kLargeBlock);
#endif
    return true;
  }

 private:
  std::mutex mu_;
  std::vector<void*> free_;
};

KeptBlocks& Kept() {
  static KeptBlocks* kept = new KeptBlocks;  // never destroyed: blocks may be released at exit
  return *kept;
}

}  // namespace

void* TakeLargeBlock() noexcept {
  if (void* block = Kept().Take()) return block;
  void* block = std::aligned_alloc(kLargeBlock, kLargeBlock);
#ifdef MADV_HUGEPAGE
  if (block) madvise(block, kLargeBlock, MADV_HUGEPAGE);
#endif
  return block;
}

void GiveLargeBlock(void* block) noexcept {
  if (block && !Kept().Keep(block)) std::free(block);
}

}  // namespace support
