/*
 * Finds the entries under `components` that nothing names, by counting holders. The `UsageWalk`
 * constructor gives every entry an id, its index in `components_`, and files it by kind and name.
 * `Collect` then walks the document outside the component maps and each component's subtree,
 * raising the count of whatever they name. `Prune` takes entries with no holder out in passes,
 * lowering the counts of what they named, and `Run` turns the pass numbers into the sorted result.
 * The steps depend on that order, since pruning works purely on the collected counts and marks.
 */
#include "openapi/openapi/unused_components.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace openapi::openapi {

namespace {

namespace y = support::yaml;

// The order carries meaning: a position here is the component's `kind`, the prunable kinds must
// form the leading run, and `securitySchemes` must stay last because `UseSchemes` looks it up as
// the final entry.
constexpr std::array<std::string_view, 10> kKinds = {"schemas",  "responses", "parameters", "examples",
                                                     "requestBodies", "headers", "links", "callbacks",
                                                     "pathItems", "securitySchemes"};
// The first six are the ones the transform drops.
constexpr std::size_t kPrunable = 6;

constexpr std::array<std::string_view, 3> kMarks = {"x-vantorel-include", "x-include", "x-used"};
// Longest chain of component `$ref`s followed to find a usage mark.
constexpr int kMaxMarkChain = 32;

// Follows at most 64 aliases, so a cycle of aliases ends too. The result may be null or, past the
// limit, still an alias, which is why callers check the kind.
const y::Node* Deref(const y::Node* n) {
  for (int i = 0; n && n->Kind == y::Kind::Alias && i < 64; ++i) n = n->Alias().get();
  return n;
}

// Gives the address of the value's slot inside `Content`, valid while that vector is unchanged.
// Null means not a mapping or no such key. The slot itself may hold a null node. With duplicate
// keys the first one wins.
const y::NodePtr* MappingValue(const y::Node* mapping, std::string_view key) {
  mapping = Deref(mapping);
  if (!mapping || mapping->Kind != y::Kind::Mapping) return nullptr;
  // The content alternates key and value; the bound `i + 1` keeps a key without a value from being
  // read past the end.
  for (std::size_t i = 0; i + 1 < mapping->Content.size(); i += 2) {
    const y::Node* k = mapping->Content[i].get();
    if (k && k->Kind == y::Kind::Scalar && k->Value == key) return &mapping->Content[i + 1];
  }
  return nullptr;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two more characters, both hex digits: `%20` gives 2 * 16 + 0 = 32, a space.
    // Anything else, such as a trailing `%2`, is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Undoes JSON Pointer escapes in a single pass, so `a~1b` gives `a/b`, and `~01` gives `~1`
// without being unescaped again into `/`.
std::string Unescape(std::string_view token) {
  std::string out;
  out.reserve(token.size());
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '~' && i + 1 < token.size() && (token[i + 1] == '0' || token[i + 1] == '1')) {
      out += token[i + 1] == '0' ? '~' : '/';
      ++i;
    } else {
      out += token[i];
    }
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

struct Component {
  std::size_t kind = 0;  // position in kKinds
  y::NodePtr map;
  // Index of the entry's key in `map->Content`; its value is at `entry + 1`.
  std::size_t entry = 0;
  std::string name;
  std::vector<std::size_t> names;  // what its subtree names, each once
  // Counts holders, not references: a component that names this one three times adds 1. The
  // document outside the component maps is one holder, and its share is never taken back.
  int count = 0;                   // holders left that name it
  bool marked = false;
  int removedIn = 0;               // the pass that dropped it; 0 while it stays
};

// Meant for one `Run` per object, as pruning uses up the counts. It keeps raw pointers into the
// tree and a reference to the options, so both must outlive it.
class UsageWalk {
 public:
  UsageWalk(const y::NodePtr& tree, const UnusedComponentsOptions& options) : options_(options) {
    const y::Node* root = Deref(tree.get());
    // Accepts either a document node or the root mapping. An empty document leaves `root_` null,
    // which the lookups below treat as having no components.
    if (root && root->Kind == y::Kind::Document) root = root->Content.empty() ? nullptr : Deref(root->Content[0].get());
    root_ = root;
    const y::NodePtr* components = MappingValue(root_, "components");
    if (!components) return;
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
      const y::NodePtr* map = MappingValue(components->get(), kKinds[k]);
      if (!map || !*map || (*map)->Kind != y::Kind::Mapping) continue;
      maps_.insert(map->get());
      for (std::size_t i = 0; i + 1 < (*map)->Content.size(); i += 2) {
        const y::Node* key = (*map)->Content[i].get();
        if (!key || key->Kind != y::Kind::Scalar) continue;
        // A list of ids, because a kind map with a duplicated key yields two components of the
        // same name; a reference to that name then uses both.
        byName_[Key(k, key->Value)].push_back(components_.size());
        components_.push_back(Component{.kind = k, .map = *map, .entry = i, .name = key->Value, .names = {}, .count = 0,
                                          .marked = false, .removedIn = 0});
      }
    }
  }

  std::vector<UnusedComponent> Run() {
    if (components_.empty()) return {};
    Collect();
    Prune();
    std::vector<std::size_t> order;
    for (std::size_t c = 0; c < components_.size(); ++c) {
      if (components_[c].removedIn > 0) order.push_back(c);
    }
    // By pass, then by kind, then in map order (component ids are in that order already).
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return components_[a].removedIn < components_[b].removedIn;
    });
    std::vector<UnusedComponent> out;
    out.reserve(order.size());
    for (std::size_t id : order) {
      const Component& c = components_[id];
      out.push_back(UnusedComponent{.Kind = std::string(kKinds[c.kind]),
                                    .Name = c.name,
                                    .KindMap = c.map,
                                    .Entry = c.entry,
                                    .Pass = c.removedIn});
    }
    return out;
  }

 private:
  // One letter for the kind, then the name: `Limit` under `parameters` (position 2) becomes
  // `CLimit`. The prefix has a fixed length, so equal names of different kinds cannot collide.
  static std::string Key(std::size_t kind, std::string_view name) {
    std::string k(1, static_cast<char>('A' + kind));
    k += name;
    return k;
  }

  // The components a local reference names.
  void Use(std::string_view ref, std::vector<std::size_t>& out) const {
    const std::size_t hash = ref.find('#');
    if (hash == std::string_view::npos) return;
    const std::string_view uri = Trim(ref.substr(0, hash));
    // With both options empty, any document part at all makes the reference foreign.
    if (!uri.empty() && uri != options_.Location && uri != options_.Self) return;
    const std::string_view fragment = Trim(ref.substr(hash + 1));
    std::string decoded;
    // The pointer is tried as written and then percent-decoded, since a name may itself contain a
    // percent sequence. When both readings match, both are added; `Names` removes repeats. The
    // second round is skipped if decoding changes nothing.
    for (bool decode : {false, true}) {
      std::string_view pointer = fragment;
      if (decode) {
        decoded = PercentDecode(fragment);
        if (decoded == fragment) break;
        pointer = decoded;
      }
      constexpr std::string_view kPrefix = "/components/";
      // Moves on to the decoded reading instead of returning, because the prefix may itself be
      // escaped.
      if (!pointer.starts_with(kPrefix)) continue;
      std::string_view rest = pointer.substr(kPrefix.size());
      const std::size_t slash = rest.find('/');
      if (slash == std::string_view::npos || slash == 0) continue;
      const std::string kind = Unescape(rest.substr(0, slash));
      std::string_view name = rest.substr(slash + 1);
      // Cuts at the next slash before unescaping, so `Deep/schema` uses `Deep`, while the escaped
      // slash in `a~1b` remains part of the name.
      name = name.substr(0, name.find('/'));
      if (name.empty()) continue;
      for (std::size_t k = 0; k < kKinds.size(); ++k) {
        if (kKinds[k] != kind) continue;
        auto it = byName_.find(Key(k, Unescape(name)));
        if (it != byName_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
      }
    }
  }

  // The security schemes a security requirement list names.
  void UseSchemes(const y::Node* list, std::vector<std::size_t>& out) const {
    list = Deref(list);
    if (!list || list->Kind != y::Kind::Sequence) return;
    for (const y::NodePtr& item : list->Content) {
      const y::Node* req = Deref(item.get());
      if (!req || req->Kind != y::Kind::Mapping) continue;
      for (std::size_t i = 0; i + 1 < req->Content.size(); i += 2) {
        const y::Node* name = req->Content[i].get();
        if (!name || name->Kind != y::Kind::Scalar) continue;
        auto it = byName_.find(Key(kKinds.size() - 1, name->Value));
        if (it != byName_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
      }
    }
  }

  // A mapping whose `security` is a list of requirements: the root and operations.
  bool HoldsRequirements(const y::Node* mapping) const {
    // Any mapping may have a key called `security`, for example a schema's `properties`. Requiring
    // one of the keys of an operation, or the root itself, keeps such a value from being read as
    // scheme names.
    return mapping == root_ || MappingValue(mapping, "responses") || MappingValue(mapping, "operationId");
  }

  // What one holder's subtree names. Aliases are followed once each, so that a use reached
  // through an anchor counts for the holder; the entries of the component maps are skipped
  // when the holder is the document outside them.
  void Names(const y::Node* start, bool skipComponents, std::vector<std::size_t>& out) const {
    // Holds alias targets already entered. Without it, an alias pointing back to a node around it
    // would keep the loop running forever.
    std::unordered_set<const y::Node*> seen;
    std::vector<const y::Node*> stack{start};
    while (!stack.empty()) {
      const y::Node* n = stack.back();
      stack.pop_back();
      if (!n) continue;
      switch (n->Kind) {
        case y::Kind::Alias:
          if (n->Alias() && seen.insert(n->Alias().get()).second) stack.push_back(n->Alias().get());
          break;
        case y::Kind::Document:
        case y::Kind::Sequence:
          for (auto it = n->Content.rbegin(); it != n->Content.rend(); ++it) stack.push_back(it->get());
          break;
        case y::Kind::Mapping: {
          // Walking the maps from the document would count every reference between components as a
          // root use, and nothing reached just through unused components could be dropped. Other
          // keys beside the maps, such as `x-extra`, are still walked.
          if (skipComponents && maps_.contains(n)) break;
          for (std::size_t i = 0; i + 1 < n->Content.size(); i += 2) {
            const y::Node* key = n->Content[i].get();
            const y::Node* value = n->Content[i + 1].get();
            if (key && key->Kind == y::Kind::Scalar) {
              if (key->Value == "$ref" && value && value->Kind == y::Kind::Scalar) Use(value->Value, out);
              if (key->Value == "security" && HoldsRequirements(n)) UseSchemes(value, out);
            }
            // The value is walked whatever its key, so a `$ref` whose value is a mapping names
            // nothing itself but is still searched.
            stack.push_back(value);
          }
          break;
        }
        default:
          break;
      }
    }
    // Leaves each id once per holder. `Prune` lowers a count once per entry of `names`, so a
    // repeat would have to be matched there.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }

  bool Marked(const Component& c) const {
    const y::Node* value = Deref(c.map->Content[c.entry + 1].get());
    for (int step = 0; value && step < kMaxMarkChain; ++step) {
      for (std::string_view mark : kMarks) {
        const y::NodePtr* v = MappingValue(value, mark);
        const y::Node* flag = v ? Deref(v->get()) : nullptr;
        // The tag check tells the boolean `true` from the quoted string `'true'`, which has the
        // same text but is no mark.
        if (flag && flag->Kind == y::Kind::Scalar && flag->Tag == "!!bool" &&
            (flag->Value == "true" || flag->Value == "True" || flag->Value == "TRUE")) {
          return true;
        }
      }
      // A component that is itself a reference carries the marks of what it names.
      const y::NodePtr* ref = MappingValue(value, "$ref");
      if (!ref || !*ref || (*ref)->Kind != y::Kind::Scalar) return false;
      std::vector<std::size_t> targets;
      Use((*ref)->Value, targets);
      if (targets.empty()) return false;
      // Continues at the first component the reference names. The step limit ends a ring of
      // references, which then counts as unmarked.
      const Component& next = components_[targets.front()];
      value = Deref(next.map->Content[next.entry + 1].get());
    }
    return false;
  }

  void Collect() {
    std::vector<std::size_t> fromRoot;
    Names(root_, true, fromRoot);
    for (std::size_t id : fromRoot) ++components_[id].count;
    for (std::size_t c = 0; c < components_.size(); ++c) {
      Component& comp = components_[c];
      comp.marked = Marked(comp);
      // Nothing is skipped here. A component that refers to itself becomes its own holder, so its
      // count cannot reach zero and it stays.
      Names(comp.map->Content[comp.entry + 1].get(), false, comp.names);
      for (std::size_t id : comp.names) ++components_[id].count;
    }
  }

  // Each pass drops the components of the prunable kinds that nothing left names; what they
  // named loses a holder and may go in the next pass. Components of the other kinds are never
  // dropped here, so what they name stays used; they are unused when nothing names them.
  void Prune() {
    auto drops = [&](std::size_t id) {
      const Component& c = components_[id];
      return c.kind < kPrunable && c.count == 0 && !c.marked && c.removedIn == 0;
    };
    std::vector<std::size_t> pass;
    // The first pass takes what has no holder from the start. If C names B and B names A, C goes
    // in pass 1, which brings B to 0 for pass 2, and A follows in pass 3.
    for (std::size_t c = 0; c < components_.size(); ++c) {
      if (drops(c)) pass.push_back(c);
    }
    int number = 0;
    while (!pass.empty()) {
      ++number;
      std::sort(pass.begin(), pass.end());
      pass.erase(std::unique(pass.begin(), pass.end()), pass.end());
      for (std::size_t id : pass) components_[id].removedIn = number;
      std::vector<std::size_t> next;
      for (std::size_t id : pass) {
        for (std::size_t t : components_[id].names) {
          Component& target = components_[t];
          if (target.removedIn != 0) continue;
          // A marked target, or one of a kind that is not prunable, may also reach 0 here; `drops`
          // keeps it out of the next pass.
          if (--target.count == 0 && drops(t)) next.push_back(t);
        }
      }
      pass = std::move(next);
    }
    // The kinds that are only reported share one number after the last dropping pass, or 1 if
    // nothing was dropped. They are judged on the final counts, so a link named solely by dropped
    // components is reported, but what it names is not released.
    ++number;
    for (Component& c : components_) {
      if (c.kind >= kPrunable && c.count == 0 && !c.marked) c.removedIn = number;
    }
  }

  const UnusedComponentsOptions& options_;
  const y::Node* root_ = nullptr;
  std::unordered_set<const y::Node*> maps_;
  std::vector<Component> components_;
  std::unordered_map<std::string, std::vector<std::size_t>> byName_;
};

}  // namespace

// Built on the first call and then shared; the views point at string literals, so they stay valid
// for the whole program.
const std::vector<std::string_view>& ComponentKinds() {
  static const std::vector<std::string_view> kinds(kKinds.begin(), kKinds.end());
  return kinds;
}

bool IsPrunableComponentKind(std::string_view kind) {
  // Searches the leading prunable run alone, so a reported-only kind and an unknown one both give
  // false.
  return std::find(kKinds.begin(), kKinds.begin() + kPrunable, kind) != kKinds.begin() + kPrunable;
}

std::vector<UnusedComponent> FindUnusedComponents(const y::NodePtr& tree, const UnusedComponentsOptions& options) {
  UsageWalk walk(tree, options);
  return walk.Run();
}

}  // namespace openapi::openapi
