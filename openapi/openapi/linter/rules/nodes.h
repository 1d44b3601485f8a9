// The YAML node edits and look-ups the rules and fixes share, over openapi/yml/nodes.h.
//
// Kind tests take a node as it is: an alias is not a mapping. New nodes carry no style (the
// emitter chooses a safe one) and a resolved tag; keys are added in the default key style.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "support/yaml/node.h"

namespace openapi::openapi::linter::rules {

using support::yaml::NodePtr;

inline bool IsMapping(const NodePtr& n) { return n && n->Kind == support::yaml::Kind::Mapping; }
inline bool IsSequence(const NodePtr& n) { return n && n->Kind == support::yaml::Kind::Sequence; }

NodePtr NewScalar(std::string text, std::string_view tag);
inline NodePtr NewString(std::string text) { return NewScalar(std::move(text), "!!str"); }
NodePtr NewInt(std::int64_t v);
NodePtr NewMapping();
NodePtr NewSequence();

// The value node of `key` in `mapping`; null when not found or `mapping` is no mapping.
NodePtr ValueOf(const NodePtr& mapping, std::string_view key);
bool HasKey(const NodePtr& mapping, std::string_view key);
// Sets `key` to `value`: an existing entry keeps its key node and place; a new one goes last.
void SetKey(const NodePtr& mapping, std::string_view key, NodePtr value);
// Removes the first entry whose key text is `key`.
void RemoveKey(const NodePtr& mapping, std::string_view key);

// The first key node of `mapping` whose text is `key`; `fallback` when there is none.
NodePtr KeyNodeOrRoot(const NodePtr& mapping, std::string_view key, const NodePtr& fallback);

// `s` with the ASCII letters lower-cased (other bytes as they are).
std::string AsciiLower(std::string_view s);

// The first key node of each key text of a mapping, for finding many keys of one large
// mapping (paths, components) without a scan per key. The mapping must outlive it.
class KeyNodes {
 public:
  explicit KeyNodes(const NodePtr& mapping);
  // The first key node whose text is `key`; `fallback` when there is none.
  NodePtr Find(std::string_view key, const NodePtr& fallback) const;

 private:
  std::unordered_map<std::string_view, NodePtr> first_;
};

// RFC 6901 escapes of one pointer segment ("~" as "~0", "/" as "~1"), and undone.
std::string EscapePointerSegment(std::string_view s);
std::string UnescapePointerSegment(std::string_view s);

}  // namespace openapi::openapi::linter::rules
