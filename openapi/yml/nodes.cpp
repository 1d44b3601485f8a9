/*
 * Reads and edits YAML node trees in place. The editing helpers look through aliases to the node
 * behind, change that node, and return the pointer they were given, so an alias stays an alias in
 * the tree; where there is nothing to edit they build a node, taking key and text styles from the
 * context's `Config`. A mapping's `Content` alternates keys and values, so the loops over it step
 * by two and ignore an odd last entry. Merge keys are expanded by a recursion between `Expand` and
 * `Merger`, entered through `resolveMergeKeys`, with one visited set and one budget shared by all
 * levels.
 */
#include "openapi/yml/nodes.h"

#include <array>
#include <string>
#include <unordered_set>

#include "openapi/yml/config.h"
#include "support/reflect/codec.h"
#include "support/reflect/reflect.h"
#include "support/yaml/yaml.h"

namespace openapi::yml {
namespace y = support::yaml;
namespace r = support::reflect;

namespace {

NodePtr NewNode(y::Kind kind, std::string tag) {
  auto n = std::make_shared<Node>();
  n->Kind = kind;
  n->Tag = std::move(tag);
  return n;
}

// The text a key is matched by: its own, or, for an alias, its target's (its own when the
// alias leads nowhere).
const std::string& KeyText(const Node& key) {
  if (key.Kind == y::Kind::Alias) {
    if (const Node* target = y::ResolveAlias(&key)) return target->Value;
  }
  return key.Value;
}

// An alias key matches by its own text as well as by its target's, whereas `KeyText` gives just
// one of the two.
bool KeyMatches(const NodePtr& key, std::string_view text) {
  if (!key) return false;
  if (key->Value == text) return true;
  if (key->Kind != y::Kind::Alias) return false;
  const Node* target = y::ResolveAlias(key.get());
  return target != nullptr && target->Value == text;
}

std::span<const NodePtr> Expand(std::span<const NodePtr> content, std::vector<NodePtr>& storage, MergeVisited& visited,
                                std::int64_t* budget, int depth);

// The state of one `Expand` call. The key sets belong to a single level, while `visited` and
// `budget` are passed on to the nested levels.
struct Merger {
  // Both sets hold views into the nodes' `Value` strings, so no key text may change while a merge
  // is being collected.
  std::unordered_set<std::string_view> explicit_keys;
  std::unordered_set<std::string_view> merged_keys;
  std::vector<NodePtr>& merged;
  MergeVisited& visited;
  std::int64_t* budget;
  int depth;

  // Zero is not yet spent. With a budget of 2 and a source of four pairs, the count goes 1, 0, -1:
  // the third pair is still taken, and the loop then stops.
  bool Spent() const { return budget != nullptr && *budget < 0; }

  void CollectMapping(const NodePtr& mapping) {
    // The mapping is marked before its content is expanded; marking it afterwards would let a
    // mapping that merges itself recurse until the depth limit.
    if (Spent() || !visited.insert(mapping.get()).second) return;
    std::vector<NodePtr> storage;
    // The source's own merges are resolved first, with its explicit keys already winning over
    // them. A pair that comes up from a nested source is therefore charged again at this level.
    const std::span<const NodePtr> pairs = Expand(mapping->Content, storage, visited, budget, depth + 1);
    for (std::size_t i = 0; i + 1 < pairs.size() && !Spent(); i += 2) {
      if (budget != nullptr) --*budget;
      if (!pairs[i]) continue;
      const std::string& text = KeyText(*pairs[i]);
      // The first source to offer a key keeps it, because the insert fails for later ones.
      // Explicit keys of the receiving mapping win wherever they stand in it.
      if (explicit_keys.contains(text) || !merged_keys.insert(text).second) continue;
      merged.push_back(pairs[i]);
      merged.push_back(pairs[i + 1]);
    }
  }

  // Expects `source` with its alias already resolved. Scalars add nothing, and neither do sequence
  // elements that are not mappings, including nested sequences.
  void Collect(const NodePtr& source) {
    if (source->Kind == y::Kind::Sequence) {
      for (const NodePtr& element : source->Content) {
        NodePtr m = ResolveAlias(element);
        if (m && m->Kind == y::Kind::Mapping) CollectMapping(m);
      }
    } else if (source->Kind == y::Kind::Mapping) {
      CollectMapping(source);
    }
  }
};

std::span<const NodePtr> Expand(std::span<const NodePtr> content, std::vector<NodePtr>& storage, MergeVisited& visited,
                                std::int64_t* budget, int depth) {
  // Clearing the lowest bit rounds the size down to even: 5 nodes give 4, which is two pairs.
  const std::span<const NodePtr> pairs = content.first(content.size() & ~std::size_t{1});
  if (pairs.size() < 2) return pairs;
  bool any_merge = false;
  for (std::size_t i = 0; i < pairs.size() && !any_merge; i += 2) any_merge = IsMergeKey(pairs[i]);
  if (!any_merge) return pairs;

  std::vector<NodePtr> merged;
  Merger merger{{}, {}, merged, visited, budget, depth};
  // Explicit keys are gathered before any source is read, since a merge key may come ahead of the
  // key that overrides it: `{<<: {a: 1, b: 2}, a: 3}` becomes b: 2, a: 3.
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    if (pairs[i] && !IsMergeKey(pairs[i])) merger.explicit_keys.insert(KeyText(*pairs[i]));
  }
  // At the depth limit no source is collected, yet the loop below still leaves the merge keys out.
  for (std::size_t i = 0; i < pairs.size() && depth < y::kMaxDepth; i += 2) {
    if (!IsMergeKey(pairs[i])) continue;
    if (NodePtr source = ResolveAlias(pairs[i + 1])) merger.Collect(source);
  }
  storage = std::move(merged);
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    if (IsMergeKey(pairs[i])) continue;
    storage.push_back(pairs[i]);
    storage.push_back(pairs[i + 1]);
  }
  return storage;
}

// A broken alias counts as null here, so it equals another broken alias or a null. Text is
// compared literally: 1.0 and 1.00 differ.
bool Equal(const NodePtr& a0, const NodePtr& b0, int depth) {
  if (!a0 || !b0) return !a0 && !b0;
  const NodePtr a = ResolveAlias(a0);
  const NodePtr b = ResolveAlias(b0);
  if (!a || !b) return !a && !b;
  if (a == b) return true;
  // Parsed trees are acyclic and bounded in depth; this only stops a cycle built in code.
  if (depth > 2 * y::kMaxDepth) return false;
  if (a->Kind != b->Kind || a->Tag != b->Tag || a->Value != b->Value || a->Content.size() != b->Content.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a->Content.size(); ++i) {
    if (!Equal(a->Content[i], b->Content[i], depth + 1)) return false;
  }
  return true;
}

// `TypeToYamlTags` returns spans over these tables, so they need static storage, and their order
// is the order callers see.
constexpr std::array<std::string_view, 2> kBoolTags{"!!bool", "!!str"};
constexpr std::array<std::string_view, 3> kBoolTagsOrNull{"!!bool", "!!str", "!!null"};
constexpr std::array<std::string_view, 3> kNumberTags{"!!float", "!!str", "!!int"};
constexpr std::array<std::string_view, 4> kNumberTagsOrNull{"!!float", "!!str", "!!int", "!!null"};
constexpr std::array<std::string_view, 4> kTextTags{"!!bool", "!!float", "!!str", "!!int"};
constexpr std::array<std::string_view, 5> kTextTagsOrNull{"!!bool", "!!float", "!!str", "!!int", "!!null"};
constexpr std::array<std::string_view, 1> kSeqTags{"!!seq"};
constexpr std::array<std::string_view, 2> kSeqTagsOrNull{"!!seq", "!!null"};
constexpr std::array<std::string_view, 1> kMapTags{"!!map"};
constexpr std::array<std::string_view, 2> kMapTagsOrNull{"!!map", "!!null"};

}  // namespace

NodePtr ResolveAlias(const NodePtr& node) {
  // `at` refers to the owning pointers inside the nodes, so following a chain copies no shared
  // pointer until the return. An alias without a target ends the loop with null.
  const NodePtr* at = &node;
  // A chain of aliases in a parsed tree is never longer than its depth; a longer one loops.
  for (int hops = 0; *at && (*at)->Kind == y::Kind::Alias; ++hops) {
    if (hops > y::kMaxDepth) return nullptr;
    at = &(*at)->Alias();
  }
  return *at;
}

bool IsCollectionNode(const NodePtr& node) {
  const NodePtr target = ResolveAlias(node);
  return target && (target->Kind == y::Kind::Mapping || target->Kind == y::Kind::Sequence);
}

MapElement GetMapElementNodes(const support::Context& /*ctx*/, const NodePtr& mapping, std::string_view key) {
  const NodePtr m = ResolveAlias(mapping);
  if (!m || m->Kind != y::Kind::Mapping) return {};
  for (std::size_t i = 0; i + 1 < m->Content.size(); i += 2) {
    // `Found` is the reliable sign of a match, as the value slot of a matching entry may itself be
    // null.
    if (KeyMatches(m->Content[i], key)) return {m->Content[i], m->Content[i + 1], true};
  }
  return {};
}

NodePtr CreateOrUpdateKeyNode(const support::Context& ctx, std::string_view key, const NodePtr& keyNode) {
  if (keyNode) {
    // Renaming through an alias changes the target's text, and with it every other place that
    // refers to that node.
    NodePtr target = ResolveAlias(keyNode);
    (target ? target : keyNode)->Value = std::string(key);
    return keyNode;
  }
  NodePtr n = NewNode(y::Kind::Scalar, "!!str");
  n->Value = std::string(key);
  n->Style = GetConfigFromContext(ctx)->KeyStringStyle;
  return n;
}

NodePtr CreateOrUpdateScalarNode(const support::Context& ctx, const r::AnyRef& value, const NodePtr& valueNode) {
  auto encoded = r::EncodeNode(value);
  if (!encoded || !*encoded) return nullptr;
  // The existing node keeps its style, so a quoted text stays quoted after an update.
  if (NodePtr target = ResolveAlias(valueNode); target && !IsCollectionNode(target)) {
    target->Value = (*encoded)->Value;
    target->Tag = (*encoded)->Tag;
    return valueNode;
  }
  NodePtr n = std::move(*encoded);
  // Only texts take the configured style; a quoted number or boolean would read back as a string.
  if (n->Kind == y::Kind::Scalar && n->Tag == "!!str") n->Style = GetConfigFromContext(ctx)->ValueStringStyle;
  return n;
}

NodePtr CreateOrUpdateMapNodeElement(const support::Context& ctx, std::string_view key, const NodePtr& keyNode,
                                     const NodePtr& valueNode, const NodePtr& mapping) {
  if (NodePtr m = ResolveAlias(mapping)) {
    for (std::size_t i = 0; i + 1 < m->Content.size(); i += 2) {
      // On a match `keyNode` is not used at all; it matters only when an entry is appended.
      if (KeyMatches(m->Content[i], key)) {
        m->Content[i + 1] = valueNode;
        return mapping;
      }
    }
    m->Content.push_back(CreateOrUpdateKeyNode(ctx, key, keyNode));
    m->Content.push_back(valueNode);
    return mapping;
  }
  NodePtr n = NewNode(y::Kind::Mapping, "!!map");
  // This mapping is not linked into any tree, so the caller must store the returned pointer.
  n->Content = {CreateOrUpdateKeyNode(ctx, key, keyNode), valueNode};
  return n;
}

NodePtr DeleteMapNodeElement(const support::Context& /*ctx*/, std::string_view key, const NodePtr& mapping) {
  NodePtr m = ResolveAlias(mapping);
  if (!m) return nullptr;
  for (std::size_t i = 0; i + 1 < m->Content.size(); i += 2) {
    // Unlike the lookup and update helpers, this compares the key node's own text and does not use
    // `KeyMatches`.
    if (m->Content[i] && m->Content[i]->Value == key) {
      m->Content.erase(m->Content.begin() + static_cast<std::ptrdiff_t>(i),
                       m->Content.begin() + static_cast<std::ptrdiff_t>(i + 2));
      // Stopping here leaves later duplicates of the key in place.
      break;
    }
  }
  return mapping;
}

NodePtr CreateOrUpdateSliceNode(const support::Context& /*ctx*/, std::vector<NodePtr> elements, const NodePtr& node) {
  // Through an alias this replaces the content of the shared target, so the other aliases to it
  // see the new elements too.
  if (NodePtr target = ResolveAlias(node)) {
    target->Content = std::move(elements);
    return node;
  }
  NodePtr n = NewNode(y::Kind::Sequence, "!!seq");
  n->Content = std::move(elements);
  return n;
}

bool EqualNodes(const NodePtr& a, const NodePtr& b) { return Equal(a, b, 0); }

std::span<const std::string_view> TypeToYamlTags(const r::TypeInfo* type) {
  if (type == nullptr) return {};
  const bool optional = type->Kind() == r::Kind::Optional;
  // One optional layer is removed. An optional of an optional reaches the default case and gets no
  // tags, not even "!!null".
  if (optional) {
    type = type->Elem();
    if (type == nullptr) return {};
  }
  switch (type->Kind()) {
    case r::Kind::Bool:
      // The two tables are arrays of different sizes, so one arm is made a span explicitly to give
      // the conditional a common type.
      return optional ? std::span<const std::string_view>(kBoolTagsOrNull) : kBoolTags;
    case r::Kind::Int:
    case r::Kind::Int8:
    case r::Kind::Int16:
    case r::Kind::Int64:
    case r::Kind::Uint:
    case r::Kind::Uint8:
    case r::Kind::Uint16:
    case r::Kind::Uint64:
    case r::Kind::Float32:
    case r::Kind::Float64:
      return optional ? std::span<const std::string_view>(kNumberTagsOrNull) : kNumberTags;
    case r::Kind::String:
      return optional ? std::span<const std::string_view>(kTextTagsOrNull) : kTextTags;
    case r::Kind::List:
    case r::Kind::Array:
      return optional ? std::span<const std::string_view>(kSeqTagsOrNull) : kSeqTags;
    case r::Kind::Map:
    case r::Kind::Record:
      return optional ? std::span<const std::string_view>(kMapTagsOrNull) : kMapTags;
    default:
      return {};
  }
}

std::span<const NodePtr> resolveMergeKeys(std::span<const NodePtr> content, std::vector<NodePtr>& storage,
                                          MergeVisited* visited, std::int64_t* budget) {
  // A set supplied by the caller keeps its entries between calls, so a mapping already in it
  // contributes nothing when it is met again as a source.
  if (visited != nullptr) return Expand(content, storage, *visited, budget, 0);
  // Most mappings merge nothing: their pairs are the answer, without a visited set made and
  // dropped for them.
  const std::span<const NodePtr> pairs = content.first(content.size() & ~std::size_t{1});
  bool any_merge = false;
  for (std::size_t i = 0; i < pairs.size() && !any_merge; i += 2) any_merge = IsMergeKey(pairs[i]);
  if (!any_merge) return pairs;
  // The outer mapping is not in the set, as only its content is known here. If it merges itself,
  // it is expanded once as a source, and its keys are then dropped because they are explicit.
  MergeVisited own;
  return Expand(content, storage, own, budget, 0);
}

}  // namespace openapi::yml
