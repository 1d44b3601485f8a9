// Reading and editing YAML node trees in place.
//
// A loaded document keeps its YAML node tree for its whole life, and edits of the high-level
// objects are written back into that tree. These helpers are the toolbox for it: following
// aliases, finding the key and value of a mapping entry, creating or updating key, scalar,
// mapping-entry and sequence nodes in the document's own styles, deleting an entry, expanding
// merge keys ("<<"), comparing two trees, and listing the tags a declared type accepts.
//
//   auto [key, value, found] = openapi::yml::GetMapElementNodes(ctx, mapping, "title");
//   auto text = openapi::yml::CreateOrUpdateScalarNode(ctx, support::reflect::AnyRef::Of(title), value);
//   mapping = openapi::yml::CreateOrUpdateMapNodeElement(ctx, "title", key, text, mapping);
//
// Ownership: every node passed in belongs to the caller's tree; the helpers return nodes of
// that tree or new nodes (no anchor, no comments, line and column 0) that the caller links in.
// Nothing is copied: an update through an alias changes the node the alias stands for.
// New key nodes take the `KeyStringStyle`, new text scalars the `ValueStringStyle` of the
// `Config` in the context (config.h), or of the default configuration when it has none.
//
// Thread-safety: the helpers are reentrant; a tree must not be edited while another thread
// reads it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "support/context.h"
#include "support/yaml/node.h"

namespace support::reflect {
class AnyRef;
class TypeInfo;
}  // namespace support::reflect

namespace openapi::yml {

using support::yaml::Node;
using support::yaml::NodePtr;

// The node `node` stands for: an alias is followed, repeatedly, to a node that is not an
// alias; an alias without a target (or a chain of aliases that loops, which only code can
// build) gives null. Null and non-alias nodes come back unchanged.
NodePtr ResolveAlias(const NodePtr& node);

// Whether `node` stands for a mapping or a sequence (through aliases, as `ResolveAlias`).
bool IsCollectionNode(const NodePtr& node);

// The key and value nodes of the first entry of `mapping` (alias-resolved) whose key text is
// `key`, or whose key is an alias to a node with that text. The nodes are given as they stand
// in the mapping (aliases not resolved). Not found, or `mapping` not a mapping: nulls, false.
struct MapElement {
  NodePtr KeyNode;
  NodePtr ValueNode;
  bool Found = false;
};
MapElement GetMapElementNodes(const support::Context& ctx, const NodePtr& mapping, std::string_view key);

// `keyNode` with `key` as the text of the node it stands for (itself when it is no alias or a
// broken one), or, for a null `keyNode`, a new "!!str" scalar in the context's key style.
NodePtr CreateOrUpdateKeyNode(const support::Context& ctx, std::string_view key, const NodePtr& keyNode);

// `value` encoded as YAML (support/reflect/codec.h). With a `valueNode` that resolves to a
// node other than a mapping or sequence, that node takes the encoded text and tag and keeps
// its kind, style and everything else; `valueNode` is returned. Otherwise (a collection stays
// untouched, since a scalar's text and tag would turn it into a tagged collection) the encoded
// node is returned, in the context's value style when it is a "!!str" scalar. A value that
// cannot be encoded gives null.
NodePtr CreateOrUpdateScalarNode(const support::Context& ctx, const support::reflect::AnyRef& value,
                                 const NodePtr& valueNode);

// Sets the entry `key` of `mapping` (alias-resolved) to `valueNode`: the first entry whose key
// matches as in `GetMapElementNodes` gets the new value (its key node stays); without one,
// `CreateOrUpdateKeyNode(ctx, key, keyNode)` and `valueNode` are appended. Returns `mapping`;
// when `mapping` is null (or resolves to nothing), a new "!!map" node with the one entry.
NodePtr CreateOrUpdateMapNodeElement(const support::Context& ctx, std::string_view key, const NodePtr& keyNode,
                                     const NodePtr& valueNode, const NodePtr& mapping);

// Removes the first entry of `mapping` (alias-resolved) whose key node's own text is `key`
// (alias keys are not followed here). Returns `mapping`, whether or not an entry went; null
// when `mapping` is null or resolves to nothing.
NodePtr DeleteMapNodeElement(const support::Context& ctx, std::string_view key, const NodePtr& mapping);

// `node` (alias-resolved) with exactly `elements` as its content, kind, tag and style kept;
// for a null `node` (or one resolving to nothing), a new "!!seq" node holding them.
NodePtr CreateOrUpdateSliceNode(const support::Context& ctx, std::vector<NodePtr> elements, const NodePtr& node);

// Structural equality: aliases resolved on both sides, then kind, tag, text and content
// compared in order (mapping entries in order too). Style, anchors, comments and positions
// do not count. Two nulls are equal.
bool EqualNodes(const NodePtr& a, const NodePtr& b);

// The tags a node may carry for a value of `type`, in a fixed order: bool "!!bool", "!!str";
// integers and floats "!!float", "!!str", "!!int"; texts "!!bool", "!!float", "!!str",
// "!!int"; lists and arrays "!!seq"; maps and records "!!map"; other kinds none. An optional
// type gives its element type's tags and then "!!null" (none stays none). Null: none. The
// span refers to constant tables.
std::span<const std::string_view> TypeToYamlTags(const support::reflect::TypeInfo* type);

// Mappings already expanded by one `resolveMergeKeys` call and its nested expansions.
using MergeVisited = std::unordered_set<const Node*>;

// Whether `key` is a merge key: a scalar tagged "!!merge" with the text "<<". The parser tags a
// plain "<<" so; a quoted "<<" is an ordinary key unless tagged explicitly. Every expansion of
// merge keys (the model layer's, the JSON writer's) goes by this one rule.
inline bool IsMergeKey(const Node* key) {
  return key != nullptr && key->Value.size() == 2 && key->Value[0] == '<' && key->Value[1] == '<' &&
         key->Kind == support::yaml::Kind::Scalar && key->Tag == "!!merge";
}
inline bool IsMergeKey(const NodePtr& key) { return IsMergeKey(key.get()); }

// The key and value nodes of a mapping's `content`, alternately, with merge keys expanded:
// first the pairs merged in (merge keys in order; a sequence value merges its mappings in
// order; nested merges are expanded first; explicit keys of the mapping and keys taken from an
// earlier source win), then the mapping's own pairs without the merge keys (`IsMergeKey`). An
// odd trailing entry is dropped.
//
// The result is a view: of `content` itself when there is nothing to expand, otherwise of
// `storage`, which it fills. The nodes are the source's own, not copies. `visited` stops a
// mapping that merges itself (through aliases) from being expanded twice; the model layer
// passes none. Merges nested deeper than `support::yaml::kMaxDepth` are not expanded (only code
// or a document made to exhaust the stack builds such chains).
//
// `budget`, when given, pays one for every pair a merge source offers, at any depth; once it is
// spent the expansion stops early and leaves it negative, so that a walk with an alias budget
// can refuse a document that explodes through merge keys.
std::span<const NodePtr> resolveMergeKeys(std::span<const NodePtr> content, std::vector<NodePtr>& storage,
                                          MergeVisited* visited = nullptr, std::int64_t* budget = nullptr);

}  // namespace openapi::yml
