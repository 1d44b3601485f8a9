/*
 * Builds YAML nodes and looks up, edits and indexes the entries of mapping nodes, and converts
 * JSON Pointer segments. A mapping keeps its keys and values alternating in `Content`, so the
 * loops here step by two and stop before a key that has no value after it. Look-ups test the kind
 * first, so null, an alias or a sequence gives the empty answer instead of an error.
 */
#include "openapi/openapi/linter/rules/nodes.h"

#include <memory>
#include <utility>

#include "openapi/yml/nodes.h"
#include "support/context.h"

namespace openapi::openapi::linter::rules {

namespace yaml = support::yaml;

NodePtr NewScalar(std::string text, std::string_view tag) {
  auto n = std::make_shared<yaml::Node>();
  n->Kind = yaml::Kind::Scalar;
  n->Tag = tag;
  n->Value = std::move(text);
  return n;
}

NodePtr NewInt(std::int64_t v) { return NewScalar(std::to_string(v), "!!int"); }

NodePtr NewMapping() {
  auto n = std::make_shared<yaml::Node>();
  n->Kind = yaml::Kind::Mapping;
  n->Tag = "!!map";
  return n;
}

NodePtr NewSequence() {
  auto n = std::make_shared<yaml::Node>();
  n->Kind = yaml::Kind::Sequence;
  n->Tag = "!!seq";
  return n;
}

NodePtr ValueOf(const NodePtr& mapping, std::string_view key) {
  if (!IsMapping(mapping)) return nullptr;
  auto e = yml::GetMapElementNodes(support::Context(), mapping, key);
  return e.Found ? e.ValueNode : nullptr;
}

bool HasKey(const NodePtr& mapping, std::string_view key) {
  return IsMapping(mapping) && yml::GetMapElementNodes(support::Context(), mapping, key).Found;
}

void SetKey(const NodePtr& mapping, std::string_view key, NodePtr value) {
  (void)yml::CreateOrUpdateMapNodeElement(support::Context(), key, nullptr, value, mapping);
}

void RemoveKey(const NodePtr& mapping, std::string_view key) {
  (void)yml::DeleteMapNodeElement(support::Context(), key, mapping);
}

// Compares key text only, not the tag, so the keys `200` and `"200"` both match "200". Null key
// slots are passed over.
NodePtr KeyNodeOrRoot(const NodePtr& mapping, std::string_view key, const NodePtr& fallback) {
  if (!IsMapping(mapping)) return fallback;
  for (std::size_t i = 0; i + 1 < mapping->Content.size(); i += 2) {
    const NodePtr& k = mapping->Content[i];
    if (k && k->Value == key) return k;
  }
  return fallback;
}

// `try_emplace` leaves an existing entry alone, which makes the first of two equal keys win, as in
// `KeyNodeOrRoot`. The map's keys are views into each key node's `Value`, so that text must not
// change while this object is in use.
KeyNodes::KeyNodes(const NodePtr& mapping) {
  if (!IsMapping(mapping)) return;
  first_.reserve(mapping->Content.size() / 2);
  for (std::size_t i = 0; i + 1 < mapping->Content.size(); i += 2)
    if (const NodePtr& k = mapping->Content[i]) first_.try_emplace(std::string_view(k->Value), k);
}

NodePtr KeyNodes::Find(std::string_view key, const NodePtr& fallback) const {
  auto it = first_.find(key);
  return it == first_.end() ? fallback : it->second;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// One pass over the input keeps the "~" of a written "~1" from being escaped again: "a/b~c" gives
// "a~1b~0c".
std::string EscapePointerSegment(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

// "~1" must be undone before "~0". For "~01" the first pass changes nothing and the second gives
// "~1"; the other order would turn it into "/".
std::string UnescapePointerSegment(std::string_view s) {
  std::string tmp;
  tmp.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '~' && i + 1 < s.size() && s[i + 1] == '1') {
      tmp += '/';
      ++i;
    } else {
      tmp += s[i];
    }
  }
  std::string out;
  out.reserve(tmp.size());
  for (std::size_t i = 0; i < tmp.size(); ++i) {
    if (tmp[i] == '~' && i + 1 < tmp.size() && tmp[i + 1] == '0') {
      out += '~';
      ++i;
    } else {
      out += tmp[i];
    }
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
