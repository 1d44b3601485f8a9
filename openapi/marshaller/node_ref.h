// A counted reference to one value in a block of its own: how wide core models hold the
// property nodes that are mostly absent.
//
// `NodeRef<E>` is one pointer, to the value; the reference count sits in the 8 bytes just
// before the value, in the same block. An empty reference costs 8 bytes in its record (a
// `std::shared_ptr` costs 16) and releasing one is a test of that word; copies share the value
// (one more count), and the last reference to go destroys it. While a carving scope is open on
// the thread (support::reflect::CarveScope) the blocks are carved like the other shared values
// the reader makes, so that a large document's property nodes cost no allocator call each.
//
// The count is changed the way the standard library's shared references change theirs: plainly
// while the process has one thread, atomically once it has more, so a single-threaded read pays
// no locked instruction and references may still be copied and dropped from several threads.
//
// The reflection layer sees a `NodeRef<E>` as an owning optional of E ("*E", like a shared
// reference): present exactly when its first word, the value's address, is not null.
//
//   PropertyRef<std::shared_ptr<std::string>> title = MakeNodeRef<Node<std::shared_ptr<std::string>>>();
//   title->Present = true;
//   auto copy = title;       // shares the node: copy.get() == title.get()
//   title.reset();           // copy still holds it
//
// Thread-safety: as for std::shared_ptr: the count is safe to change from several threads, the
// value is not guarded.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <ext/atomicity.h>
#include <new>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace openapi::marshaller {

namespace detail {
// What precedes a counted value in its block.
struct CountedHeader {
  _Atomic_word count;
  std::int32_t carved;  // carved from a carving block (else an ordinary heap block)
};
static_assert(sizeof(CountedHeader) == 8);

// What a property node (node.h) offers: presence and the locating operations.
template <class E>
concept PropertyNodeLike = requires(const E& e, const support::yaml::NodePtr& n, std::string_view k, std::int64_t i) {
  { e.Present } -> std::convertible_to<bool>;
  e.GetKeyNode();
  e.GetValueNode();
  e.GetKeyNodeOrRoot(n);
  e.GetValueNodeOrRoot(n);
  e.GetSliceValueNodeOrRoot(i, n);
  e.GetMapKeyNodeOrRoot(k, n);
  e.GetMapValueNodeOrRoot(k, n);
};
}  // namespace detail

template <class E>
class NodeRef {
  static_assert(alignof(E) <= 8, "the value follows an 8-byte header in a 16-byte aligned block");

 public:
  using element_type = E;
  using NodePtr = support::yaml::NodePtr;

  NodeRef() noexcept = default;
  NodeRef(std::nullptr_t) noexcept {}  // NOLINT: null converts in
  NodeRef(const NodeRef& other) noexcept : p_(other.p_) {
    if (p_) __gnu_cxx::__atomic_add_dispatch(&HeaderOf(p_)->count, 1);
  }
  NodeRef(NodeRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  NodeRef& operator=(const NodeRef& other) noexcept {
    NodeRef(other).swap(*this);  // counts first: `other` may live inside what this holds
    return *this;
  }
  NodeRef& operator=(NodeRef&& other) noexcept {
    NodeRef(std::move(other)).swap(*this);
    return *this;
  }
  NodeRef& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }
  ~NodeRef() {
    if (p_) Release(p_);
  }

  // A new value made from `args`, in a block of its own (carved while a scope is open).
  template <class... A>
  static NodeRef Make(A&&... args) {
    bool carved;
    void* block = support::reflect::detail::NewValueBlock(kBlock, carved);
    auto* header = ::new (block) detail::CountedHeader{1, carved ? 1 : 0};
    try {
      NodeRef made;
      made.p_ = ::new (static_cast<void*>(reinterpret_cast<unsigned char*>(block) + kHeader)) E(std::forward<A>(args)...);
      return made;
    } catch (...) {
      Free(header);
      throw;
    }
  }

  E* get() const noexcept { return p_; }
  E& operator*() const noexcept { return *p_; }
  E* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  // References to the value, this one included (0 when empty).
  long use_count() const noexcept { return p_ ? HeaderOf(p_)->count : 0; }

  void reset() noexcept {
    if (E* p = std::exchange(p_, nullptr)) Release(p);
  }
  void swap(NodeRef& other) noexcept { std::swap(p_, other.p_); }

  friend bool operator==(const NodeRef& r, std::nullptr_t) noexcept { return r.p_ == nullptr; }

  // Whether the property node is held and present (an empty reference is not present).
  bool IsPresent() const
    requires detail::PropertyNodeLike<E>
  {
    return p_ && p_->Present;
  }

  // The locating operations of a property node (node.h), answered for an empty reference as an
  // absent node answers them: no nodes of its own, the root node the caller passes. Lines are
  // those of the nodes given (-1 for none).
  NodePtr GetKeyNode() const requires detail::PropertyNodeLike<E> { return p_ ? p_->GetKeyNode() : nullptr; }
  NodePtr GetValueNode() const requires detail::PropertyNodeLike<E> { return p_ ? p_->GetValueNode() : nullptr; }
  NodePtr GetKeyNodeOrRoot(const NodePtr& root) const requires detail::PropertyNodeLike<E> {
    return p_ ? p_->GetKeyNodeOrRoot(root) : root;
  }
  NodePtr GetValueNodeOrRoot(const NodePtr& root) const requires detail::PropertyNodeLike<E> {
    return p_ ? p_->GetValueNodeOrRoot(root) : root;
  }
  NodePtr GetSliceValueNodeOrRoot(std::int64_t index, const NodePtr& root) const
    requires detail::PropertyNodeLike<E>
  {
    return p_ ? p_->GetSliceValueNodeOrRoot(index, root) : root;
  }
  NodePtr GetMapKeyNodeOrRoot(std::string_view key, const NodePtr& root) const requires detail::PropertyNodeLike<E> {
    return p_ ? p_->GetMapKeyNodeOrRoot(key, root) : root;
  }
  NodePtr GetMapValueNodeOrRoot(std::string_view key, const NodePtr& root) const
    requires detail::PropertyNodeLike<E>
  {
    return p_ ? p_->GetMapValueNodeOrRoot(key, root) : root;
  }
  int GetKeyNodeOrRootLine(const NodePtr& root) const requires detail::PropertyNodeLike<E> {
    return LineOf(GetKeyNodeOrRoot(root));
  }
  int GetValueNodeOrRootLine(const NodePtr& root) const requires detail::PropertyNodeLike<E> {
    return LineOf(GetValueNodeOrRoot(root));
  }
  int GetMapKeyNodeOrRootLine(std::string_view key, const NodePtr& root) const requires detail::PropertyNodeLike<E> {
    return LineOf(GetMapKeyNodeOrRoot(key, root));
  }

 private:
  static constexpr std::size_t kHeader = sizeof(detail::CountedHeader);
  static constexpr std::size_t kBlock = kHeader + sizeof(E);

  static detail::CountedHeader* HeaderOf(E* p) noexcept {
    return reinterpret_cast<detail::CountedHeader*>(reinterpret_cast<unsigned char*>(p) - kHeader);
  }
  static void Free(detail::CountedHeader* header) noexcept {
    support::reflect::detail::FreeValueBlock(header, header->carved != 0);
  }
  static int LineOf(const NodePtr& node) noexcept { return node ? node->Line : -1; }
  static void Release(E* p) noexcept {
    detail::CountedHeader* header = HeaderOf(p);
    if (__gnu_cxx::__exchange_and_add_dispatch(&header->count, -1) == 1) Destroy(p, header);
  }
  static void Destroy(E* p, detail::CountedHeader* header) noexcept {
    p->~E();
    Free(header);
  }

  E* p_ = nullptr;
};

// A new counted value made from `args`.
template <class E, class... A>
NodeRef<E> MakeNodeRef(A&&... args) {
  return NodeRef<E>::Make(std::forward<A>(args)...);
}

}  // namespace openapi::marshaller

namespace support::reflect::detail {
// An owning optional of E: emplace makes a new value (the old one is released), adopt moves a
// separately made value into a block of its own, copies share the value.
template <class E>
struct Describer<openapi::marshaller::NodeRef<E>> {
  static const TypeInfo& Get() {
    using P = openapi::marshaller::NodeRef<E>;
    static constexpr OptionalOps ops{
        [](const void* p) { return static_cast<const P*>(p)->get() != nullptr; },
        [](void* p) -> void* { return static_cast<P*>(p)->get(); },
        [](void* p) { static_cast<P*>(p)->reset(); },
        [](void* p) -> void* {
          P& ref = *static_cast<P*>(p);
          ref = P::Make();
          return ref.get();
        },
        [](void* p, void* elem) {
          P made = P::Make(std::move(*static_cast<E*>(elem)));
          Destroy<E>(elem);
          *static_cast<P*>(p) = std::move(made);
        },
        true,
        true};
    // The count lies in the header just before the value.
    static_assert(std::is_standard_layout_v<P> && sizeof(P) == sizeof(E*) && sizeof(openapi::marshaller::detail::CountedHeader) <= 16);
    static constexpr ContainerDecl decl{Kind::Optional, &typeid(P), sizeof(P),
                                        ValueOps{&Make<P>, &Destroy<P>, &Clone<P>, &Assign<P>, nullptr},
                                        &TypeFn<E>, nullptr, 0, &ops, nullptr, nullptr};
    static const TypeInfo& t = BuildContainer(decl);
    return t;
  }
};
}  // namespace support::reflect::detail
