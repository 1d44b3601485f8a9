// Computing the overlay that turns one YAML tree into another.
#include <cstdio>
#include <unordered_set>

#include "openapi/overlay/overlay.h"
#include "support/yaml/yaml.h"

namespace openapi::overlay {
namespace {

namespace yaml = support::yaml;
using yaml::Kind;
using yaml::Node;
using yaml::NodePtr;

// One step of a path: a mapping key when isKey is set, otherwise a sequence index. The field that
// isn't selected is ignored.
struct simplePart {
  bool isKey = false;
  std::string key;
  std::size_t index = 0;
  // Keys are written quoted in brackets, so names with dashes or quotes need no special case:
  // `x-logo` becomes `["x-logo"]`, and index 1 becomes `[1]`.
  std::string String() const { return isKey ? "[" + support::Quote(key) + "]" : "[" + std::to_string(index) + "]"; }
};

using simplePath = std::vector<simplePart>;

// An empty path gives `$`, the root; the keys info and title give `$["info"]["title"]`.
std::string ToJSONPath(const simplePath& p) {
  std::string out = "$";
  for (const simplePart& part : p) out += part.String();
  return out;
}

// Works on a copy, so the caller can extend the same parent path again for the next child.
simplePath Extend(const simplePath& p, simplePart part) {
  simplePath out = p;
  out.push_back(std::move(part));
  return out;
}

// Asks Action::HasUpdate instead of testing the node here, so "empty" means exactly what an action
// treats as having no update.
bool IsEmptyNode(const Node& n) {
  Action a;
  a.Update = std::make_shared<Node>(n);
  return !a.HasUpdate();
}

// Copies the node but not its children: the Content pointers still lead into the compared tree, so
// the resulting overlay shares nodes with it.
NodePtr ShallowCopy(const Node& n) { return std::make_shared<Node>(n); }

Action Update(const simplePath& p, NodePtr node) {
  Action a;
  a.Target = ToJSONPath(p);
  a.Update = std::move(node);
  return a;
}

Action Remove(std::string target) {
  Action a;
  a.Target = std::move(target);
  a.Remove = true;
  return a;
}

// Loops over the length of a, so b must be at least as long; the caller passes a prefix of equal
// length. Items are compared by emitted text, so `a` and `'a'` differ, and an item that can't be
// emitted counts as different.
bool YamlEquals(const std::vector<NodePtr>& a, const std::vector<NodePtr>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a[i] || !b[i]) {
      if (a[i] != b[i]) return false;
      continue;
    }
    auto x = yaml::Emit(*a[i]);
    auto y = yaml::Emit(*b[i]);
    if (!x || !y || *x != *y) return false;
  }
  return true;
}

// Declared early because the two helpers below recurse through it. A null a means the key is
// missing from the first tree; b is then a mapping with just that one pair.
support::Error Walk(const simplePath& p, const Node* a, const Node& b, std::vector<Action>& out);

// Indexes b with a's positions, so both sequences must have the same length.
support::Error WalkSequence(const simplePath& p, const Node& a, const Node& b, std::vector<Action>& out) {
  for (std::size_t i = 0; i < a.Content.size(); ++i) {
    if (auto err = Walk(Extend(p, simplePart{false, {}, i}), a.Content[i].get(), *b.Content[i], out)) return err;
  }
  return {};
}

// Follows the second tree's key order for changes and additions, then removes the keys that were
// not seen there. Keys are matched by their text.
support::Error WalkMapping(const simplePath& p, const Node& a, const Node& b, std::vector<Action>& out) {
  std::unordered_set<std::string> seen;
  for (std::size_t i = 0; i + 1 < b.Content.size(); i += 2) {
    const Node& k = *b.Content[i];
    seen.insert(k.Value);
    const Node* av = nullptr;
    for (std::size_t j = 0; j + 1 < a.Content.size(); j += 2) {
      if (a.Content[j]->Value == k.Value) {
        av = a.Content[j + 1].get();
        break;
      }
    }
    const simplePath child = Extend(p, simplePart{true, k.Value, 0});
    if (av != nullptr) {
      if (auto err = Walk(child, av, *b.Content[i + 1], out)) return err;
    } else {
      // A missing key can't be targeted by its own path, so the pair is wrapped in a mapping to be
      // merged into the parent: adding `x: 1` under info yields an update of `$["info"]` with `x:
      // 1`.
      Node added;
      added.Kind = Kind::Mapping;
      added.Tag = "!!map";
      added.Content = {b.Content[i], b.Content[i + 1]};
      if (auto err = Walk(child, nullptr, added, out)) return err;
    }
  }
  for (std::size_t j = 0; j + 1 < a.Content.size(); j += 2) {
    const std::string& key = a.Content[j]->Value;
    if (seen.count(key) == 0) out.push_back(Remove(ToJSONPath(Extend(p, simplePart{true, key, 0}))));
  }
  return {};
}

support::Error Walk(const simplePath& p, const Node* a, const Node& b, std::vector<Action>& out) {
  if (a == nullptr) {
    // Drops the last step, since the new pair goes into the parent. The check for an empty path
    // keeps `end() - 1` from stepping before the start.
    simplePath parent(p.begin(), p.empty() ? p.end() : p.end() - 1);
    out.push_back(Update(parent, ShallowCopy(b)));
    return {};
  }
  // An update made from such a node would not count as an update, so a removal is emitted instead.
  if (IsEmptyNode(b)) {
    out.push_back(Remove(ToJSONPath(p)));
    return {};
  }
  if (a->Kind != b.Kind) {
    out.push_back(Update(p, ShallowCopy(b)));
    return {};
  }
  switch (a->Kind) {
    case Kind::Document:
      if (a->Content.empty() || b.Content.empty()) return support::New("cannot compare an empty document");
      // The path isn't extended, because `$` already means the value inside the document node.
      return Walk(p, a->Content[0].get(), *b.Content[0], out);
    case Kind::Sequence: {
      const std::size_t n = a->Content.size(), m = b.Content.size();
      if (n == m) return WalkSequence(p, *a, b, out);
      // Growth at the end needs just the new items: [1, 2] to [1, 2, 3] emits an update with [3],
      // relying on sequence updates appending. Testing n < m first keeps the prefix iterator in
      // range.
      if (n < m && YamlEquals(a->Content, std::vector<NodePtr>(b.Content.begin(), b.Content.begin() + static_cast<std::ptrdiff_t>(n)))) {
        auto tail = std::make_shared<Node>();
        tail->Kind = Kind::Sequence;
        tail->Content.assign(b.Content.begin() + static_cast<std::ptrdiff_t>(n), b.Content.end());
        out.push_back(Update(p, tail));
        return {};
      }
      // Otherwise the list is emptied and refilled. The removal must come first, or `[*]` would
      // delete the new items as well.
      out.push_back(Remove(ToJSONPath(p) + "[*]"));
      auto all = std::make_shared<Node>();
      all->Kind = Kind::Sequence;
      all->Content = b.Content;
      out.push_back(Update(p, all));
      return {};
    }
    case Kind::Mapping:
      return WalkMapping(p, *a, b, out);
    case Kind::Scalar:
      // Compares text alone, so `1` and `"1"` give no action.
      if (a->Value != b.Value) out.push_back(Update(p, ShallowCopy(b)));
      return {};
    case Kind::Alias:
      std::fputs("YAML alias nodes are not yet supported for compare.\n", stderr);
      return {};
    default:
      return {};
  }
}

}  // namespace

support::Result<Overlay> Compare(std::string_view title, const NodePtr& a, const NodePtr& b) {
  // An absent or empty document has nothing to compare against; an overlay made from it would
  // silently remove or replace everything.
  if (!a) return std::unexpected(support::New("cannot compare: the first document is absent"));
  if (!b) return std::unexpected(support::New("cannot compare: the second document is absent"));
  // Has to run before Walk, whose own check comes after its tests for empty nodes and differing
  // kinds and so would not see every such pair.
  if ((a->Kind == Kind::Document && a->Content.empty()) || (b->Kind == Kind::Document && b->Content.empty())) {
    return std::unexpected(support::New("cannot compare an empty document"));
  }
  std::vector<Action> actions;
  // Starts at the root with an empty path. The null checks above matter here, since Walk would
  // read a null first tree as an added key.
  if (auto err = Walk({}, a.get(), *b, actions)) return std::unexpected(err);
  Overlay o;
  o.Version = "1.0.0";
  o.JSONPathVersion = "rfc9535";
  o.Info.Title = std::string(title);
  o.Info.Version = "0.0.0";
  o.Actions = std::move(actions);
  return o;
}

}  // namespace openapi::overlay
