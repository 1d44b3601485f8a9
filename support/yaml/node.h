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
// besides the nodes it refers to. Nodes made in code are ordinary `std::make_shared` objects.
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

struct Node;
using NodePtr = std::shared_ptr<Node>;

// Field names follow the document model's own spelling (`Kind`, `Value`, `Content`), so code
// that walks nodes reads the same everywhere.
struct Node {
  yaml::Kind Kind = yaml::Kind::None;
  yaml::Style Style = yaml::Style::Default;
  std::string Tag;     // resolved tag in short form ("!!str"); empty when unresolved
  std::string Value;   // scalar text; the anchor name for an alias node
  std::string Anchor;  // anchor declared on this node, without '&'
  NodePtr Alias;       // target of an alias node
  std::vector<NodePtr> Content;
  std::string HeadComment;
  std::string LineComment;
  std::string FootComment;
  int Line = 0;
  int Column = 0;
};

}  // namespace support::yaml
