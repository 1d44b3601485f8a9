// The memory that parsed nodes are carved from, shared by the two readers of the package (the
// YAML parser in parse.cpp and the JSON reader in json_reader.cpp), so that both build trees
// the same way and released blocks serve either (internal to the package).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ext/atomicity.h>
#include <memory>
#include <new>
#include <type_traits>

#include "support/heap.h"
#include "support/yaml/node.h"

namespace support::yaml::detail {

// Nodes of one parse are carved from shared blocks instead of one heap allocation each: a
// parse makes about one node per 8 bytes of input, and the allocator and the first touch of
// fresh pages were most of its cost. Blocks grow from 16 KiB to 2 MiB, and the large ones
// are the process's large blocks (support/heap.h: kept for later parses and loads, asking for
// huge pages). Each node keeps its own reference count (the tree's sharing rules are
// unchanged); a block goes back when the last node carved from it is released, whichever
// thread releases it.
//
// While the parser carves, `live` holds a large bias instead of a count, so that carving costs
// nothing per node: a node released meanwhile takes one from the bias, and when the parser
// moves on it swaps the bias for the number of nodes it carved. The count is changed the way
// the nodes' own reference counts are (atomically once the process has a second thread, plainly
// before), so a release costs no more than the node's own.
struct Block {
  static constexpr std::size_t kFirst = 16 * 1024;
  static constexpr std::size_t kLargest = support::kLargeBlock;
  static constexpr _Atomic_word kCarving = 1 << 30;  // far more nodes than a block can hold
  _Atomic_word live = kCarving;
  int carved = 0;  // the parser's own count
  std::size_t used = 0;
  std::size_t size = 0;

  static Block* New(std::size_t size) {
    void* mem = size == kLargest ? support::TakeLargeBlock() : std::malloc(size);
    if (mem == nullptr) throw std::bad_alloc();
    Block* b = ::new (mem) Block;
    b->size = size;
    b->used = (sizeof(Block) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    return b;
  }
  std::size_t Room() const { return size - used; }
  // The parser is done with the block: from now on `live` counts its nodes.
  void Retire() { Drop(kCarving - carved); }
  void Release() { Drop(1); }

 private:
  void Drop(_Atomic_word n) {
    if (__gnu_cxx::__exchange_and_add_dispatch(&live, -n) == n) {
      const std::size_t bytes = size;
      this->~Block();
      if (bytes == kLargest) support::GiveLargeBlock(this);
      else std::free(this);
    }
  }
};

// More than a node and its control block take; checked before each allocation.
constexpr std::size_t kNodeRoom = 512;

// The allocator handed to std::allocate_shared and kept in the node's control block; it
// carves from the block it names, which the parser has checked has room.
template <class T>
struct BlockAllocator {
  using value_type = T;
  Block* owner;

  explicit BlockAllocator(Block* b) : owner(b) {}
  template <class U>
  BlockAllocator(const BlockAllocator<U>& other) : owner(other.owner) {}

  // Rounded to the object's own alignment, not to the heap's 16 bytes: a node with its shared
  // count takes 104 bytes, which 16-byte steps would make 112.
  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    const std::size_t bytes = (n * sizeof(T) + alignof(T) - 1) & ~(alignof(T) - 1);
    if (bytes > owner->Room()) throw std::bad_alloc();
    void* p = reinterpret_cast<unsigned char*>(owner) + owner->used;
    owner->used += bytes;
    ++owner->carved;
    return static_cast<T*>(p);
  }
  template <class U>
  void destroy(U* p) {
    // A node's texts and list of children go back to the heap in batches (support/heap.h).
    if constexpr (std::is_same_v<U, Node>) support::CountReleased();
    p->~U();
  }
  void deallocate(T* p, std::size_t n) {
    support::MarkReleased(p, n * sizeof(T));
    owner->Release();
  }

  template <class U>
  bool operator==(const BlockAllocator<U>& o) const { return owner == o.owner; }
};

// The block the calling thread's carver is carving from, for `AlignedBlockAllocator`.
inline thread_local Block* carving_block = nullptr;

// An allocator without state, for nodes carved from large blocks only: those are aligned to
// their size, so a node's block is found from its address. Kept in each node's control block,
// it takes no room there, where `BlockAllocator`'s pointer costs 8 bytes a node.
template <class T>
struct AlignedBlockAllocator {
  using value_type = T;

  AlignedBlockAllocator() = default;
  template <class U>
  AlignedBlockAllocator(const AlignedBlockAllocator<U>&) {}

  T* allocate(std::size_t n) { return BlockAllocator<T>(carving_block).allocate(n); }
  // A node's children are released last first. The JSON reader carves a collection's node
  // after the nodes inside it, and its texts and its list of children are allocated in that
  // order too, so a tree released this way walks all of its memory backwards, in one stream
  // the processor can fetch ahead, instead of jumping between the nodes and their lists.
  template <class U>
  void destroy(U* p) {
    if constexpr (std::is_same_v<U, Node>) {
      for (auto it = p->Content.rbegin(); it != p->Content.rend(); ++it) it->reset();
      support::CountReleased();
    }
    p->~U();
  }
  void deallocate(T* p, std::size_t n) {
    support::MarkReleased(p, n * sizeof(T));
    reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(p) & ~(Block::kLargest - 1))->Release();
  }

  template <class U>
  bool operator==(const AlignedBlockAllocator<U>&) const { return true; }
};

// The nodes of one parse, carved in order from blocks that grow from 16 KiB to 2 MiB, or, for
// a parse that will make many nodes (`large`), from 2 MiB blocks only, each node a little
// smaller (see `AlignedBlockAllocator`).
class NodeCarver {
 public:
  explicit NodeCarver(bool large = false) : large_(large) {}
  ~NodeCarver() {
    if (block_) block_->Retire();
  }
  NodeCarver(const NodeCarver&) = delete;
  NodeCarver& operator=(const NodeCarver&) = delete;

  NodePtr New() {
    if (block_ == nullptr || block_->Room() < kNodeRoom) {
      const std::size_t next = block_ != nullptr ? std::min(block_->size * 2, Block::kLargest)
                               : large_           ? Block::kLargest
                                                  : Block::kFirst;
      if (block_) block_->Retire();
      block_ = nullptr;
      block_ = Block::New(next);
    }
    if (large_) {
      carving_block = block_;
      return std::allocate_shared<Node>(AlignedBlockAllocator<Node>());
    }
    return std::allocate_shared<Node>(BlockAllocator<Node>(block_));
  }

 private:
  Block* block_ = nullptr;
  bool large_;
};

}  // namespace support::yaml::detail
