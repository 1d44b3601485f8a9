/*
 * Recycles large aligned blocks through one process-wide list guarded by a mutex. A take pops the
 * block kept last and turns to the C heap only when the list is empty; a give pushes the block, or
 * frees it when the list is full.
 */
#include "support/heap.h"

#include <sys/mman.h>

#include <mutex>
#include <new>
#include <vector>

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
    MarkInUse(block, kLargeBlock);
    return block;
  }

  bool Keep(void* block) noexcept {
    std::lock_guard lock(mu_);
    if (free_.size() >= kKeptLargeBlocks) return false;
    free_.push_back(block);
    // Marked before the lock is released; otherwise another thread could take the block and have
    // it marked unreadable while in use.
    MarkReleased(block, kLargeBlock);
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
