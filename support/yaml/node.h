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

namespace support::yaml {

enum class Kind : std::uint32_t {
  None = 0,  // a zero node: no value at all
  Document = 1,
  Sequence = 2,
  Mapping = 4,
  Scalar = 8,
  Alias = 16,
};

// Presentation style; flags may combine (a tagged, double-quoted scalar).
enum class Style : std::uint32_t {
  Default = 0,
  Tagged = 1,
  DoubleQuoted = 2,
  SingleQuoted = 4,
  Literal = 8,
  Folded = 16,
  Flow = 32,
};
constexpr Style operator|(Style a, Style b) {
  return static_cast<Style>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr Style operator&(Style a, Style b) {
  return static_cast<Style>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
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

// Field names follow the document model's own spelling (`Kind`, `Value`, `Content`), so code
// that walks nodes reads the same everywhere.
struct Node {
  // Written out so that `Node()` only sets the members below: a defaulted constructor would
  // have the whole node cleared first, a cost per parsed value.
  Node() noexcept {}  // NOLINT(modernize-use-equals-default)

  yaml::Kind Kind = yaml::Kind::None;
  yaml::Style Style = yaml::Style::Default;
  CompactText Tag;     // resolved tag in short form ("!!str"); empty when unresolved
  std::string Value;   // scalar text; the anchor name for an alias node
  CompactText Anchor;  // anchor declared on this node, without '&'
  NodePtr Alias;       // target of an alias node
  std::vector<NodePtr> Content;
  CompactText HeadComment;
  CompactText LineComment;
  CompactText FootComment;
  int Line = 0;
  int Column = 0;
};

}  // namespace support::yaml
