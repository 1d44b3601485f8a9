// The property node: one property of a core model as it stands in, or goes to, a YAML document.
//
// A core model keeps, for every document key it knows, a `Node<T>`: the key text, the key's
// YAML node, the typed value, the value's YAML node, and whether the property counts as
// present. Lists and ordered maps of core models hold property nodes too (the `x-` extensions
// of every model are a `Map<std::string, Node<yaml::NodePtr>>`). One template serves every
// value type; its operations do three jobs here:
//
//   - giving the value: `GetValue` (an owned any-value of exactly T: an empty reference stays a
//     typed empty reference), `GetValueType` (T itself, a reference type not reduced to its
//     element) and `GetNavigableNode` (a reference to `Value`, for JSON pointer navigation);
//   - recording presence: `SetPresent`;
//   - locating: `GetKeyNode`, `GetValueNode` give the recorded nodes whatever `Present` says;
//     the `...OrRoot` operations give the most specific node for the property, for one list
//     element or for one map entry, and fall back to the root node the caller passes (the
//     owning core model's mapping), so that a finding about a missing or unreadable property
//     points at the model itself. A property that is not present counts as having no nodes
//     there. Lines are the YAML library's (counted from 1); -1 stands for no node.
//
// Reading a property (`Unmarshal`, through `NodeMutator`) is the model layer's reader
// (unmarshaller.h); writing one back (`SyncValue`) belongs to its syncer.
//
//   marshaller::Node<std::string> title{.Key = "title", .KeyNode = k, .Value = "Pets", .ValueNode = v,
//                                       .Present = true};
//   title.GetValueNodeOrRoot(root);     // v
//   title.GetValueNodeOrRootLine(root); // v->Line
//   servers.GetSliceValueNodeOrRoot(7, root);   // the sequence node itself when there is no 8th
//
// Generic code reaches these operations through the reflection capabilities `NodeAccessor`
// and `ValueNodeAccessor` (and `interfaces::NavigableNoder`), and the finding constructors of
// openapi/validation through their getter concepts. The type description of every `Node<T>`
// ("marshaller.Node[T]") is a record of the five fields `Key`, `KeyNode`, `Value`,
// `ValueNode` and `Present`, in that order; generic code recognises property nodes by them.
// Descriptions of the basic value types are instantiated once, in node.cpp.
//
// Ownership: YAML nodes are shared with the document tree, never copied; the two node fields
// are one-word shared references (`yaml::CompactNodePtr`, described as the same owning
// optional of "yaml.Node" as a `NodePtr`). A property node is a plain value: models hold it
// inline, containers hold copies.
//
// Thread-safety: no locks. One task writes a property node at a time; readers share it once
// the writers are joined.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "openapi/internal/interfaces/interfaces.h"
#include "openapi/sequencedmap/sequencedmap.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"
#include "support/reflect/yaml_node.h"
#include "support/yaml/compact_node.h"
#include "support/yaml/node.h"

namespace openapi::marshaller {

// `GetValue` → the value as an owned any-value; `GetValueType` → the declared value type.
struct NodeAccessor {
  static constexpr std::string_view Name = "NodeAccessor";
  struct Ops {
    support::reflect::AnyValue (*GetValue)(const void* self);
    const support::reflect::TypeInfo& (*GetValueType)(const void* self);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(const T& t) {
    { t.GetValue() } -> std::same_as<support::reflect::AnyValue>;
    { t.GetValueType() } -> std::same_as<const support::reflect::TypeInfo&>;
  };
  template <class T>
  static constexpr bool OfferedByValue = OfferedBy<T>;
  template <class T>
  static constexpr Ops Make() {
    return {[](const void* s) { return static_cast<const T*>(s)->GetValue(); },
            [](const void* s) -> const support::reflect::TypeInfo& { return static_cast<const T*>(s)->GetValueType(); }};
  }
};

// `GetValueNode` → the recorded value node (null when there is none).
struct ValueNodeAccessor {
  static constexpr std::string_view Name = "valueNodeAccessor";
  struct Ops {
    support::yaml::NodePtr (*GetValueNode)(const void* self);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(const T& t) {
    { t.GetValueNode() } -> std::same_as<support::yaml::NodePtr>;
  };
  template <class T>
  static constexpr bool OfferedByValue = OfferedBy<T>;
  template <class T>
  static constexpr Ops Make() {
    return {[](const void* s) { return static_cast<const T*>(s)->GetValueNode(); }};
  }
};

// What every reader of the layer gives: the findings (validation findings of
// openapi/validation, as error values) or one hard error, which comes without findings.
using Findings = std::vector<support::Error>;
using ReadResult = support::Result<Findings>;

// The key node and value node a property stands at after `SyncValue` (the value node is null
// when the value became absent).
struct SyncedNodes {
  support::yaml::NodePtr KeyNode;
  support::yaml::NodePtr ValueNode;
};

// `SetPresent`, `SyncValue` (context, key, high-level value) and `Unmarshal` (context, parent
// name, key node, value node): what the reader and the syncer (syncer.h) drive a property node
// through; offered by a reference to every `Node<T>`.
struct NodeMutator {
  static constexpr std::string_view Name = "NodeMutator";
  struct Ops {
    void (*SetPresent)(void* self, bool present);
    support::Result<SyncedNodes> (*SyncValue)(void* self, const support::Context& ctx, std::string_view key,
                                              support::reflect::AnyRef value);
    ReadResult (*Unmarshal)(void* self, const support::Context& ctx, std::string_view parent,
                            const support::yaml::NodePtr& key, const support::yaml::NodePtr& value);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(T& t, const support::Context& c, const support::yaml::NodePtr& n) {
    t.SetPresent(true);
    { t.SyncValue(c, std::string_view(), support::reflect::AnyRef()) } -> std::same_as<support::Result<SyncedNodes>>;
    { t.Unmarshal(c, std::string_view(), n, n) } -> std::same_as<ReadResult>;
  };
  template <class T>
  static constexpr Ops Make() {
    return {[](void* s, bool p) { static_cast<T*>(s)->SetPresent(p); },
            [](void* s, const support::Context& c, std::string_view key, support::reflect::AnyRef v) {
              return static_cast<T*>(s)->SyncValue(c, key, v);
            },
            [](void* s, const support::Context& c, std::string_view parent, const support::yaml::NodePtr& k,
               const support::yaml::NodePtr& v) { return static_cast<T*>(s)->Unmarshal(c, parent, k, v); }};
  }
};

namespace detail {
// Reads one property node (`self`, a Node<T>) from its key and value nodes (unmarshaller.cpp).
ReadResult UnmarshalProperty(const support::Context& ctx, std::string_view parent, const support::yaml::NodePtr& key,
                             const support::yaml::NodePtr& value, support::reflect::AnyRef self);
// Whether reading `value` into the property node `self` (with no key node) would give nothing
// but a type mismatch of the value itself, named after the reader's parent, told by the node's
// kind and tag alone. When it would, records what that read records (the value node; not
// present) and gives true, so that a caller trying several readings can skip this one; else
// changes nothing. Aliased values, reads under an alias and reads near the depth bound are
// never decided here (false).
bool MismatchesAtOnce(support::reflect::AnyRef self, const support::yaml::NodePtr& value);
// Writes `value` into one property node (`self`, a Node<T>) under `key` (syncer.cpp).
support::Result<SyncedNodes> SyncProperty(const support::Context& ctx, std::string_view key,
                                          support::reflect::AnyRef value, support::reflect::AnyRef self);
// The non-template parts of the locating operations (node.cpp).
int LineOf(const support::yaml::NodePtr& node);
support::yaml::NodePtr NodeOrRoot(bool present, const support::yaml::CompactNodePtr& node,
                                  const support::yaml::NodePtr& root);
support::yaml::NodePtr SliceEntryOrRoot(bool present, const support::yaml::CompactNodePtr& value, std::int64_t index,
                                        const support::yaml::NodePtr& root);
support::yaml::NodePtr MapEntryOrRoot(bool present, const support::yaml::CompactNodePtr& value, std::string_view key,
                                      const support::yaml::NodePtr& root, bool want_key);
}  // namespace detail

// The key text of a property node, in one pointer: a property read from a document refers to
// its model's lasting copy of the key (the field table's), so that the many property nodes of
// wide records cost no allocation and 8 bytes for their key; any other text is the node's own
// heap copy. It reads as a `std::string` and compares with any text.
class KeyText {
 public:
  KeyText() noexcept = default;
  KeyText(std::string_view text) { Assign(text); }        // NOLINT: texts convert in
  KeyText(const char* text) { Assign(text); }             // NOLINT
  KeyText(const std::string& text) { Assign(text); }      // NOLINT
  KeyText(const KeyText& other) : p_(other.p_) {
    if (p_ & kOwned) {
      p_ = 0;
      Assign(other.str());
    }
  }
  KeyText(KeyText&& other) noexcept : p_(other.p_) { other.p_ = 0; }
  KeyText& operator=(const KeyText& other) {
    if (this != &other) {
      KeyText copy(other);
      std::swap(p_, copy.p_);
    }
    return *this;
  }
  KeyText& operator=(KeyText&& other) noexcept {
    KeyText taken(std::move(other));
    std::swap(p_, taken.p_);
    return *this;
  }
  ~KeyText() { Reset(); }
  // A key that refers to `text`, which must outlive it (a field table's key).
  static KeyText Lasting(const std::string& text) {
    KeyText k;
    k.p_ = reinterpret_cast<std::uintptr_t>(&text);
    return k;
  }

  const std::string& str() const noexcept { return p_ ? *reinterpret_cast<const std::string*>(p_ & ~kOwned) : Empty(); }
  operator const std::string&() const noexcept { return str(); }  // NOLINT: reads as text
  operator std::string_view() const noexcept { return str(); }    // NOLINT
  bool empty() const noexcept { return str().empty(); }
  std::size_t size() const noexcept { return str().size(); }
  const char* c_str() const noexcept { return str().c_str(); }
  friend bool operator==(const KeyText& a, const KeyText& b) noexcept { return a.str() == b.str(); }
  friend bool operator==(const KeyText& a, std::string_view b) noexcept { return a.str() == b; }
  friend bool operator==(const KeyText& a, const char* b) noexcept { return a.str() == b; }
  friend bool operator==(const KeyText& a, const std::string& b) noexcept { return a.str() == b; }
  friend std::string operator+(const KeyText& a, std::string_view b) { return a.str() + std::string(b); }
  friend std::string operator+(std::string_view a, const KeyText& b) { return std::string(a) + b.str(); }

 private:
  static constexpr std::uintptr_t kOwned = 1;
  static const std::string& Empty() noexcept;
  void Assign(std::string_view text);
  // Inline: most keys refer to a field table's text, and releasing them is this test alone.
  void Reset() noexcept {
    if (p_ & kOwned) DeleteOwned();
    p_ = 0;
  }
  void DeleteOwned() noexcept;
  std::uintptr_t p_ = 0;
};

template <class T>
struct Node {
  using ValueType = T;
  using VantorelCapabilities =
      support::reflect::Capabilities<NodeAccessor, ValueNodeAccessor, interfaces::NavigableNoder, NodeMutator>;

  KeyText Key;
  // The nodes, each shared in one word (support/yaml/compact_node.h): they read as, and are
  // set from, `NodePtr`s.
  support::yaml::CompactNodePtr KeyNode;
  T Value{};
  support::yaml::CompactNodePtr ValueNode;
  bool Present = false;

  // --- the value

  support::reflect::AnyValue GetValue() const { return support::reflect::AnyValue(Value); }
  const support::reflect::TypeInfo& GetValueType() const { return support::reflect::TypeOf<T>(); }
  // Navigation goes on into `Value` itself; never an error.
  support::Result<support::reflect::AnyRef> GetNavigableNode() const { return support::reflect::AnyRef::Of(Value); }

  // --- presence and reading

  void SetPresent(bool present) { Present = present; }
  // `Present`, as a reference to a property node answers it too (node_ref.h).
  bool IsPresent() const { return Present; }

  // Records the key node (when given: `Key` becomes its text) and the value node, and reads
  // the value into `Value`; `Present` tells whether that gave no finding and no hard error.
  ReadResult Unmarshal(const support::Context& ctx, std::string_view parent, const support::yaml::NodePtr& key,
                       const support::yaml::NodePtr& value) {
    return detail::UnmarshalProperty(ctx, parent, key, value, support::reflect::AnyRef::Of(*this));
  }

  // --- writing back

  // `Key` becomes `key`, `KeyNode` that key's node (kept when there is one, else new), and
  // `value` (a high-level value) is synced into `Value` from `ValueNode`; gives the key node and
  // the value node (null when the value is absent). On an error `ValueNode` is unchanged.
  // `Present` is left to the caller.
  support::Result<SyncedNodes> SyncValue(const support::Context& ctx, std::string_view key,
                                         support::reflect::AnyRef value) {
    return detail::SyncProperty(ctx, key, value, support::reflect::AnyRef::Of(*this));
  }

  // --- locating

  support::yaml::NodePtr GetKeyNode() const { return KeyNode.shared(); }
  support::yaml::NodePtr GetKeyNodeOrRoot(const support::yaml::NodePtr& root) const {
    return detail::NodeOrRoot(Present, KeyNode, root);
  }
  int GetKeyNodeOrRootLine(const support::yaml::NodePtr& root) const { return detail::LineOf(GetKeyNodeOrRoot(root)); }

  support::yaml::NodePtr GetValueNode() const { return ValueNode.shared(); }
  support::yaml::NodePtr GetValueNodeOrRoot(const support::yaml::NodePtr& root) const {
    return detail::NodeOrRoot(Present, ValueNode, root);
  }
  int GetValueNodeOrRootLine(const support::yaml::NodePtr& root) const {
    return detail::LineOf(GetValueNodeOrRoot(root));
  }

  // The element node at `index` of the (alias-resolved) value node; the value node itself when
  // the index is outside it; root when the property is not present or has no node.
  support::yaml::NodePtr GetSliceValueNodeOrRoot(std::int64_t index, const support::yaml::NodePtr& root) const {
    return detail::SliceEntryOrRoot(Present, ValueNode, index, root);
  }
  // The key (value) node of the first entry of the (alias-resolved) value node whose key text
  // is `key`, byte for byte (keys are not alias-resolved); the value node itself without such
  // an entry; root when the property is not present or has no node.
  support::yaml::NodePtr GetMapKeyNodeOrRoot(std::string_view key, const support::yaml::NodePtr& root) const {
    return detail::MapEntryOrRoot(Present, ValueNode, key, root, true);
  }
  int GetMapKeyNodeOrRootLine(std::string_view key, const support::yaml::NodePtr& root) const {
    return detail::LineOf(GetMapKeyNodeOrRoot(key, root));
  }
  support::yaml::NodePtr GetMapValueNodeOrRoot(std::string_view key, const support::yaml::NodePtr& root) const {
    return detail::MapEntryOrRoot(Present, ValueNode, key, root, false);
  }
};

}  // namespace openapi::marshaller

namespace support::reflect::detail {
// A key text reads and prints as a string.
template <>
struct Describer<openapi::marshaller::KeyText> {
  static const TypeInfo& Get();
};
}  // namespace support::reflect::detail

namespace openapi::marshaller {

// The description of `Node<T>`: a record "marshaller.Node[T]" with the five fields.
VANTOREL_TEMPLATE_RECORD((template <class T>), (Node<T>),
                         support::reflect::GenericName("marshaller.Node", {&support::reflect::TypeOf<T>()}),
                         VANTOREL_FIELD(Key, ""), VANTOREL_FIELD(KeyNode, ""), VANTOREL_FIELD(Value, ""),
                         VANTOREL_FIELD(ValueNode, ""), VANTOREL_FIELD(Present, ""));

// Instantiated in node.cpp: the descriptions of the basic value types, and the ordered maps of
// property nodes that the core layer's string maps and extensions use.
#define VANTOREL_MARSHALLER_NODE_TYPES_(X)                                              \
  X(std::string)                                                                        \
  X(bool)                                                                               \
  X(support::reflect::Int)                                                              \
  X(std::int64_t)                                                                       \
  X(double)                                                                             \
  X(support::yaml::Node)                                                                \
  X(std::shared_ptr<std::string>)                                                       \
  X(std::shared_ptr<bool>)                                                              \
  X(std::shared_ptr<support::reflect::Int>)                                             \
  X(std::shared_ptr<std::int64_t>)                                                      \
  X(std::shared_ptr<double>)                                                            \
  X(support::yaml::NodePtr)                                                             \
  X(std::vector<std::string>)                                                           \
  X(std::vector<Node<std::string>>)                                                     \
  X(std::vector<Node<support::yaml::NodePtr>>)                                          \
  X(std::shared_ptr<sequencedmap::Map<std::string, std::string>>)                       \
  X(std::shared_ptr<sequencedmap::Map<std::string, Node<std::string>>>)                 \
  X(std::shared_ptr<sequencedmap::Map<std::string, Node<support::yaml::NodePtr>>>)

#define VANTOREL_MARSHALLER_EXTERN_(...) \
  extern template const support::reflect::TypeInfo& VantorelTypeOf(const Node<__VA_ARGS__>*);
VANTOREL_MARSHALLER_NODE_TYPES_(VANTOREL_MARSHALLER_EXTERN_)
#undef VANTOREL_MARSHALLER_EXTERN_

}  // namespace openapi::marshaller

namespace openapi::sequencedmap {
extern template class Map<std::string, marshaller::Node<std::string>>;
extern template class Map<std::string, marshaller::Node<support::yaml::NodePtr>>;
}  // namespace openapi::sequencedmap
