/*
 * Backs property nodes with heap handling for tagged key pointers and with lookups that choose the
 * YAML node a finding points at. Lookups fall back from the entry to the whole value node, then to
 * the caller's root. The instantiations at the end supply what the header declares extern.
 */
#include "openapi/marshaller/node.h"

#include "openapi/sequencedmap/map_impl.h"
#include "openapi/yml/nodes.h"

namespace support::reflect::detail {
const TypeInfo& Describer<openapi::marshaller::KeyText>::Get() {
  static const TypeInfo& t = DescribeText<openapi::marshaller::KeyText>("string");
  return t;
}
}  // namespace support::reflect::detail

namespace openapi::marshaller {

// Never deleted, so references handed out stay valid even during static destruction.
const std::string& KeyText::Empty() noexcept {
  static const std::string* empty = new std::string();
  return *empty;
}

// `text` must not view this key's own string, since Reset frees that before the copy is made.
// String alignment leaves the lowest address bit free for the mark: 0x1000 is stored as 0x1001.
void KeyText::Assign(std::string_view text) {
  Reset();
  if (text.empty()) return;
  p_ = reinterpret_cast<std::uintptr_t>(new std::string(text)) | kOwned;
}

void KeyText::DeleteOwned() noexcept { delete reinterpret_cast<std::string*>(p_ & ~kOwned); }

namespace detail {

using support::yaml::CompactNodePtr;
using support::yaml::NodePtr;

int LineOf(const NodePtr& node) { return node ? node->Line : -1; }

NodePtr NodeOrRoot(bool present, const CompactNodePtr& node, const NodePtr& root) {
  return present && node ? node.shared() : root;
}

NodePtr SliceEntryOrRoot(bool present, const CompactNodePtr& node, std::int64_t index, const NodePtr& root) {
  if (!present || !node) return root;
  NodePtr value = node.shared();
  const NodePtr resolved = yml::ResolveAlias(value);
  if (!resolved) return root;
  // With three elements, index 3 or -1 gives `value`, which is the alias node itself if the
  // property was written as an alias.
  if (index < 0 || static_cast<std::uint64_t>(index) >= resolved->Content.size()) return value;
  return resolved->Content[static_cast<std::size_t>(index)];
}

NodePtr MapEntryOrRoot(bool present, const CompactNodePtr& node, std::string_view key, const NodePtr& root,
                       bool want_key) {
  if (!present || !node) return root;
  NodePtr value = node.shared();
  const NodePtr resolved = yml::ResolveAlias(value);
  if (!resolved) return root;
  const auto& content = resolved->Content;
  // Mapping content alternates key and value, hence the step of two; among duplicate keys the
  // first wins.
  for (std::size_t i = 0; i < content.size(); i += 2) {
    if (!content[i] || content[i]->Value != key) continue;
    if (want_key) return content[i];
    // A hand-built node of odd length has no value entry after its last key: that is no
    // match rather than a read past the end.
    if (i + 1 < content.size()) return content[i + 1];
  }
  return value;
}

}  // namespace detail

// Variadic because a type such as Map<std::string, std::string> contains a comma, which the
// preprocessor takes as an argument separator.
#define VANTOREL_MARSHALLER_INSTANTIATE_(...) \
  template const support::reflect::TypeInfo& VantorelTypeOf(const Node<__VA_ARGS__>*);
VANTOREL_MARSHALLER_NODE_TYPES_(VANTOREL_MARSHALLER_INSTANTIATE_)
#undef VANTOREL_MARSHALLER_INSTANTIATE_

}  // namespace openapi::marshaller

namespace openapi::sequencedmap {
template class Map<std::string, marshaller::Node<std::string>>;
template class Map<std::string, marshaller::Node<support::yaml::NodePtr>>;
}  // namespace openapi::sequencedmap
