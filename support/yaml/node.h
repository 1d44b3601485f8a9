// The YAML node tree.
//
// A parsed document is a graph of shared `Node`s: a document node holding one top node,
// mappings holding keys and values alternately in `content`, sequences holding their items,
// scalars holding their text, and alias nodes pointing at the anchored node they repeat.
// Nodes are shared objects (`NodePtr`, reference-counted): a model, a finding and the tree
// may all refer to the same node, and an edit through one is seen through all. Identity
// (`a.get() == b.get()`) means "the same place in the document".
//
// Ownership: a node owns its `content`; an alias node shares ownership of its target. The
// parser refuses an alias to a node that is still open (an anchor used inside its own value),
// so parsed trees hold no cycles; code that builds nodes by hand must not create them either.
//
// Parsed nodes are carved from blocks shared by the nodes of one parse (see parse.cpp); each
// node still has its own reference count, and a block's memory goes back when its last node
// is released: holding one node of a large document keeps its block (at most 2 MiB) alive
// besides the nodes it refers to. Released 2 MiB blocks are kept for later parses and loads
// (support/heap.h). Nodes made in code are ordinary `std::make_shared` objects.
//
// Comments keep their '#' and are joined by "\n" when several lines belong to one place:
//   - `HeadComment`: the whole-line comments just before a node (for a mapping entry, on its
//     key; for a block collection, on its first entry);
//   - `LineComment`: a comment after the node on the line where the node ends (after a key
//     whose value starts on the next line, on the key; after a block scalar's header, on the
//     scalar);
//   - `FootComment`: whole-line comments after a collection's last entry, indented at least
//     as far as its entries (for flow collections, before the closing bracket);
//   - the document node holds the comments before its first node and after its last.
// The emitter writes each one back at that place.
//
// Lines and columns count from 1 as the parser saw them (the column of a node with an anchor
// or a tag is that of the anchor or tag); nodes made in code have 0, which the emitter also
// reads as "choose a safe style": a plain text made in code that YAML 1.1 readers would take
// for a boolean or a number ("yes", "1:20") is quoted, while a parsed one keeps its style.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace support::reflect {
class TypeInfo;
}  // namespace support::reflect

namespace support::yaml {

enum class Kind : std::uint8_t {
  None = 0,  // a zero node: no value at all
  Document = 1,
  Sequence = 2,
  Mapping = 4,
  Scalar = 8,
  Alias = 16,
};

// Presentation style; flags may combine (a tagged, double-quoted scalar).
enum class Style : std::uint8_t {
  Default = 0,
  Tagged = 1,
  DoubleQuoted = 2,
  SingleQuoted = 4,
  Literal = 8,
  Folded = 16,
  Flow = 32,
};
constexpr Style operator|(Style a, Style b) {
  return static_cast<Style>(static_cast<std::uint8_t>(static_cast<unsigned>(a) | static_cast<unsigned>(b)));
}
constexpr Style operator&(Style a, Style b) {
  return static_cast<Style>(static_cast<std::uint8_t>(static_cast<unsigned>(a) & static_cast<unsigned>(b)));
}
constexpr bool HasStyle(Style set, Style flag) { return (set & flag) != Style::Default; }

// A text held in one pointer, for the node's fields that are usually empty (comments,
// anchors) or one of a few standard values (resolved tags): empty is a null pointer, the
// standard tags point at texts shared by the whole process, anything else is the field's own
// heap copy. A parsed document has about one node per 8 bytes of input, so the node's size is
// much of what a parse costs; this keeps five of its texts at 8 bytes each instead of 32.
//
// It reads as a `std::string` (`str()`, and conversions to `const std::string&` and
// `std::string_view`), compares with any text, and is assigned from any text. Where an
// expression needs the string itself (`+`, a template taking `std::string`), use `str()`.
class CompactText {
 public:
  CompactText() noexcept = default;
  CompactText(std::string_view text) { Assign(text); }  // NOLINT: texts convert in
  CompactText(const char* text) { Assign(text); }       // NOLINT
  CompactText(const std::string& text) { Assign(text); }  // NOLINT
  CompactText(const CompactText& other) : p_(other.p_) {
    if ((p_ & kOwned) != 0) {
      p_ = 0;
      Assign(other.str());
    }
  }
  CompactText(CompactText&& other) noexcept : p_(other.p_) { other.p_ = 0; }
  CompactText& operator=(const CompactText& other) {
    if (this != &other) {
      CompactText copy(other);
      Swap(copy);
    }
    return *this;
  }
  CompactText& operator=(CompactText&& other) noexcept {
    CompactText taken(std::move(other));
    Swap(taken);
    return *this;
  }
  CompactText& operator=(std::string_view text) {
    CompactText copy(text);
    Swap(copy);
    return *this;
  }
  CompactText& operator=(const char* text) { return *this = std::string_view(text); }
  CompactText& operator=(const std::string& text) { return *this = std::string_view(text); }
  ~CompactText() { Reset(); }

  const std::string& str() const noexcept { return p_ == 0 ? Empty() : *Ptr(); }
  operator const std::string&() const noexcept { return str(); }  // NOLINT: reads as text
  operator std::string_view() const noexcept { return str(); }    // NOLINT

  bool empty() const noexcept { return p_ == 0 || Ptr()->empty(); }
  std::size_t size() const noexcept { return str().size(); }
  const char* data() const noexcept { return str().data(); }
  const char* c_str() const noexcept { return str().c_str(); }
  bool starts_with(std::string_view prefix) const noexcept { return str().starts_with(prefix); }
  bool ends_with(std::string_view suffix) const noexcept { return str().ends_with(suffix); }
  std::string substr(std::size_t pos, std::size_t n = std::string::npos) const { return str().substr(pos, n); }

  // The field's own string, to change in place (made first when the text is empty or shared).
  std::string& text();
  CompactText& operator+=(std::string_view more) {
    text() += more;
    return *this;
  }
  void clear() noexcept { Reset(); }

  friend bool operator==(const CompactText& a, const CompactText& b) noexcept {
    return a.p_ == b.p_ || a.str() == b.str();
  }
  friend bool operator==(const CompactText& a, std::string_view b) noexcept { return a.str() == b; }
  friend bool operator==(const CompactText& a, const char* b) noexcept { return a.str() == b; }
  friend bool operator==(const CompactText& a, const std::string& b) noexcept { return a.str() == b; }
  friend std::string operator+(const CompactText& a, std::string_view b) { return a.str() + std::string(b); }
  friend std::string operator+(std::string_view a, const CompactText& b) { return std::string(a) + b.str(); }
  friend std::string operator+(const std::string& a, const CompactText& b) { return a + b.str(); }
  friend std::string operator+(const char* a, const CompactText& b) { return a + b.str(); }

 private:
  static constexpr std::uintptr_t kOwned = 1;
  static const std::string& Empty() noexcept;
  const std::string* Ptr() const noexcept { return reinterpret_cast<const std::string*>(p_ & ~kOwned); }
  void Assign(std::string_view text);
  void Reset() noexcept {
    if ((p_ & kOwned) != 0) DeleteOwned();
    p_ = 0;
  }
  void DeleteOwned() noexcept;
  void Swap(CompactText& other) noexcept { std::swap(p_, other.p_); }

  std::uintptr_t p_ = 0;
};

struct Node;
using NodePtr = std::shared_ptr<Node>;

// What few nodes have, kept out of the node (see `Node`): its anchor, its comments, and an alias
// node's target (on a parsed document node: the hold on its source, see source.h).
struct NodeExtras {
  CompactText Anchor;
  CompactText HeadComment;
  CompactText LineComment;
  CompactText FootComment;
  NodePtr Alias;
};

// A node's own `NodeExtras`, made on first use: one pointer, copied with what it points at.
class NodeExtrasBox {
 public:
  NodeExtrasBox() noexcept = default;
  NodeExtrasBox(const NodeExtrasBox& other) : p_(other.p_ ? new NodeExtras(*other.p_) : nullptr) {}
  NodeExtrasBox(NodeExtrasBox&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  NodeExtrasBox& operator=(const NodeExtrasBox& other) {
    if (this != &other) {
      NodeExtrasBox copy(other);
      std::swap(p_, copy.p_);
    }
    return *this;
  }
  NodeExtrasBox& operator=(NodeExtrasBox&& other) noexcept {
    NodeExtrasBox taken(std::move(other));
    std::swap(p_, taken.p_);
    return *this;
  }
  ~NodeExtrasBox() { delete p_; }

  NodeExtras* get() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  NodeExtras& Ensure() {
    if (p_ == nullptr) p_ = new NodeExtras;
    return *p_;
  }
  // Takes `made` (a heap record) in place of the one held.
  void Adopt(NodeExtras* made) noexcept { delete std::exchange(p_, made); }
  void reset() noexcept { delete std::exchange(p_, nullptr); }

 private:
  NodeExtras* p_ = nullptr;
};

namespace detail {
// What the readers give for a node without extras: made at compile time, never changed.
inline constinit const CompactText kNoText;
inline constinit const NodePtr kNoNode;
}  // namespace detail

// Field names follow the document model's own spelling (`Kind`, `Value`, `Content`), so code
// that walks nodes reads the same everywhere.
//
// The anchor, the comments and the alias target are read by `Anchor()`, `HeadComment()`,
// `LineComment()`, `FootComment()` and `Alias()`, and set by `SetAnchor(...)` and so on (or
// changed in place through `MutableAnchor()` and so on). Nearly every node of a document has
// none of them, so they live in one record of their own, made when the first of them is set:
// a node without them pays 8 bytes for all five instead of 48.
struct Node {
  // Written out so that `Node()` only sets the members below: a defaulted constructor would
  // have the whole node cleared first, a cost per parsed value.
  Node() noexcept {}  // NOLINT(modernize-use-equals-default)

  yaml::Kind Kind = yaml::Kind::None;
  yaml::Style Style = yaml::Style::Default;
  int Line = 0;
  int Column = 0;
  CompactText Tag;    // resolved tag in short form ("!!str"); empty when unresolved
  std::string Value;  // scalar text; the anchor name for an alias node
  std::vector<NodePtr> Content;

  // Anchor declared on this node, without '&'.
  const CompactText& Anchor() const noexcept { return extras_ ? extras_.get()->Anchor : detail::kNoText; }
  const CompactText& HeadComment() const noexcept { return extras_ ? extras_.get()->HeadComment : detail::kNoText; }
  const CompactText& LineComment() const noexcept { return extras_ ? extras_.get()->LineComment : detail::kNoText; }
  const CompactText& FootComment() const noexcept { return extras_ ? extras_.get()->FootComment : detail::kNoText; }
  // Target of an alias node.
  const NodePtr& Alias() const noexcept { return extras_ ? extras_.get()->Alias : detail::kNoNode; }

  // Setting an empty text or no target on a node without extras makes none.
  void SetAnchor(CompactText text) { Set(&NodeExtras::Anchor, std::move(text)); }
  void SetHeadComment(CompactText text) { Set(&NodeExtras::HeadComment, std::move(text)); }
  void SetLineComment(CompactText text) { Set(&NodeExtras::LineComment, std::move(text)); }
  void SetFootComment(CompactText text) { Set(&NodeExtras::FootComment, std::move(text)); }
  void SetAlias(NodePtr target) {
    // A pointer to nothing may still hold something (a document node's hold on its source).
    if (extras_ || target.use_count() != 0) Extras().Alias = std::move(target);
  }

  CompactText& MutableAnchor() { return Extras().Anchor; }
  CompactText& MutableHeadComment() { return Extras().HeadComment; }
  CompactText& MutableLineComment() { return Extras().LineComment; }
  CompactText& MutableFootComment() { return Extras().FootComment; }

  // Whether the node has its extras record (one of the five was set once).
  bool HasExtras() const noexcept { return static_cast<bool>(extras_); }

 private:
  // The description (support/reflect/yaml_node.cpp) names the record as the field "Extras".
  friend const support::reflect::TypeInfo& VantorelTypeOf(const Node*);

  NodeExtras& Extras() { return extras_.Ensure(); }
  void Set(CompactText NodeExtras::* field, CompactText text) {
    if (extras_ || !text.empty()) Extras().*field = std::move(text);
  }

  NodeExtrasBox extras_;
};

}  // namespace support::yaml
