#include "support/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace support {
namespace {

// Blocks are aligned to their size and usable whole; released ones serve the next takes, and
// no more than `kKeptLargeBlocks` are kept. More blocks are taken at first than can be kept,
// so that whatever earlier tests left in the list is taken too and the list ends full of
// blocks of this test.
TEST(LargeBlocks, ReleasedBlocksServeLaterTakesUpToTheBound) {
  std::vector<void*> taken;
  for (std::size_t i = 0; i < kKeptLargeBlocks + 8; ++i) {
    void* block = TakeLargeBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kLargeBlock, 0u) << i;
    auto* bytes = static_cast<unsigned char*>(block);
    bytes[0] = 1;
    bytes[kLargeBlock - 1] = 2;
    taken.push_back(block);
  }
  for (void* block : taken) GiveLargeBlock(block);
  GiveLargeBlock(nullptr);  // nothing to keep
#ifdef VANTOREL_ASAN
  EXPECT_TRUE(__asan_address_is_poisoned(taken.front())) << "a kept block reads as released";
#endif

  // The first `kKeptLargeBlocks` given back were kept; the rest went back to the heap.
  const std::set<void*> kept(taken.begin(), taken.begin() + kKeptLargeBlocks);
  std::vector<void*> again;
  for (std::size_t i = 0; i < kKeptLargeBlocks; ++i) {
    again.push_back(TakeLargeBlock());
    EXPECT_TRUE(kept.count(again.back())) << i;
    std::memset(again.back(), 0, 64);  // readable and writable again
  }
  EXPECT_EQ(std::set<void*>(again.begin(), again.end()).size(), again.size());
  for (void* block : again) GiveLargeBlock(block);
}

}  // namespace
}  // namespace support
