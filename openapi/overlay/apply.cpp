// Applying an overlay to a YAML node tree in place.
#include <unordered_map>

#include "jsonpath/jsonpath.h"
#include "jsonpath/token/token.h"
#include "openapi/overlay/overlay.h"
#include "support/reflect/yaml_node.h"

namespace openapi::overlay {
namespace {

namespace yaml = support::yaml;
using yaml::Kind;
using yaml::Node;
using yaml::NodePtr;

// Both engines are the one JSONPath engine: the legacy one parses with the relaxed dialect.
class PathQueryable final : public Queryable {
 public:
  explicit PathQueryable(jsonpath::JSONPath p) : path_(std::move(p)) {}
  // Must yield the tree's own nodes: the merges below edit through these pointers, and RemoveNode
  // finds a match by its address.
  std::vector<NodePtr> Query(const NodePtr& root) const override { return path_.Query(root); }

 private:
  jsonpath::JSONPath path_;
};

std::string KindName(const Node& n) {
  switch (n.Kind) {
    case Kind::Sequence: return "array";
    case Kind::Mapping: return "object";
    case Kind::Scalar: return "scalar";
    default: return "unknown";
  }
}

// Overwrites `t` with a copy of `u`, so that `t` keeps its place in its parent.
void Overwrite(Node& t, const Node& u) {
  NodePtr c = Clone(u);  // copied first: `u` may lie inside `t`
  // Only the contents are replaced, so pointers to `t` itself stay valid. If `u` lay inside `t`,
  // it may be gone after this line and must not be read again.
  t = std::move(*c);
}

void AppendCopies(Node& t, const Node& u) {
  // Null items are appended as null, so the copy has as many entries as the source.
  for (const NodePtr& item : u.Content) t.Content.push_back(item ? Clone(*item) : nullptr);
}

support::Result<bool> MergeNode(Node& t, const Node& u, bool v110, bool strict);

// Content holds keys and values in turn. A key already present has its value merged in place, and
// a new pair goes to the end: {a: 1} with {b: 3, a: 2} becomes {a: 2, b: 3}. The result tells
// whether anything changed. On an error, the pairs handled before it stay merged.
support::Result<bool> MergeMappingNode(Node& t, const Node& u, bool v110, bool strict) {
  bool changed = false;
  // An empty target written as {} would otherwise keep its flow style and put the added keys on
  // one line in braces.
  if (t.Content.empty() && t.Style == yaml::Style::Flow && !u.Content.empty()) t.Style = yaml::Style::Default;
  for (std::size_t i = 0; i + 1 < u.Content.size(); i += 2) {
    const Node& k = *u.Content[i];
    const Node& v = *u.Content[i + 1];
    bool found = false;
    for (std::size_t j = 0; j + 1 < t.Content.size(); j += 2) {
      // Keys are matched by their text alone, and the search ends at the first match.
      if (t.Content[j]->Value != k.Value) continue;
      found = true;
      auto r = MergeNode(*t.Content[j + 1], v, v110, strict);
      // Each level adds its key, so a nested failure reads like a path: key "info": key "title":
      // type mismatch and so on.
      if (!r) return std::unexpected(support::Errorf("key %q: %w", k.Value, r.error()));
      changed = changed || *r;
      break;
    }
    if (!found) {
      // The key is copied too: sharing it would tie the overlay's tree to the target's.
      t.Content.push_back(Clone(k));
      t.Content.push_back(Clone(v));
      changed = true;
    }
  }
  return changed;
}

// Nodes of the same kind are combined; for differing kinds the update replaces the target, unless
// both `v110` and `strict` are set, which makes it an error.
support::Result<bool> MergeNode(Node& t, const Node& u, bool v110, bool strict) {
  if (t.Kind == u.Kind) {
    switch (t.Kind) {
      case Kind::Sequence:
        // Sequences are extended, not replaced: [a, b] with [c] gives [a, b, c].
        AppendCopies(t, u);
        return true;
      case Kind::Mapping:
        return MergeMappingNode(t, u, v110, strict);
      default: {
        // Compared before the assignment, as writing the same text counts as no change. Only Value
        // is taken over, so the target keeps its own Style.
        const bool changed = t.Value != u.Value;
        t.Value = u.Value;
        return changed;
      }
    }
  }
  if (v110 && strict) {
    return std::unexpected(support::Errorf("type mismatch: target is %s but update is %s", KindName(t), KindName(u)));
  }
  Overwrite(t, u);
  return true;
}

support::Result<bool> ApplyMerge(Node& t, const Node& u, bool v110, bool strict) {
  // The rules below apply only to the node the target path selected, and only from 1.1.0 on.
  // Values nested deeper go through MergeNode, where a kind mismatch is handled differently.
  if (!v110) return MergeNode(t, u, false, strict);
  switch (t.Kind) {
    case Kind::Sequence:
      // A selected sequence takes any update: a sequence is added item by item, anything else as
      // one new item, so [a] with {b: 1} gives [a, {b: 1}].
      if (u.Kind == Kind::Sequence) AppendCopies(t, u);
      else t.Content.push_back(Clone(u));
      return true;
    case Kind::Mapping:
      if (u.Kind == Kind::Mapping) return MergeNode(t, u, true, strict);
      if (strict) return std::unexpected(support::Errorf("target is object but update is %s", KindName(u)));
      Overwrite(t, u);
      return true;
    default:
      if (u.Kind == Kind::Scalar || u.Kind == Kind::None) {
        const bool changed = t.Value != u.Value;
        t.Value = u.Value;
        return changed;
      }
      if (strict) return std::unexpected(support::Errorf("target is primitive but update is %s", KindName(u)));
      {
        // Worked out before Overwrite, since afterwards `t` holds the update's fields and the
        // comparison would find no difference.
        const bool changed = t.Value != u.Value || t.Kind != u.Kind;
        Overwrite(t, u);
        return changed;
      }
  }
}

// Maps each node below `n` to its parent, since RemoveNode needs the parent to erase from. The
// starting node gets no entry. The const_cast is there because RemoveNode changes the parents.
void IndexNodes(const Node* n, std::unordered_map<const Node*, Node*>& parents) {
  for (const NodePtr& c : n->Content) {
    if (!c) continue;
    parents[c.get()] = const_cast<Node*>(n);
    IndexNodes(c.get(), parents);
  }
}

void RemoveNode(const std::unordered_map<const Node*, Node*>& parents, const Node* n) {
  auto it = parents.find(n);
  // The root has no parent in the index, so a path that selects it removes nothing.
  if (it == parents.end()) return;
  Node& parent = *it->second;
  auto& items = parent.Content;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].get() != n) continue;
    if (parent.Kind == Kind::Mapping) {
      // In a mapping the key and value must go together, or the later pairs would shift out of
      // step. In {a: 1, b: 2} the value 2 is at index 3, so keyAt is 2 and entries 2 and 3 are
      // erased; a match on the key b gives the same range.
      const std::size_t keyAt = i % 2 == 1 ? i - 1 : i;
      // The other branch handles a last key with no value after it, where erasing two entries
      // would run past the end.
      if (keyAt + 1 < items.size()) items.erase(items.begin() + static_cast<std::ptrdiff_t>(keyAt), items.begin() + static_cast<std::ptrdiff_t>(keyAt + 2));
      else items.erase(items.begin() + static_cast<std::ptrdiff_t>(keyAt));
    } else if (parent.Kind == Kind::Sequence) {
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return;
  }
}

// The action's fields in declaration order, as %v prints a record: nodes in their own record
// form ("&{kind style tag value ...}", "<nil>" for none).
std::string ActionText(const Action& a) {
  std::string ext = "map[";
  bool first = true;
  for (const auto& [k, v] : a.Extensions) {
    if (!first) ext += ' ';
    first = false;
    ext += k + ":" + support::reflect::AnyRef::Of(v).String();
  }
  ext += "]";
  const std::string update = support::reflect::AnyRef::Of(a.Update).String();
  return support::Sprintf("{%s %s %s %s %t %s}", ext, a.Target, a.Description, update, a.Remove, a.Copy);
}

}  // namespace

support::Result<std::unique_ptr<Queryable>> Overlay::NewPath(std::string_view expression,
                                                             std::vector<std::string>* warnings) const {
  // The standard dialect is tried first in either mode, as its failure is what triggers the
  // migration warning below. With RFC 9535 in use, that failure is final.
  auto rfc = jsonpath::NewPath(expression, {jsonpath::config::WithPropertyNameExtension()});
  if (UsesRFC9535()) {
    if (!rfc) return std::unexpected(rfc.error());
    return std::make_unique<PathQueryable>(std::move(*rfc));
  }
  if (!rfc && warnings != nullptr) {
    warnings->push_back(support::Sprintf("invalid rfc9535 jsonpath %s: %s", expression, rfc.error().Message()) + "\n" +
                        "This will be treated as an error in Overlay 1.1.0+. Please fix and opt into the new implementation with " +
                        "`\"x-vantorel-jsonpath\": rfc9535` in the root of your overlay, or upgrade to overlay version 1.1.0. See " +
                        PlaygroundURL() + " for an implementation playground.");
  }
  // Reached only when RFC 9535 is not in use, and used even if the standard parse succeeded. If
  // both dialects reject the expression, the caller gets this parser's error.
  auto legacy = jsonpath::NewPath(expression, {jsonpath::config::WithPropertyNameExtension(), jsonpath::config::WithLegacyDialect()});
  if (!legacy) return std::unexpected(legacy.error());
  return std::make_unique<PathQueryable>(std::move(*legacy));
}

namespace {

support::Error ApplyRemove(const Overlay& o, const NodePtr& root, std::vector<std::string>* warnings, const Action& a,
                           bool& changed) {
  if (a.Target.empty()) return {};
  std::unordered_map<const Node*, Node*> parents;
  // Indexed anew for each action, because earlier actions may have added or removed nodes.
  IndexNodes(root.get(), parents);
  auto path = o.NewPath(a.Target, warnings);
  if (!path) return path.error();
  // The query result keeps its matched nodes alive during the loop, so a match nested inside one
  // already removed still has a live parent to be erased from.
  for (const NodePtr& n : (*path)->Query(root)) {
    RemoveNode(parents, n.get());
    changed = true;
  }
  return {};
}

support::Error CheckMixedKinds(const std::vector<NodePtr>& nodes) {
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    if (nodes[i]->Kind != nodes[0]->Kind) {
      return support::Errorf("target selected mixed node types (%s and %s); all targets must be the same type",
                             KindName(*nodes[0]), KindName(*nodes[i]));
    }
  }
  return {};
}

support::Error ApplyUpdate(const Overlay& o, const NodePtr& root, std::vector<std::string>* warnings, bool strict,
                           const Action& a, bool& changed) {
  if (a.Target.empty() || !a.HasUpdate()) return {};
  auto path = o.NewPath(a.Target, warnings);
  if (!path) return path.error();
  const std::vector<NodePtr> nodes = (*path)->Query(root);
  const bool v110 = o.IsV110OrLater();
  if (strict && v110 && nodes.size() > 1) {
    // Checked before the first merge, so a mixed selection leaves the tree untouched by this
    // action.
    if (auto err = CheckMixedKinds(nodes)) return err;
  }
  for (const NodePtr& n : nodes) {
    auto r = ApplyMerge(*n, *a.Update, v110, strict);
    if (!r) return r.error();
    changed = changed || *r;
  }
  // Covers both a target that matched nothing and an update whose values were already there.
  if (!changed && warnings != nullptr) warnings->push_back("does nothing");
  return {};
}

support::Error ApplyCopy(const Overlay& o, const NodePtr& root, std::vector<std::string>* warnings, bool strict,
                         const Action& a, bool& changed) {
  if (a.Target.empty() || a.Copy.empty()) return {};
  auto source = o.NewPath(a.Copy, warnings);
  // The action has two paths, so each parse error says which one failed.
  if (!source) return support::Errorf("invalid copy source path %q: %w", a.Copy, source.error());
  const std::vector<NodePtr> from = (*source)->Query(root);
  if (from.empty()) {
    if (warnings != nullptr) warnings->push_back(support::Sprintf("copy source %q not found", a.Copy));
    return {};
  }
  if (from.size() > 1) {
    // In strict mode this is a finding of the selector check, which goes on with the next
    // action; the copy is not made.
    if (strict) return {};
    return support::Errorf("copy source path %q matched multiple nodes (%d), expected exactly one", a.Copy, from.size());
  }
  auto target = o.NewPath(a.Target, warnings);
  if (!target) return support::Errorf("invalid target path %q: %w", a.Target, target.error());
  const std::vector<NodePtr> nodes = (*target)->Query(root);
  const bool v110 = o.IsV110OrLater();
  if (strict && v110 && nodes.size() > 1) {
    if (auto err = CheckMixedKinds(nodes)) return err;
  }
  for (const NodePtr& n : nodes) {
    // The source may be the target itself or lie inside it. Without a separate copy, AppendCopies
    // could loop over the very list it is growing.
    const NodePtr copy = Clone(*from[0]);
    auto r = ApplyMerge(*n, *copy, v110, strict);
    if (!r) return r.error();
    changed = changed || *r;
  }
  if (!changed && warnings != nullptr) warnings->push_back("does nothing");
  return {};
}

support::Error CheckSelector(const Overlay& o, const NodePtr& root, const Action& a) {
  if (a.Target.empty()) return {};
  // No warnings list is passed: the action parses the same path itself and would add the same
  // warning a second time.
  auto path = o.NewPath(a.Target);
  if (!path) return path.error();
  if ((*path)->Query(root).empty()) return support::Errorf("selector %q did not match any targets", a.Target);
  // The source is checked only if the copy will really run, matching the precedence of remove,
  // then update, then copy in ApplyToStrict.
  if (!a.Copy.empty() && !a.Remove && !a.HasUpdate()) {
    auto source = o.NewPath(a.Copy);
    if (!source) return source.error();
    const std::size_t count = (*source)->Query(root).size();
    if (count == 0) return support::Errorf("copy source selector %q did not match any nodes", a.Copy);
    if (count > 1) {
      return support::Errorf("copy source selector %q matched multiple nodes (%d), expected exactly one", a.Copy, count);
    }
  }
  return {};
}

}  // namespace

// Applies the actions in order, each seeing the tree as the previous ones left it. The first error
// ends the run, and there is no rollback: earlier changes stay in the tree, and the report holds
// entries only for the actions that finished.
support::Error Overlay::ApplyTo(const NodePtr& root, ApplyReport* report) const {
  if (report) report->Changed.clear();
  if (!root) return support::New("overlay: no document to apply to");
  for (const Action& a : Actions) {
    std::vector<std::string> dropped;
    support::Error err;
    bool changed = false;
    // An action with no remove, update or copy falls through all three branches and is reported as
    // unchanged; ApplyToStrict returns an error for it.
    if (a.Remove) err = ApplyRemove(*this, root, nullptr, a, changed);
    else if (a.HasUpdate()) err = ApplyUpdate(*this, root, &dropped, false, a, changed);
    else if (!a.Copy.empty()) err = ApplyCopy(*this, root, &dropped, false, a, changed);
    if (err) return err;
    if (report) report->Changed.push_back(changed);
  }
  return {};
}

// Failures come in two sorts. An action's own error ends the run at once and clears the warnings.
// Selector findings are collected while all actions still run, then returned as one error with the
// warnings kept, so the tree may be changed even though an error comes back.
support::Error Overlay::ApplyToStrict(const NodePtr& root, std::vector<std::string>& warnings, ApplyReport* report) const {
  warnings.clear();
  if (report) report->Changed.clear();
  if (!root) return support::New("overlay: no document to apply to");
  std::vector<std::string> findings;
  bool hasFilter = false;
  for (std::size_t i = 0; i < Actions.size(); ++i) {
    const Action& a = Actions[i];
    const std::vector<jsonpath::config::Option> opts{jsonpath::config::WithPropertyNameExtension()};
    jsonpath::token::Tokenizer tz(a.Target, opts);
    for (const auto& t : tz.Tokenize()) {
      if (t.Token == jsonpath::token::Token::FILTER) hasFilter = true;
    }
    // A finding does not skip the action: every action runs, the findings come back together.
    if (auto err = CheckSelector(*this, root, a)) findings.push_back(err.Message());
    // Kept apart from `warnings` so that each message can be given its action's kind, position and
    // target below.
    std::vector<std::string> own;
    support::Error err;
    std::string kind;
    bool changed = false;
    if (a.Remove) {
      kind = "remove";
      err = ApplyRemove(*this, root, &own, a, changed);
    } else if (a.HasUpdate()) {
      kind = "update";
      err = ApplyUpdate(*this, root, &own, true, a, changed);
    } else if (!a.Copy.empty()) {
      kind = "copy";
      err = ApplyCopy(*this, root, &own, true, a, changed);
    } else {
      err = support::Errorf("unknown action type: %s", ActionText(a));
    }
    if (err) {
      warnings.clear();
      return err;
    }
    if (report) report->Changed.push_back(changed);
    for (const std::string& w : own) {
      // Positions count from 1: the second of three actions might give "update action (2 / 3)
      // target=$.info: does nothing".
      warnings.push_back(support::Sprintf("%s action (%v / %v) target=%s: %s", kind, i + 1, Actions.size(), a.Target, w));
    }
  }
  // Added after the loop, so it appears once however many targets use a filter.
  if (hasFilter && !UsesRFC9535()) {
    warnings.push_back(
        "overlay has a filter expression but lacks `x-vantorel-jsonpath: rfc9535` extension. Deprecated jsonpath "
        "behaviour in use. See " +
        PlaygroundURL() + " for the implementation playground.");
  }
  if (findings.empty()) return {};
  std::string joined;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    if (i > 0) joined += ',';
    joined += findings[i];
  }
  return support::Errorf("error applying overlay (strict): %v", joined);
}

}  // namespace openapi::overlay
