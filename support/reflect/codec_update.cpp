/*
 * Brings an existing YAML tree in line with a value by walking three things side by side: the old
 * nodes, a new encoding of the value, and the value itself, whose types say how to descend.
 * UpdateNode makes the encoding first and hands the top node to Updater::Merge, which keeps a
 * node, replaces it or descends into it. Mapping and Sequence pair up old and new children and
 * call Merge again on the pairs. One changed flag, shared by the whole walk, becomes the result.
 */
#include "support/reflect/codec_update.h"

#include <algorithm>
#include <unordered_set>

#include "support/reflect/codec.h"
#include "support/yaml/yaml.h"

namespace support::reflect {
namespace {

namespace y = support::yaml;

const y::Node* Look(const y::Node* n) {
  if (n && n->Kind == y::Kind::Alias) return y::ResolveAlias(n);
  return n;
}

// Same content: kinds, scalar texts and their resolved tags, children in order.
bool SameNodes(const y::Node* a, const y::Node* b, int depth = 0) {
  a = Look(a);
  b = Look(b);
  if (!a || !b) return a == b;
  // The limit ends the recursion when an alias leads back into its own ancestors; nodes nested too
  // deep count as different.
  if (depth > y::kMaxDepth) return false;
  if (a->Kind == y::Kind::Document && !a->Content.empty()) return SameNodes(a->Content[0].get(), b, depth + 1);
  if (b->Kind == y::Kind::Document && !b->Content.empty()) return SameNodes(a, b->Content[0].get(), depth + 1);
  if (a->Kind != b->Kind) return false;
  // Equal text is not enough: a plain 1 and a quoted "1" share a Value but resolve to an integer
  // and a string.
  if (a->Kind == y::Kind::Scalar) return a->Value == b->Value && y::ShortTag(*a) == y::ShortTag(*b);
  if (a->Content.size() != b->Content.size()) return false;
  for (std::size_t i = 0; i < a->Content.size(); ++i)
    if (!SameNodes(a->Content[i].get(), b->Content[i].get(), depth + 1)) return false;
  return true;
}

// Whether `old` already says what `fresh` (the encoding of a value of `type`) says.
bool Unchanged(const y::Node& old, const y::Node& fresh, const TypeInfo& type) {
  // Both sides of the comparison are encodings, so the old node's spelling and key order do not
  // count: for a bool, `yes` decodes to true and encodes just as the value's own true does.
  AnyValue probe = AnyValue::Zero(type);
  // A node that does not decode as this type counts as changed, so it gets updated instead of
  // failing the whole call.
  if (DecodeNode(old, probe.Ref())) return false;
  auto again = EncodeNode(probe.Ref());
  return again && SameNodes(again->get(), &fresh);
}

bool IsTextStyle(y::Style s) {
  return y::HasStyle(s, y::Style::DoubleQuoted) || y::HasStyle(s, y::Style::SingleQuoted) ||
         y::HasStyle(s, y::Style::Literal) || y::HasStyle(s, y::Style::Folded);
}

// Puts `fresh` where `old` stood, keeping the comments and, for texts, the quoting.
void Replace(y::NodePtr& slot, const y::NodePtr& fresh) {
  const y::Node& old = *slot;
  if (fresh->HeadComment().empty()) fresh->SetHeadComment(old.HeadComment());
  if (fresh->LineComment().empty()) fresh->SetLineComment(old.LineComment());
  if (fresh->FootComment().empty()) fresh->SetFootComment(old.FootComment());
  if (old.Kind == y::Kind::Scalar && fresh->Kind == y::Kind::Scalar && y::ShortTag(*fresh) == "!!str" &&
      IsTextStyle(old.Style)) {
    const bool multi_line = fresh->Value.find('\n') != std::string::npos;
    const bool block = y::HasStyle(old.Style, y::Style::Literal) || y::HasStyle(old.Style, y::Style::Folded);
    // Quotes are kept for single-line text and block styles for multi-line text. Old '1.0' with
    // new 2.0 compares false with false and stays single-quoted; a literal block whose new text
    // has no line break compares true with false and takes the encoder's style.
    if (block == multi_line) fresh->Style = old.Style & (y::Style::DoubleQuoted | y::Style::SingleQuoted | y::Style::Literal | y::Style::Folded);
  }
  // This has to come last: `old` refers to the node in the slot, which the assignment may free.
  slot = fresh;
}

struct Updater {
  // Set but never reset, so each update needs an Updater of its own.
  bool changed = false;

  // `slot` holds the tree's node, `fresh` the value's encoding, `v` the value.
  void Merge(y::NodePtr& slot, const y::NodePtr& fresh, AnyRef v) {
    if (!slot) {
      slot = fresh;
      changed = true;
      return;
    }
    if (slot->Kind != y::Kind::Alias && Unchanged(*slot, *fresh, v.Type())) return;
    while (v.Valid() && (v.Kind() == Kind::Optional || v.Kind() == Kind::Any) && !v.IsNil()) v = v.Elem();
    const y::Node& old = *slot;
    // A type with its own encoder may write a shape that does not follow its fields or items, so
    // its node is replaced whole.
    const bool hook = v.Valid() && v.Type().Ops<NodeEncoder>(true) != nullptr;
    if (!v.Valid() || hook || old.Kind == y::Kind::Alias || old.Kind != fresh->Kind) {
      Replace(slot, fresh);
      changed = true;
      return;
    }
    // The node kinds agree from here on. Containers are edited in place and leave the flag to the
    // calls below them; scalars drop out of the switch and are replaced.
    switch (v.Kind()) {
      case Kind::Record:
        if (old.Kind == y::Kind::Mapping) return Mapping(*slot, *fresh, v, true);
        break;
      case Kind::Map:
        if (old.Kind == y::Kind::Mapping) return Mapping(*slot, *fresh, v, false);
        break;
      case Kind::List:
      case Kind::Array:
        if (old.Kind == y::Kind::Sequence) return Sequence(*slot, *fresh, v);
        break;
      default: break;
    }
    Replace(slot, fresh);
    changed = true;
  }

  // The value behind one key of a record or map; invalid when the value writes no such key.
  static AnyRef Child(AnyRef v, bool record, const std::string& key) {
    if (!record) {
      // A key that reads from the text is found directly; others by their printed form.
      AnyValue k = AnyValue::Zero(*v.Type().Key());
      if (!k.Ref().SetText(key)) return v.MapGet(k.Ref());
      for (auto& [ek, value] : v.Entries()) {
        if ((ek.Kind() == Kind::String ? std::string(ek.Text()) : ek.String()) == key) return value;
      }
      return {};
    }
    const detail::KeyTable& table = detail::YamlKeysOf(v.Type());
    // Named fields are looked up before the catch-all, so a catch-all entry with a field's key is
    // not reached here.
    if (auto it = table.by_key.find(key); it != table.by_key.end()) {
      return detail::FieldAt(v, table.fields[it->second].path, false);
    }
    if (table.catch_all.empty()) return {};
    AnyRef map = detail::FieldAt(v, table.catch_all, false);
    if (!map.Valid()) return {};
    AnyValue k = AnyValue::Zero(*map.Type().Key());
    (void)k.Ref().SetText(key);
    return map.MapGet(k.Ref());
  }

  static bool Owns(AnyRef v, bool record, const std::string& key) {
    if (!record) return true;
    const detail::KeyTable& table = detail::YamlKeysOf(v.Type());
    return table.by_key.contains(key) || !table.catch_all.empty();
  }

  // Works in two passes: old pairs in their own order, then the pairs only the encoding has. The
  // result is gathered in `out`, so `old.Content` keeps its size and indexes until the end.
  void Mapping(y::Node& old, const y::Node& fresh, AnyRef v, bool record) {
    // The fresh encoding holds exactly the keys the value writes, in the codec's order.
    std::unordered_map<std::string, std::size_t> fresh_at;
    // The stored index is that of the key; its value sits one further on.
    for (std::size_t i = 0; i + 1 < fresh.Content.size(); i += 2) fresh_at.emplace(fresh.Content[i]->Value, i);
    std::vector<y::NodePtr> out;
    out.reserve(old.Content.size() + fresh.Content.size());
    std::unordered_set<std::string> seen;
    y::CompactText carried;  // the comment of a removed key, for the key after it
    for (std::size_t i = 0; i + 1 < old.Content.size(); i += 2) {
      y::NodePtr key = old.Content[i];
      y::NodePtr value = old.Content[i + 1];
      const y::Node* k = Look(key.get());
      const std::string text = k && k->Kind == y::Kind::Scalar ? k->Value : std::string();
      if (!carried.empty()) {
        // This runs before the key itself may be dropped, so comments pile up over several removed
        // keys: with "a" carried and "b" on the next removed key, the key after them gets "a",
        // then "b", then its own.
        key->SetHeadComment(key->HeadComment().empty() ? carried.str() : carried.str() + "\n" + key->HeadComment().str());
        carried.clear();
      }
      auto f = k && k->Kind == y::Kind::Scalar ? fresh_at.find(text) : fresh_at.end();
      if (f != fresh_at.end()) {
        seen.insert(text);
        Merge(value, fresh.Content[f->second + 1], Child(v, record, text));
      } else if (k && k->Kind == y::Kind::Scalar && Owns(v, record, text)) {
        changed = true;  // a key the value no longer writes
        carried = key->HeadComment();
        continue;
      }
      out.push_back(std::move(key));
      out.push_back(std::move(value));
    }
    for (std::size_t i = 0; i + 1 < fresh.Content.size(); i += 2) {
      if (seen.contains(fresh.Content[i]->Value)) continue;
      out.push_back(fresh.Content[i]);
      out.push_back(fresh.Content[i + 1]);
      changed = true;
    }
    old.Content = std::move(out);
  }

  // Items are paired by position, not by content. Turning [a, b, c] into [b, c] rewrites a to b
  // and b to c and drops the third node, so comments stay with the position.
  void Sequence(y::Node& old, const y::Node& fresh, AnyRef v) {
    const std::size_t common = std::min(old.Content.size(), fresh.Content.size());
    for (std::size_t i = 0; i < common; ++i) Merge(old.Content[i], fresh.Content[i], v.Index(i));
    if (old.Content.size() != fresh.Content.size()) changed = true;
    if (old.Content.size() > fresh.Content.size()) old.Content.resize(fresh.Content.size());
    for (std::size_t i = common; i < fresh.Content.size(); ++i) old.Content.push_back(fresh.Content[i]);
  }
};

}  // namespace

Result<bool> UpdateNode(yaml::Node& tree, AnyRef value) {
  auto fresh = EncodeNode(value);
  // Nothing in the tree has been touched yet, which is why an encoding error leaves it as it was.
  if (!fresh) return std::unexpected(fresh.error());
  Updater u;
  if (tree.Kind == y::Kind::Document) {
    if (tree.Content.empty() || !tree.Content[0]) {
      tree.Content.assign(1, *fresh);
      return true;
    }
    u.Merge(tree.Content[0], *fresh, value);
    return u.changed;
  }
  // A node that is not a document is changed where it stands.
  auto holder = std::make_shared<y::Node>(tree);
  u.Merge(holder, *fresh, value);
  // Merge may point `holder` at another node, so the result is copied back into the caller's node.
  if (u.changed) tree = *holder;
  return u.changed;
}

}  // namespace support::reflect
