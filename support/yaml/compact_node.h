// A shared reference to a YAML node in one word, for records that hold many of them (the
// model layer's property nodes hold a key node and a value node each).
//
// `CompactNodePtr` shares the node exactly as a `NodePtr` does (the same count, the same
// identity) in 8 bytes instead of 16. A shared pointer is two words, the node's address and its
// count block; for a node made together with its count (`std::make_shared`, and every node the
// readers carve, see node_blocks.h) the node lies a few words after the count block, so one
// word, the block's address with the distance in its low three bits, gives both back. Any other
// pointer (a node made on its own, a pointer sharing another object's count, a count without a
// node) is kept whole, in a heap copy of its own: it behaves the same, only larger.
//
// It converts to and from `NodePtr` implicitly, so it reads as one where a `NodePtr` is asked
// for (`f(prop.KeyNode)`, `NodePtr n = prop.ValueNode;`), and compares by the node's address
// with either and with null.
//
//   support::yaml::CompactNodePtr key = node;   // shares node's count
//   key->Line;                                  // node->Line
//   support::yaml::NodePtr again = key;         // again == node, one more count
//
// This reads the standard library's shared pointer as its two words (libstdc++'s layout: the
// address, then the count block) and changes the count through the count block's own
// operations, as the shared pointer's copies and releases do; compact_node_test.cpp checks
// that layout.
//
// Thread-safety: as for `NodePtr`: the count is safe to change from several threads, one
// reference is not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "support/yaml/node.h"

namespace support::yaml {

class CompactNodePtr {
  using Count = std::_Sp_counted_base<std::__default_lock_policy>;
  // A shared pointer's two words.
  struct Words {
    Node* node;
    Count* count;
  };
  static_assert(sizeof(NodePtr) == sizeof(Words) && alignof(Count) >= 8);

 public:
  CompactNodePtr() noexcept = default;
  CompactNodePtr(std::nullptr_t) noexcept {}        // NOLINT: null converts in
  CompactNodePtr(const NodePtr& node) { Assign(node); }  // NOLINT: shares the node
  CompactNodePtr(const CompactNodePtr& other) : w_(other.w_) {
    if (w_ == 0) return;
    if (Boxed()) w_ = Box(*BoxOf());
    else CountOf()->_M_add_ref_copy();
  }
  CompactNodePtr(CompactNodePtr&& other) noexcept : w_(std::exchange(other.w_, 0)) {}
  CompactNodePtr& operator=(const CompactNodePtr& other) {
    CompactNodePtr(other).swap(*this);  // counts first: `other` may live inside what this holds
    return *this;
  }
  CompactNodePtr& operator=(CompactNodePtr&& other) noexcept {
    CompactNodePtr(std::move(other)).swap(*this);
    return *this;
  }
  CompactNodePtr& operator=(const NodePtr& node) {
    CompactNodePtr(node).swap(*this);
    return *this;
  }
  CompactNodePtr& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }
  ~CompactNodePtr() { Release(); }

  Node* get() const noexcept {
    if (w_ == 0) return nullptr;
    if (Boxed()) return BoxOf()->get();
    return reinterpret_cast<Node*>((w_ & ~kTagMask) + (w_ & kTagMask) * kStep);
  }
  Node& operator*() const noexcept { return *get(); }
  Node* operator->() const noexcept { return get(); }
  explicit operator bool() const noexcept { return get() != nullptr; }

  // A shared pointer to the node, sharing its count (one more reference).
  NodePtr shared() const& {
    if (w_ == 0) return nullptr;
    if (Boxed()) return *BoxOf();
    CountOf()->_M_add_ref_copy();
    return Adopt(get(), CountOf());
  }
  // The same, taking this reference's count (this one becomes empty).
  NodePtr shared() && {
    if (w_ == 0) return nullptr;
    if (Boxed()) {
      NodePtr out = std::move(*BoxOf());
      reset();
      return out;
    }
    NodePtr out = Adopt(get(), CountOf());
    w_ = 0;
    return out;
  }
  operator NodePtr() const& { return shared(); }                     // NOLINT: reads as a NodePtr
  operator NodePtr() && { return std::move(*this).shared(); }        // NOLINT

  // References to the node, this one included (0 when empty).
  long use_count() const noexcept {
    if (w_ == 0) return 0;
    if (Boxed()) return BoxOf()->use_count();
    return CountOf()->_M_get_use_count();
  }
  // Whether the node is kept in a heap copy of its pointer (see above).
  bool boxed() const noexcept { return w_ != 0 && Boxed(); }
  // The address of the node's count block, for code that releases many references and asks for
  // their counts early; null when empty or kept whole.
  const void* count_block() const noexcept { return w_ == 0 || Boxed() ? nullptr : CountOf(); }

  void reset() noexcept {
    Release();
    w_ = 0;
  }
  void swap(CompactNodePtr& other) noexcept { std::swap(w_, other.w_); }

  friend bool operator==(const CompactNodePtr& a, const CompactNodePtr& b) noexcept { return a.get() == b.get(); }
  friend bool operator==(const CompactNodePtr& a, const NodePtr& b) noexcept { return a.get() == b.get(); }
  friend bool operator==(const CompactNodePtr& a, const Node* b) noexcept { return a.get() == b; }
  friend bool operator==(const CompactNodePtr& a, std::nullptr_t) noexcept { return a.get() == nullptr; }

 private:
  static constexpr std::uintptr_t kTagMask = 7;
  static constexpr std::uintptr_t kBoxed = 7;  // the low bits of a heap copy's address
  static constexpr std::uintptr_t kStep = 8;   // distance from count block to node, in words

  bool Boxed() const noexcept { return (w_ & kTagMask) == kBoxed; }
  NodePtr* BoxOf() const noexcept { return reinterpret_cast<NodePtr*>(w_ & ~kTagMask); }
  Count* CountOf() const noexcept { return reinterpret_cast<Count*>(w_ & ~kTagMask); }

  void Assign(const NodePtr& node) {
    Words words;
    std::memcpy(&words, static_cast<const void*>(&node), sizeof words);
    if (words.node == nullptr && words.count == nullptr) return;
    const auto count = reinterpret_cast<std::uintptr_t>(words.count);
    const auto at = reinterpret_cast<std::uintptr_t>(words.node);
    if (words.node != nullptr && words.count != nullptr && at > count && (at - count) % kStep == 0 &&
        (at - count) / kStep < kBoxed) {
      words.count->_M_add_ref_copy();
      w_ = count | ((at - count) / kStep);
      return;
    }
    w_ = Box(node);
  }
  static std::uintptr_t Box(const NodePtr& node) {
    auto* box = new NodePtr(node);
    return reinterpret_cast<std::uintptr_t>(box) | kBoxed;
  }
  // A shared pointer made of its two words; the count given is the pointer's own.
  static NodePtr Adopt(Node* node, Count* count) noexcept {
    NodePtr out;
    const Words words{node, count};
    std::memcpy(static_cast<void*>(&out), &words, sizeof words);
    return out;
  }
  void Release() noexcept {
    if (w_ == 0) return;
    if (Boxed()) delete BoxOf();
    else CountOf()->_M_release();
  }

  std::uintptr_t w_ = 0;
};

}  // namespace support::yaml
