// Walk locations: the path from the start object of a walk down to a visited object, as a
// list of steps (`LocationContext`), first step first. The type is generic over the walk's
// match-function type (the document walk's `MatchFunc`, the schema walk's `SchemaMatchFunc`).
//
// A location is an immutable chain of nodes that points from its last step to its first.
// Locations made by one walk share their common prefix and live in that walk's `Arena`; each
// `Locations` value keeps the arena alive, so a location a visitor keeps stays valid and
// unchanged after the walk (and after later items) for as long as the value lives, unless the
// walk said otherwise and rewinds its arena (`Arena::Rewind`). Building a
// child location costs one node (one bump allocation), whatever the depth.
//
//   Locations<MF> loc = item.Location;          // cheap copy: shares the nodes
//   loc.ToJSONPointer();                          // "/paths/~1pets/get", made on each call
//   loc.ParentKey();                              // "get"
//
// Ownership: the nodes hold the match functions of the objects that own each step; those
// refer to document objects they do not own, so calling them needs the document alive.
// Thread-safety: a location never changes once made; several threads may read and copy one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace openapi::walk {

// A bump allocator for objects that need no destructor (location nodes, key texts). One walk
// fills one arena from one thread; afterwards it is only read. An arena can lean on another
// (`parent`), whose nodes its own nodes point to, and keeps it alive.
class Arena {
 public:
  // `firstChunk` sizes the first block: a walk's arena starts at 4 KiB and doubles, an arena
  // made for one appended step asks for just what that step needs.
  explicit Arena(std::shared_ptr<const Arena> parent = nullptr, std::size_t firstChunk = 4096)
      : parent_(std::move(parent)), chunkSize_(firstChunk) {}
  // Releases a chain of arenas that only this one keeps alive in a loop, not by recursion.
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  void* Allocate(std::size_t bytes, std::size_t align);
  // A copy of `text` that lives as long as the arena.
  std::string_view Copy(std::string_view text);

  template <class T, class... Args>
  T* New(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    return ::new (Allocate(sizeof(T), alignof(T))) T{std::forward<Args>(args)...};
  }

  // A point of the arena to come back to: `Rewind` makes everything allocated after `Here`
  // unused again, its chunks kept for what comes next. For a walk whose locations are read only
  // while their item is visited, so that it holds the locations of one branch at a time rather
  // than those of the whole walk; no object made after the mark may be used after the rewind.
  struct Mark {
    std::size_t chunks = 0;
    std::byte* next = nullptr;
    std::size_t left = 0;
  };
  Mark Here() const { return {inUse_, next_, left_}; }
  void Rewind(const Mark& mark) {
    inUse_ = mark.chunks;
    next_ = mark.next;
    left_ = mark.left;
  }

 private:
  struct Chunk {
    std::unique_ptr<std::byte[]> bytes;
    std::size_t size = 0;
  };
  std::shared_ptr<const Arena> parent_;
  std::vector<Chunk> chunks_;
  std::size_t inUse_ = 0;  // chunks_[0, inUse_) hold objects; those after are spare since a rewind
  std::byte* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t chunkSize_;
};

// One step of a location: the owner's match function, the owner's field under which the step
// lies (as written in the document; empty for entries of an object that is itself a map and
// for an object's extensions), and the map key or list position of the step.
template <class MF>
struct LocationContext {
  MF ParentMatchFunc{};
  std::string_view ParentField;
  std::optional<std::string_view> ParentKey;
  std::optional<int> ParentIndex;
};

template <class MF>
struct LocationNode {
  LocationContext<MF> Context;
  const LocationNode* Parent = nullptr;
  std::uint32_t Depth = 1;  // contexts from the first step to this one
};

namespace detail {
// Appends `token` escaped by RFC 6901 ("~" to "~0", "/" to "~1").
void AppendEscaped(std::string& out, std::string_view token);
}  // namespace detail

template <class MF>
class Locations {
 public:
  using Context = LocationContext<MF>;
  using Node = LocationNode<MF>;

  Locations() = default;
  Locations(std::shared_ptr<const Arena> arena, const Node* tail) : arena_(std::move(arena)), tail_(tail) {}

  // A location of the given steps (texts copied).
  static Locations Of(std::span<const Context> steps) {
    if (steps.empty()) return {};
    std::size_t need = 0;
    for (const Context& c : steps) need += NeedOf(c);
    auto arena = std::make_shared<Arena>(nullptr, need);
    const Node* tail = nullptr;
    for (const Context& c : steps) tail = NewNode(*arena, c, tail);
    return Locations(std::move(arena), tail);
  }
  static Locations Of(std::initializer_list<Context> steps) {
    return Of(std::span<const Context>(steps.begin(), steps.size()));
  }

  // This location followed by `step`; this one is unchanged. Texts are copied into a small
  // arena of the new location's own.
  Locations Append(const Context& step) const {
    auto arena = std::make_shared<Arena>(arena_, NeedOf(step));
    const Node* node = NewNode(*arena, step, tail_);
    return Locations(std::move(arena), node);
  }

  std::size_t size() const { return tail_ ? tail_->Depth : 0; }
  bool empty() const { return tail_ == nullptr; }
  // The last step; the location must not be empty.
  const Context& back() const { return tail_->Context; }
  // The step at `i` (from the first), found by following the chain.
  const Context& operator[](std::size_t i) const {
    const Node* n = tail_;
    for (std::size_t k = size(); k > i + 1; --k) n = n->Parent;
    return n->Context;
  }
  // The steps in order, first step first.
  std::vector<Context> Contexts() const {
    std::vector<Context> out(size());
    std::size_t i = out.size();
    for (const Node* n = tail_; n; n = n->Parent) out[--i] = n->Context;
    return out;
  }
  // The location without its last step (empty for an empty location).
  Locations Parent() const { return tail_ ? Locations(arena_, tail_->Parent) : Locations(); }
  const Node* Tail() const { return tail_; }

  // "/" then, step by step, the field (escaped), then the key (escaped) or else the position,
  // each token after the first preceded by "/".
  std::string ToJSONPointer() const {
    std::string out;
    out.reserve(1 + 20 * size());
    out.push_back('/');
    Append(out, tail_);
    return out;
  }

  // The last step's key; empty when there is none.
  std::string ParentKey() const {
    return tail_ && tail_->Context.ParentKey ? std::string(*tail_->Context.ParentKey) : std::string();
  }

  // Whether the object lies under `field` of its owner: the field of the step before a last
  // keyed or indexed step, else the last step's own field.
  bool IsParent(std::string_view field) const {
    if (!tail_) return false;
    const Context& last = tail_->Context;
    if (last.ParentKey || last.ParentIndex) {
      if (!tail_->Parent) return false;
      return tail_->Parent->Context.ParentField == field;
    }
    return last.ParentField == field;
  }

 private:
  // The arena bytes one step takes: its node and its two texts, with room for alignment.
  static std::size_t NeedOf(const Context& c) {
    return sizeof(Node) + alignof(Node) + c.ParentField.size() + (c.ParentKey ? c.ParentKey->size() : 0);
  }
  static const Node* NewNode(Arena& arena, const Context& step, const Node* parent) {
    Context c = step;
    c.ParentField = arena.Copy(step.ParentField);
    if (step.ParentKey) c.ParentKey = arena.Copy(*step.ParentKey);
    return arena.New<Node>(c, parent, parent ? parent->Depth + 1 : 1u);
  }

  // The pointer of the chain ending at `tail`, built first step first without recursion
  // (locations can be as deep as the deepest document). A key or position that is the first
  // token (a location that begins with a map entry, as a walk started at a map object gives)
  // is separated by the leading "/" alone; an empty first key still counts as a token.
  static void Append(std::string& out, const Node* tail) {
    std::vector<const Node*> chain(tail ? tail->Depth : 0);
    std::size_t i = chain.size();
    for (const Node* n = tail; n && i > 0; n = n->Parent) chain[--i] = n;
    bool first = true;
    auto token = [&](auto&& append) {
      if (!first) out.push_back('/');
      first = false;
      append();
    };
    for (const Node* n : chain) {
      const Context& c = n->Context;
      if (!c.ParentField.empty()) token([&] { detail::AppendEscaped(out, c.ParentField); });
      if (c.ParentKey) token([&] { detail::AppendEscaped(out, *c.ParentKey); });
      else if (c.ParentIndex) token([&] { out += std::to_string(*c.ParentIndex); });
    }
  }

  std::shared_ptr<const Arena> arena_;
  const Node* tail_ = nullptr;
};

}  // namespace openapi::walk
