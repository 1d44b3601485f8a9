// Object-by-object comparison of two OpenAPI node trees.
#include "core/changes/compare.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/openapi/openapi.h"
#include "openapi/openapi/openapi.h"
#include "openapi/system/system.h"
#include "support/slog/slog.h"
#include "support/url/url.h"
#include "support/yaml/node.h"
#include "support/yaml/yaml.h"

namespace core::changes {

namespace yaml = support::yaml;
namespace stdfs = std::filesystem;
using NodeP = const yaml::Node*;

namespace {

// Gives the prefix under which a kind's own rules are filed, which Judge joins to the subject with
// a dot: Header and "required" make "header.required". A kind without a prefix yields an empty
// view, and Judge then goes straight to the rules shared by all kinds. A rule table entry for a
// new kind is unreachable by its prefixed name until that kind has a case here.
std::string_view KindPrefix(RecordKind kind) {
  switch (kind) {
    case RecordKind::Parameter: return "parameter";
    case RecordKind::Header: return "header";
    case RecordKind::RequestBody: return "requestBody";
    case RecordKind::SecurityScheme: return "securityScheme";
    case RecordKind::Discriminator: return "discriminator";
    case RecordKind::OAuthFlow: return "oauthFlow";
    case RecordKind::Operation: return "operation";
    case RecordKind::PathItem: return "pathItem";
    default: return {};
  }
}

// Scans the rule table from its start and returns a pointer into the table, so the first of two
// rules with the same subject and event wins. Null means that no rule speaks of the pair, which
// Apply turns into a default verdict.
const BreakingRule* FindRule(std::string_view subject, ChangeEvent event) {
  for (const BreakingRule& r : kBreakingRules) {
    if (r.Event == event && r.Subject == subject) return &r;
  }
  return nullptr;
}

// Maps a schema keyword to the class it is judged by, so that one rule can serve several keywords.
// An empty view says the word is no listed keyword. KeywordEvent also relies on this answer to
// recognise upper and lower bounds.
std::string_view KeywordClass(std::string_view keyword) {
  for (const SchemaKeyword& k : kSchemaKeywords) {
    if (k.Keyword == keyword) return k.Class;
  }
  return {};
}

// Turns a rule into a verdict for one direction. A null rule is allowed and gives a default
// verdict, which lets the callers pass on a FindRule result without a test of their own.
Verdict Apply(const BreakingRule* rule, std::string_view keyword, Direction where) {
  if (rule == nullptr) return {};
  Verdict v;
  switch (where) {
    case Direction::Request: v.Level = rule->Request; break;
    case Direction::Response: v.Level = rule->Response; break;
    // Neutral, Any and Inverted name neither side, so the greater of the two levels counts. This
    // is what a component schema used both ways, or not at all, is judged by. The comparison makes
    // the order of the Level values matter.
    default: v.Level = std::max(rule->Request, rule->Response); break;
  }
  v.Id = std::string(rule->Id);
  // A star in a rule's id stands for the keyword, with spaces turned to dashes because subjects
  // may hold several words. An id "x-*-removed" judged for "enum value" becomes
  // "x-enum-value-removed". Just the first star is replaced.
  if (const auto star = v.Id.find('*'); star != std::string::npos) {
    std::string name(keyword);
    std::replace(name.begin(), name.end(), ' ', '-');
    v.Id.replace(star, 1, name);
  }
  return v;
}

// A rule of a class for a keyword that its value puts in another class (a boolean
// `exclusiveMinimum` is a flag, a number a bound).
Verdict JudgeAs(std::string_view cls, std::string_view keyword, ChangeEvent event, Direction where) {
  return Apply(FindRule(cls, event), keyword, where);
}

}  // namespace

// Looks for a rule from the most particular to the most general: first the kind's own
// ("parameter.required"), then the one for the keyword's class, then the one for the bare subject.
// The first hit ends the search, so a rule for one kind overrides the class rule, and a class rule
// hides a rule written for the keyword by its plain name.
Verdict Judge(RecordKind kind, std::string_view subject, ChangeEvent event, Direction where) {
  if (const std::string_view prefix = KindPrefix(kind); !prefix.empty()) {
    std::string particular;
    particular.reserve(prefix.size() + 1 + subject.size());
    particular.append(prefix).append(".").append(subject);
    if (const BreakingRule* r = FindRule(particular, event)) return Apply(r, subject, where);
  }
  // This step is taken for all kinds, not just schemas: a subject that happens to be spelled like
  // a schema keyword is judged by that keyword's class unless its kind has a rule of its own.
  if (const std::string_view cls = KeywordClass(subject); !cls.empty()) {
    if (const BreakingRule* r = FindRule(cls, event)) return Apply(r, subject, where);
  }
  return Apply(FindRule(subject, event), subject, where);
}

// Asks the question without an object kind. Document has no prefix in KindPrefix, so the lookup
// begins at the class rules and rules such as "header.required" are not reached.
bool IsBreaking(std::string_view subject, ChangeEvent event, Direction where) {
  return Judge(RecordKind::Document, subject, event, where).Level == Level::Breaking;
}

// Loads the model, then peels document nodes off the root until the real content is reached. Bytes
// that do not load and a top that is a list, a scalar or nothing come back as errors, so a
// successful result has a mapping as its Root. The comparison starts its walk from that node.
support::Result<ParsedDocument> ParseDocument(const support::Context& ctx, std::string_view bytes,
                                              DocumentConfiguration config) {
  auto model = core::openapi::Load(ctx, bytes);
  if (!model) return std::unexpected(model.error());
  yaml::NodePtr root = (*model)->GetRootNode();
  while (root && root->Kind == yaml::Kind::Document && !root->Content.empty()) root = root->Content.front();
  if (!root || root->Kind != yaml::Kind::Mapping) {
    return std::unexpected(support::New("the document has no mapping at its top"));
  }
  return ParsedDocument{.Model = std::move(*model), .Root = std::move(root), .Config = std::move(config)};
}

namespace {

// Aliases (and a document node) stand for the node they lead to.
NodeP Deref(NodeP n) {
  // The hop limit ends alias chains that lead back to themselves. Without it such a document would
  // keep this loop running for ever.
  for (int i = 0; n != nullptr && i < 64; ++i) {
    if (n->Kind == yaml::Kind::Alias) {
      n = n->Alias().get();
    } else if (n->Kind == yaml::Kind::Document) {
      n = n->Content.empty() ? nullptr : n->Content.front().get();
    } else {
      return n;
    }
  }
  // Reaching this line with an alias or document node still in hand means that the limit was hit,
  // and the answer is null. Callers may therefore take a non-null result to be a mapping, a
  // sequence, a scalar or another plain node.
  return n != nullptr && (n->Kind == yaml::Kind::Alias || n->Kind == yaml::Kind::Document) ? nullptr : n;
}

bool IsMapping(NodeP n) { return n != nullptr && n->Kind == yaml::Kind::Mapping; }
bool IsScalar(NodeP n) { return n != nullptr && n->Kind == yaml::Kind::Scalar; }

// Returns the value of the first entry with this key, or null when the key is missing or `map` is
// null or no mapping. Nested calls can thus be chained without tests in between. The value comes
// back as it stands in the tree: it may be an alias or hold a `$ref`, so callers apply Deref or
// Resolve to it.
NodeP Get(NodeP map, std::string_view key) {
  if (!IsMapping(map)) return nullptr;
  // Keys and values alternate in Content, and the bound `i + 1` leaves out a last key that has no
  // value.
  for (std::size_t i = 0; i + 1 < map->Content.size(); i += 2) {
    NodeP k = Deref(map->Content[i].get());
    if (IsScalar(k) && k->Value == key) return map->Content[i + 1].get();
  }
  return nullptr;
}

// The entries of a mapping in order, found by key in constant time for large mappings. Of a
// key written twice (which YAML forbids, but documents do) the first entry counts.
class Entries {
 public:
  struct Entry {
    std::string_view Key;
    NodeP KeyNode;
    NodeP Value;
  };
  // Collects the entries in document order. The keys are views into the nodes' own text, so an
  // Entries object must not outlive the tree it was built from. Null or a node of another kind
  // gives an empty list, which lets callers treat a missing map as one without entries.
  explicit Entries(NodeP map) {
    if (!IsMapping(map)) return;
    const std::size_t n = map->Content.size() / 2;
    list_.reserve(n);
    // Up to 12 entries a plain scan does the lookup and no index is built. From 13 on, each key is
    // entered in the index as well.
    if (n > 12) index_.reserve(n);
    for (std::size_t i = 0; i + 1 < map->Content.size(); i += 2) {
      NodeP k = Deref(map->Content[i].get());
      if (!IsScalar(k)) continue;
      if (n > 12) {
        // The index stores the position the entry is about to take, so this line has to come
        // before the push_back below. A failed emplace means the key was seen before, and the
        // later entry is dropped.
        if (!index_.emplace(k->Value, list_.size()).second) continue;
      } else if (Find(k->Value) != nullptr) {
        continue;
      }
      list_.push_back({k->Value, map->Content[i].get(), map->Content[i + 1].get()});
    }
  }
  const std::vector<Entry>& List() const { return list_; }
  // The pointer leads into this object's own list and is valid as long as the object lives. An
  // empty index means a small map, or one without scalar keys, and the scan covers both.
  const Entry* Find(std::string_view key) const {
    if (!index_.empty()) {
      auto it = index_.find(key);
      return it == index_.end() ? nullptr : &list_[it->second];
    }
    for (const Entry& e : list_) {
      if (e.Key == key) return &e;
    }
    return nullptr;
  }

 private:
  std::vector<Entry> list_;
  std::unordered_map<std::string_view, std::size_t> index_;
};

// Structural equality: mappings regardless of key order, scalars by text and tag. A budget
// bounds the work on documents whose aliases repeat large trees; past it the values count as
// different.
// Accepts every `$ref`: plain structural equality.
struct AnyRef {
  bool operator()(std::string_view) const { return true; }
};

// Whether the keys of two mappings stand in the same order (then their values pair by
// position, without an index); keys written twice leave it to the index.
bool SameKeyOrder(NodeP a, NodeP b) {
  // Both arguments must be mappings that Deref has already been applied to, as EqualWith makes
  // sure of. For {a, b} against {b, a} the first keys differ, the answer is false and the caller
  // pairs by key instead.
  if (a->Content.size() != b->Content.size()) return false;
  for (std::size_t i = 0; i + 1 < a->Content.size(); i += 2) {
    NodeP ka = Deref(a->Content[i].get()), kb = Deref(b->Content[i].get());
    if (!IsScalar(ka) || !IsScalar(kb) || ka->Value != kb->Value) return false;
  }
  const std::size_t n = a->Content.size() / 2;
  // Small maps are searched for repeated keys pair by pair, which needs no allocation. Larger ones
  // use a set, since the pairwise search grows with the square of the size.
  if (n <= 12) {
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (Deref(a->Content[2 * i].get())->Value == Deref(a->Content[2 * j].get())->Value) return false;
      }
    }
    return true;
  }
  std::unordered_set<std::string_view> seen;
  for (std::size_t i = 0; i < n; ++i) {
    if (!seen.insert(Deref(a->Content[2 * i].get())->Value).second) return false;
  }
  return true;
}

// Structural equality: mappings regardless of key order, scalars by text and tag; every
// `$ref` met must be one `stable` accepts. A budget bounds the work on documents whose aliases
// repeat large trees; past it the values count as different.
template <class Stable>
bool EqualWith(NodeP a, NodeP b, const Stable& stable, std::size_t& budget, int depth = 0) {
  // Both sides are dereferenced before anything else, so an alias equals a written-out copy of its
  // target. The identity test that follows makes two aliases of one node cheap.
  a = Deref(a);
  b = Deref(b);
  if (a == b) return true;
  // A lone null, unlike kinds, a spent budget and too deep a nesting all count as different.
  // Callers therefore err towards comparing further or telling a change, not towards hiding one.
  // The budget is passed by reference and shared by the whole recursion, one unit for each pair of
  // nodes entered.
  if (a == nullptr || b == nullptr || a->Kind != b->Kind || budget == 0 || depth > 256) return false;
  --budget;
  // Testing the reference text of the first side is enough: the two values are compared right
  // after, so unlike texts fail there. A `$ref` whose value is no scalar is refused too.
  auto entry = [&](std::string_view key, NodeP va, NodeP vb) {
    if (key == "$ref") {
      NodeP ra = Deref(va);
      if (!IsScalar(ra) || !stable(std::string_view(ra->Value))) return false;
    }
    return EqualWith(va, vb, stable, budget, depth + 1);
  };
  switch (a->Kind) {
    // The tag takes part, so a number 1 and a quoted "1" differ where the parser gives them
    // different tags.
    case yaml::Kind::Scalar: return a->Value == b->Value && a->Tag == b->Tag;
    case yaml::Kind::Sequence:
      if (a->Content.size() != b->Content.size()) return false;
      for (std::size_t i = 0; i < a->Content.size(); ++i) {
        if (!EqualWith(a->Content[i].get(), b->Content[i].get(), stable, budget, depth + 1)) return false;
      }
      return true;
    case yaml::Kind::Mapping: {
      if (SameKeyOrder(a, b)) {
        for (std::size_t i = 0; i + 1 < a->Content.size(); i += 2) {
          if (!entry(Deref(a->Content[i].get())->Value, a->Content[i + 1].get(), b->Content[i + 1].get())) return false;
        }
        return true;
      }
      // Reached when the keys are in another order or one is written twice. Entries drops the
      // repeats, so the sizes compared here are counts of distinct scalar keys. With equal sizes,
      // finding each key of the first side in the second proves that the second has no extra one.
      Entries eb(b);
      Entries ea(a);
      if (ea.List().size() != eb.List().size()) return false;
      for (const auto& e : ea.List()) {
        const Entries::Entry* other = eb.Find(e.Key);
        if (other == nullptr || !entry(e.Key, e.Value, other->Value)) return false;
      }
      return true;
    }
    default: return true;
  }
}

bool Equal(NodeP a, NodeP b) {
  // The limit is 4,194,304 pairs of nodes, set anew for each top-level call. Past it the values
  // count as changed.
  std::size_t budget = std::size_t{1} << 22;
  return EqualWith(a, b, AnyRef{}, budget);
}

// A compact, flow-style text of a value, cut past a few kilobytes.
void Render(NodeP n, std::string& out, int depth) {
  // Children stop being written once the text passes 4096 bytes, but a single long scalar is
  // appended whole. The final length is settled by the outermost call below, which cuts the text
  // and marks the cut.
  constexpr std::size_t kMax = 4096;
  n = Deref(n);
  if (out.size() > kMax) return;
  if (n == nullptr) return;
  // Guards against aliases that lead back into their own tree: such a loop ends in an ellipsis
  // after 64 levels instead of exhausting the stack.
  if (depth > 64) {
    out += "…";
    return;
  }
  switch (n->Kind) {
    case yaml::Kind::Scalar: out += n->Value; break;
    case yaml::Kind::Sequence:
      out += '[';
      for (std::size_t i = 0; i < n->Content.size() && out.size() <= kMax; ++i) {
        if (i > 0) out += ", ";
        Render(n->Content[i].get(), out, depth + 1);
      }
      out += ']';
      break;
    case yaml::Kind::Mapping:
      out += '{';
      for (std::size_t i = 0; i + 1 < n->Content.size() && out.size() <= kMax; i += 2) {
        if (i > 0) out += ", ";
        Render(n->Content[i].get(), out, depth + 1);
        out += ": ";
        Render(n->Content[i + 1].get(), out, depth + 1);
      }
      out += '}';
      break;
    default: break;
  }
  // The cut is left to depth 0, where the whole text is known. A nested call that cut it would
  // remove what its callers had already written.
  if (depth == 0 && out.size() > kMax) {
    out.resize(kMax);
    out += "…";
  }
}

// A mapping with a: 1 and b: [x, y] becomes "{a: 1, b: [x, y]}", and null becomes the empty
// string. Besides showing values, the result serves as a name in Identity and ListItems, where two
// values match when their texts do.
std::string Text(NodeP n) {
  std::string out;
  Render(n, out, 0);
  return out;
}

// One document the references of a side lead into: the entry document, a file or a URL.
struct Source {
  // Keeps the tree alive while raw node pointers into it circulate through the comparison.
  yaml::NodePtr Root;
  bool Remote = false;
  std::string Base;  // the folder (files) or the URL (remote) relative references resolve against
};

struct Located {
  // The document the node was written in. It has to travel with the node, because a relative
  // `$ref` further down is resolved against this source and not against the entry document.
  const Source* Src = nullptr;
  NodeP Node = nullptr;
  // ChildAt reads this to decide on the memo. It is passed on to the children of a followed node,
  // so whatever lies below a reference counts as followed too.
  bool Followed = false;  // reached through a `$ref` or an alias
};

// Follows `$ref`s of one side under its document configuration.
class Resolver {
 public:
  // Sets up the entry document as the first source. A base URL makes it remote, and relative
  // references then become URLs. Otherwise they are files below the base path, or below the
  // working directory when no path is given. Sources are handed out by address, so a Resolver has
  // to stay where it was built while Located values refer to it.
  explicit Resolver(const ParsedDocument& doc) : cfg_(doc.Config) {
    entry_.Root = doc.Root;
    if (!cfg_.BaseURL.empty()) {
      entry_.Remote = true;
      entry_.Base = cfg_.BaseURL;
      // URL resolution replaces whatever follows the last slash. With the base "/api/v1/" the
      // reference "common.yaml" gives "/api/v1/common.yaml"; without the final slash it would give
      // "/api/common.yaml".
      if (!entry_.Base.ends_with('/')) entry_.Base += '/';
    } else {
      std::error_code ec;
      stdfs::path base = cfg_.BasePath.empty() ? stdfs::path(".") : stdfs::path(cfg_.BasePath);
      stdfs::path abs = stdfs::absolute(base, ec);
      entry_.Base = (ec ? base : abs).lexically_normal().string();
      // Stays empty for a remote entry. For files this is the folder that Open holds file
      // references to, whichever file they are written in.
      folder_ = entry_.Base;
    }
  }

  const Source* Entry() const { return &entry_; }
  support::slog::Logger* Logger() const { return cfg_.Logger.get(); }

  // Follows references until a node without one is reached and returns it with its source. On
  // failure it reports the reference and returns the last node it got to, so the walk goes on with
  // the unresolved object itself. Node is null in the result just when the starting node is null
  // or an alias that leads nowhere.
  Located Resolve(Located at) {
    const NodeP start = at.Node;
    at.Node = Deref(at.Node);
    if (at.Node != start) at.Followed = true;
    // The nodes passed so far. For a reference that leads from A to B and back to A, the third
    // step finds A in the chain, reports it and returns A.
    std::vector<NodeP> chain;
    for (int hop = 0; hop < 64; ++hop) {
      NodeP ref = Get(at.Node, "$ref");
      ref = Deref(ref);
      if (!IsScalar(ref)) return at;
      if (std::find(chain.begin(), chain.end(), at.Node) != chain.end()) {
        Report(ref->Value, "circular reference");
        return at;
      }
      chain.push_back(at.Node);
      auto next = Follow(at.Src, ref->Value);
      if (!next) {
        Report(ref->Value, next.error().Message());
        return at;
      }
      if (Deref(next->Node) == nullptr) return at;
      at = Located{next->Src, Deref(next->Node), true};
    }
    return at;
  }

 private:
  void Report(const std::string& ref, const std::string& why) {
    // The insertion comes first and decides: a reference text that fails in many places is logged
    // once for each side. Two sources that use the same text share that one report.
    if (!reported_.insert(ref).second || !cfg_.Logger) return;
    cfg_.Logger->Error(support::Context{}, "unable to resolve reference",
                       {{"reference", ref}, {"error", why}});
  }

  // Splits a reference at the first '#'. "common.yaml#/components/schemas/Pet" opens "common.yaml"
  // from the folder of `src` and then walks the pointer "/components/schemas/Pet". With nothing
  // before the '#' the walk stays in `src`, and with nothing after it the root of the document is
  // the result.
  support::Result<Located> Follow(const Source* src, std::string_view ref) {
    const auto hash = ref.find('#');
    const std::string_view docPart = ref.substr(0, hash);
    const std::string_view fragment = hash == std::string_view::npos ? std::string_view() : ref.substr(hash + 1);
    const Source* target = src;
    if (!docPart.empty()) {
      auto opened = Open(src, docPart);
      if (!opened) return std::unexpected(opened.error());
      target = *opened;
    }
    NodeP node = Deref(target->Root.get());
    if (fragment.empty()) return Located{target, node, true};
    if (fragment.front() != '/') return std::unexpected(support::New("only JSON pointer fragments are followed"));
    // Percent escapes belong to the URL layer and are undone before the pointer is split into
    // tokens; the tilde escapes belong to the pointer and are undone for each token afterwards.
    auto decoded = support::url::PathUnescape(fragment);
    if (!decoded) return std::unexpected(decoded.error());
    std::string_view rest = *decoded;
    while (!rest.empty()) {
      rest.remove_prefix(1);
      const auto slash = rest.find('/');
      std::string token(rest.substr(0, slash));
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
      // The order of these two replacements matters. The token "~01" stands for the key "~1": the
      // first loop finds no "~1" in it and the second makes "~1" of it. Replacing "~0" first would
      // produce "~1" too early and end with "/".
      for (std::size_t p = token.find("~1"); p != std::string::npos; p = token.find("~1", p + 1)) token.replace(p, 2, "/");
      for (std::size_t p = token.find("~0"); p != std::string::npos; p = token.find("~0", p + 1)) token.replace(p, 2, "~");
      if (IsMapping(node)) {
        node = Deref(Get(node, token));
      } else if (node != nullptr && node->Kind == yaml::Kind::Sequence) {
        std::size_t index = 0;
        // At most nine digits are accepted, so the number fits and std::stoul has nothing to throw
        // for. Anything else, such as "-1" or "first", finds no item.
        bool ok = !token.empty() && token.size() < 10;
        for (char c : token) ok = ok && c >= '0' && c <= '9';
        if (ok) index = std::stoul(token);
        node = ok && index < node->Content.size() ? Deref(node->Content[index].get()) : nullptr;
      } else {
        node = nullptr;
      }
      if (node == nullptr) return std::unexpected(support::Errorf("nothing found at %s", std::string(ref)));
    }
    return Located{target, node, true};
  }

  // Decides whether the other document is fetched or read from disk. An http or https reference is
  // remote wherever it stands, and so is any reference written inside a remote document, so a
  // fetched document cannot lead back to local files. Each way needs its own permission from the
  // configuration, tested before Cached is called.
  support::Result<const Source*> Open(const Source* from, std::string_view docPart) {
    auto parsed = support::url::Parse(docPart);
    const bool absoluteURL = parsed && (parsed->Scheme == "http" || parsed->Scheme == "https");
    if (absoluteURL || from->Remote) {
      std::string url;
      if (absoluteURL) {
        url = parsed->String();
      } else {
        auto base = support::url::Parse(from->Base);
        if (!base || !parsed) return std::unexpected(support::Errorf("cannot resolve %s against %s", std::string(docPart), from->Base));
        url = base->ResolveReference(*parsed).String();
      }
      if (!cfg_.AllowRemoteReferences) {
        return std::unexpected(support::Errorf("remote references are not allowed: %s", url));
      }
      // The resolved URL is the cache key, so two relative spellings that resolve to one URL share
      // a single fetch. The callback runs just on the first request for that key. Statuses outside
      // 200 to 299 count as failures.
      return Cached(url, [&]() -> support::Result<std::string> {
        ::openapi::system::HTTPClient client({.Timeout = std::chrono::seconds(30)});
        ::openapi::system::Request request;
        request.URL = url;
        request.Addresses = ::openapi::system::AddressPolicy{};
        auto res = client.Do(request);
        if (!res) return std::unexpected(res.error());
        if (res->StatusCode < 200 || res->StatusCode > 299) {
          return std::unexpected(support::Errorf("fetching %s: status %d", url, res->StatusCode));
        }
        return std::move(res->Body);
      }, true);
    }
    if (!cfg_.AllowFileReferences) {
      return std::unexpected(support::Errorf("file references are not allowed: %s", std::string(docPart)));
    }
    // File names are written in URL form, so "my%20file.yaml" is turned into "my file.yaml". When
    // the text does not parse as a URL or carries a scheme, it is taken as it stands.
    std::string rel(docPart);
    if (parsed && parsed->Scheme.empty()) {
      auto unescaped = support::url::PathUnescape(parsed->Path);
      if (unescaped) rel = *unescaped;
    }
    // Works on the text of the paths. With the folder "/spec", a file in "/spec/paths" may refer
    // to "../other.yaml", which gives "/spec/other.yaml". The same reference from "/spec" itself
    // gives "/other.yaml", whose relative form begins with ".." and is refused. An absolute
    // reference replaces the base when the two are joined and meets the same test.
    const stdfs::path path = (stdfs::path(from->Base) / rel).lexically_normal();
    const stdfs::path inside = path.lexically_relative(folder_);
    if (folder_.empty() || inside.empty() || *inside.begin() == "..") {
      return std::unexpected(support::Errorf("%s lies outside %s", path.string(), folder_));
    }
    return Cached(path.string(), [&]() -> support::Result<std::string> {
      ::openapi::system::FileSystem fs;
      // The folder is handed over again at opening, since the test above has looked at names and
      // not at the file system.
      auto file = fs.OpenWithin(folder_, path.string());
      if (!file) return std::unexpected(file.error());
      return ::openapi::system::ReadAllLimited(**file, ::openapi::system::kDefaultMaxDocumentBytes);
    }, false);
  }

  // Returns the parsed document for a key and calls `read` when the key is new. Sources are held
  // through unique_ptr, so the addresses given out stay valid when the map grows.
  support::Result<const Source*> Cached(const std::string& key, const std::function<support::Result<std::string>()>& read,
                                        bool remote) {
    if (auto it = files_.find(key); it != files_.end()) {
      // An entry without a source marks an earlier failure. It is answered with an error at once,
      // so an unreachable URL costs one attempt and not one for each reference to it.
      if (!it->second) return std::unexpected(support::Errorf("%s could not be read before", key));
      return it->second.get();
    }
    // The empty slot is created before reading, and this is what records a failure: both error
    // returns below leave it null. The reference remains usable because unordered_map does not
    // move its elements.
    auto& slot = files_[key];
    auto bytes = read();
    if (!bytes) return std::unexpected(bytes.error());
    auto root = yaml::Parse(*bytes);
    if (!root) return std::unexpected(root.error());
    slot = std::make_unique<Source>();
    slot->Root = std::move(*root);
    slot->Remote = remote;
    // A fetched document keeps its full URL, since URL resolution drops the last segment by
    // itself. For a file the folder has to be taken out, because paths are simply joined to it.
    slot->Base = remote ? key : stdfs::path(key).parent_path().string();
    return slot.get();
  }

  DocumentConfiguration cfg_;
  Source entry_;
  std::string folder_;
  // Documents by URL or normalised path, with null for those that failed. The entry document is
  // not among them.
  std::unordered_map<std::string, std::unique_ptr<Source>> files_;
  std::unordered_set<std::string> reported_;
};

// How a child key of an object is compared.
struct ChildSpec {
  std::string_view Key;      // "*": every key that is neither named here nor an extension
  std::string_view Field;    // the record's field (model.h)
  Direction Dir;             // Any: the direction of the walk goes on
  std::string_view Subject;  // of an entry or object added or removed; empty: the key
};

using D = Direction;
using K = RecordKind;

// The order of the rows is the order in which Object compares the children. The webhooks row turns
// the direction round, since there the API makes the calls: what a webhook's request carries is
// judged as a response. Subjects such as "tag" name a single entry for the rules where the key
// names the whole list.
constexpr ChildSpec kDocumentSpec[] = {
    {"info", "InfoChanges", D::Any, ""},
    {"paths", "PathsChanges", D::Any, ""},
    {"tags", "TagChanges", D::Any, "tag"},
    {"externalDocs", "ExternalDocChanges", D::Any, ""},
    {"webhooks", "WebhookChanges", D::Inverted, "webhook"},
    {"servers", "ServerChanges", D::Any, "server"},
    {"security", "SecurityRequirementChanges", D::Any, "security"},
    {"components", "ComponentsChanges", D::Any, ""},
};
constexpr ChildSpec kInfoSpec[] = {{"contact", "ContactChanges", D::Any, ""}, {"license", "LicenseChanges", D::Any, ""}};
constexpr ChildSpec kPathsSpec[] = {{"*", "PathItemsChanges", D::Any, "path"}};
// Path-level parameters are fixed to the request direction, while the operations take on the
// direction of the walk. Below a webhook they thereby stay inverted until a request or response is
// reached.
constexpr ChildSpec kPathItemSpec[] = {
    {"get", "GetChanges", D::Any, "operation"},         {"put", "PutChanges", D::Any, "operation"},
    {"post", "PostChanges", D::Any, "operation"},       {"delete", "DeleteChanges", D::Any, "operation"},
    {"options", "OptionsChanges", D::Any, "operation"}, {"head", "HeadChanges", D::Any, "operation"},
    {"patch", "PatchChanges", D::Any, "operation"},     {"trace", "TraceChanges", D::Any, "operation"},
    {"servers", "ServerChanges", D::Any, "server"},     {"parameters", "ParameterChanges", D::Request, "parameter"},
};
constexpr ChildSpec kOperationSpec[] = {
    {"externalDocs", "ExternalDocChanges", D::Any, ""},
    {"parameters", "ParameterChanges", D::Request, "parameter"},
    {"responses", "ResponsesChanges", D::Response, ""},
    {"security", "SecurityRequirementChanges", D::Any, "security"},
    {"requestBody", "RequestBodyChanges", D::Request, "requestBody"},
    {"servers", "ServerChanges", D::Any, "server"},
    {"callbacks", "CallbackChanges", D::Inverted, "callback"},
};
constexpr ChildSpec kParameterSpec[] = {
    {"schema", "SchemaChanges", D::Any, ""},
    {"examples", "ExamplesChanges", D::Any, "example"},
    {"content", "ContentChanges", D::Any, "mediaType"},
};
constexpr ChildSpec kRequestBodySpec[] = {{"content", "ContentChanges", D::Any, "mediaType"}};
// "default" has a row of its own and is therefore kept out of the "*" map, which takes the status
// codes.
constexpr ChildSpec kResponsesSpec[] = {
    {"default", "DefaultChanges", D::Any, "response"},
    {"*", "ResponseChanges", D::Any, "response"},
};
constexpr ChildSpec kResponseSpec[] = {
    {"headers", "HeadersChanges", D::Any, "header"},
    {"content", "ContentChanges", D::Any, "mediaType"},
    {"links", "LinkChanges", D::Any, "link"},
};
constexpr ChildSpec kMediaTypeSpec[] = {
    {"schema", "SchemaChanges", D::Any, ""},
    {"examples", "ExampleChanges", D::Any, "example"},
    {"encoding", "EncodingChanges", D::Any, "encoding"},
};
constexpr ChildSpec kEncodingSpec[] = {{"headers", "HeaderChanges", D::Any, "header"}};
constexpr ChildSpec kHeaderSpec[] = {
    {"schema", "SchemaChanges", D::Any, ""},
    {"examples", "ExamplesChanges", D::Any, "example"},
    {"content", "ContentChanges", D::Any, "mediaType"},
};
// The rows with an empty subject are judged under their own keyword when they appear or go. Those
// with a subject are maps whose entries come and go one by one.
constexpr ChildSpec kSchemaSpec[] = {
    {"discriminator", "DiscriminatorChanges", D::Any, ""},
    {"allOf", "AllOfChanges", D::Any, ""},
    {"anyOf", "AnyOfChanges", D::Any, ""},
    {"oneOf", "OneOfChanges", D::Any, ""},
    {"not", "NotChanges", D::Any, ""},
    {"items", "ItemsChanges", D::Any, ""},
    {"properties", "SchemaPropertyChanges", D::Any, "property"},
    {"externalDocs", "ExternalDocChanges", D::Any, ""},
    {"xml", "XMLChanges", D::Any, ""},
    {"additionalProperties", "AdditionalPropertiesChanges", D::Any, ""},
    {"if", "IfChanges", D::Any, ""},
    {"else", "ElseChanges", D::Any, ""},
    {"then", "ThenChanges", D::Any, ""},
    {"propertyNames", "PropertyNamesChanges", D::Any, ""},
    {"contains", "ContainsChanges", D::Any, ""},
    {"unevaluatedItems", "UnevaluatedItemsChanges", D::Any, ""},
    {"unevaluatedProperties", "UnevaluatedPropertiesChanges", D::Any, ""},
    {"dependentSchemas", "DependentSchemasChanges", D::Any, "dependentSchema"},
    {"patternProperties", "PatternPropertiesChanges", D::Any, "patternProperty"},
    {"prefixItems", "PrefixItemsChanges", D::Any, ""},
};
constexpr ChildSpec kDiscriminatorSpec[] = {{"mapping", "MappingChanges", D::Any, "mapping"}};
// Schemas start as Neutral, and MapEntries replaces that with the direction found from their uses.
// Sections without a row here, such as responses, go through Property, which tells changed entries
// by name.
constexpr ChildSpec kComponentsSpec[] = {
    {"schemas", "SchemaChanges", D::Neutral, "component"},
    {"securitySchemes", "SecuritySchemeChanges", D::Any, "securityScheme"},
};
constexpr ChildSpec kSecuritySchemeSpec[] = {{"flows", "OAuthFlowChanges", D::Any, ""}};
constexpr ChildSpec kOAuthFlowsSpec[] = {
    {"implicit", "ImplicitChanges", D::Any, "oauthFlow"},
    {"password", "PasswordChanges", D::Any, "oauthFlow"},
    {"clientCredentials", "ClientCredentialsChanges", D::Any, "oauthFlow"},
    {"authorizationCode", "AuthorizationCodeChanges", D::Any, "oauthFlow"},
};
constexpr ChildSpec kServerSpec[] = {{"variables", "ServerVariableChanges", D::Any, "variable"}};
constexpr ChildSpec kTagSpec[] = {{"externalDocs", "ExternalDocs", D::Any, ""}};
constexpr ChildSpec kCallbackSpec[] = {{"*", "ExpressionChanges", D::Any, "expression"}};
constexpr ChildSpec kLinkSpec[] = {{"server", "ServerChanges", D::Any, ""}};

// Kinds without children give an empty span, and Object then compares all their keys as
// properties.
std::span<const ChildSpec> SpecOf(RecordKind kind) {
  switch (kind) {
    case K::Document: return kDocumentSpec;
    case K::Info: return kInfoSpec;
    case K::Paths: return kPathsSpec;
    case K::PathItem: return kPathItemSpec;
    case K::Operation: return kOperationSpec;
    case K::Parameter: return kParameterSpec;
    case K::RequestBody: return kRequestBodySpec;
    case K::Responses: return kResponsesSpec;
    case K::Response: return kResponseSpec;
    case K::MediaType: return kMediaTypeSpec;
    case K::Encoding: return kEncodingSpec;
    case K::Header: return kHeaderSpec;
    case K::Schema: return kSchemaSpec;
    case K::Discriminator: return kDiscriminatorSpec;
    case K::Components: return kComponentsSpec;
    case K::SecurityScheme: return kSecuritySchemeSpec;
    case K::OAuthFlows: return kOAuthFlowsSpec;
    case K::Server: return kServerSpec;
    case K::Tag: return kTagSpec;
    case K::Callback: return kCallbackSpec;
    case K::Link: return kLinkSpec;
    default: return {};
  }
}

// Finds what the record model says of a field: its shape and the kind of its children. Null makes
// Object and StarMap skip the table row.
const FieldInfo* FieldNamed(RecordKind kind, std::string_view name) {
  for (const FieldInfo& f : FieldsOf(kind)) {
    if (f.Name == name) return &f;
  }
  return nullptr;
}

// Kinds with this field collect their "x-" keys in a record of its own. For the others an
// extension is an ordinary property of the object.
bool HasExtensionField(RecordKind kind) { return FieldNamed(kind, "ExtensionChanges") != nullptr; }

void SetOriginal(ChangeContext& c, NodeP n) {
  // A node without a line, such as one made in memory, leaves the context untouched instead of
  // recording a position that is nowhere in the document.
  if (n == nullptr || n->Line <= 0) return;
  c.OriginalLine = n->Line;
  c.OriginalColumn = n->Column;
}
void SetNew(ChangeContext& c, NodeP n) {
  if (n == nullptr || n->Line <= 0) return;
  c.NewLine = n->Line;
  c.NewColumn = n->Column;
}

// What makes two comparisons the same. Direction takes part because it decides the verdicts, and
// Shallow because the same two schemas give less below the components than where they are used.
// Leaving either out would hand one place the record of another.
struct PairKey {
  RecordKind Kind;
  NodeP A;
  NodeP B;
  Direction Dir;
  bool Shallow;
  friend bool operator==(const PairKey&, const PairKey&) = default;
};
struct PairHash {
  std::size_t operator()(const PairKey& k) const noexcept {
    std::size_t h = std::hash<const void*>{}(k.A);
    h ^= std::hash<const void*>{}(k.B) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= static_cast<std::size_t>(k.Kind) * 31 + static_cast<std::size_t>(k.Dir) * 7 + (k.Shallow ? 1 : 0);
    return h;
  }
};

// A flag's value: absent, and anything but `true`, is false.
bool Truthy(NodeP n) {
  // The comparison is by exact text, so "True" and "yes" count as false, and a quoted "true"
  // counts as true.
  n = Deref(n);
  return IsScalar(n) && n->Value == "true";
}
bool IsBool(NodeP n) {
  n = Deref(n);
  return IsScalar(n) && (n->Value == "true" || n->Value == "false");
}

// Reads a number just when the whole text is one: "10" gives 10, while "10px" leaves characters
// over and gives nothing. The callers then fall back to the general rule instead of judging a
// bound.
std::optional<double> Number(NodeP n) {
  n = Deref(n);
  if (!IsScalar(n) || n->Value.empty()) return std::nullopt;
  const char* begin = n->Value.c_str();
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  if (end != begin + n->Value.size()) return std::nullopt;
  return v;
}

// The names of a list of texts (a schema's `required`, an operation's `tags`).
std::vector<std::pair<std::string, NodeP>> ListItems(NodeP seq) {
  // Pairs the text of each item with its node, so that a change can point to the item's own line.
  // Anything but a sequence, null included, gives an empty list.
  std::vector<std::pair<std::string, NodeP>> out;
  seq = Deref(seq);
  if (seq == nullptr || seq->Kind != yaml::Kind::Sequence) return out;
  for (const auto& item : seq->Content) out.emplace_back(Text(item.get()), item.get());
  return out;
}

bool Contains(const std::vector<std::pair<std::string, NodeP>>& items, std::string_view name) {
  return std::any_of(items.begin(), items.end(), [&](const auto& p) { return p.first == name; });
}

// Neutral, Any and Inverted come back unchanged.
Direction Flip(Direction d) {
  return d == Direction::Request ? Direction::Response : d == Direction::Response ? Direction::Request : d;
}

// The direction of a child whose table fixes one: inside a webhook or callback, request and
// response trade places.
Direction ChildDirection(Direction parent, Direction fixed) {
  // Three cases. A row with Any keeps the direction of the walk. Request and Response trade places
  // below Inverted: the responses of a webhook become Request. Whatever else the row fixes is
  // taken as it is, so a callback inside a webhook is Inverted and not turned back again.
  if (fixed == Direction::Any) return parent;
  if (parent == Direction::Inverted && (fixed == Direction::Request || fixed == Direction::Response)) {
    return Flip(fixed);
  }
  return fixed;
}

// A path with its template names left out: "/pets/{petId}" and "/pets/{id}" are one path.
std::string PathShape(std::string_view path) {
  // The braces stay as a mark of the place: "/pets/{petId}/toys" becomes "/pets/{}/toys", which
  // differs from "/pets/all/toys". After a brace that is not closed the rest of the path is left
  // out.
  std::string out;
  out.reserve(path.size());
  bool inName = false;
  for (char c : path) {
    if (inName) {
      if (c == '}') {
        inName = false;
        out += '}';
      }
      continue;
    }
    out += c;
    if (c == '{') inName = true;
  }
  return out;
}

// The position of `{name}` among the template names of `path`, or -1.
int TemplatePosition(std::string_view path, std::string_view name) {
  // In "/a/{x}/b/{y}" the name "y" is at position 1. Counting places instead of names lets
  // Identity recognise a renamed path parameter.
  int pos = 0;
  for (std::size_t open = path.find('{'); open != std::string_view::npos; open = path.find('{', open + 1)) {
    const std::size_t close = path.find('}', open);
    if (close == std::string_view::npos) break;
    if (path.substr(open + 1, close - open - 1) == name) return pos;
    ++pos;
  }
  return -1;
}

constexpr unsigned kUsedInRequest = 1;
constexpr unsigned kUsedInResponse = 2;

// Directions other than the two plain ones set no bit. A schema met while the walk is still
// Neutral or Inverted thus says nothing about its use.
unsigned UseBit(Direction d) {
  return d == Direction::Request ? kUsedInRequest : d == Direction::Response ? kUsedInResponse : 0;
}

// The reverse of UseBit for a union of bits. Both bits, and none at all, give Neutral, for which
// Apply takes the greater level.
Direction FromUses(unsigned bits) {
  return bits == kUsedInRequest ? Direction::Request : bits == kUsedInResponse ? Direction::Response
                                                                                : Direction::Neutral;
}

// The directions in which each schema of `components/schemas` is used by the paths and
// webhooks of one document, through any chain of references.
class UseCollector {
 public:
  UseCollector(Resolver& side, std::unordered_map<NodeP, unsigned>& uses) : side_(side), uses_(uses) {}

  // Registers the component schemas by their node and then walks the operations, marking those
  // nodes as it meets them. Without component schemas there is nothing to mark and the walk is
  // left out. It starts Neutral for paths and Inverted for webhooks, and gets a plain direction
  // where parameters, bodies or responses begin.
  void Run() {
    NodeP root = Deref(side_.Entry()->Root.get());
    const Entries schemas(Deref(Get(Deref(Get(root, "components")), "schemas")));
    for (const auto& e : schemas.List()) schemas_.insert(Deref(e.Value));
    if (schemas_.empty()) return;
    const Source* src = side_.Entry();
    Walk({src, Get(root, "paths"), false}, Direction::Neutral, Mode::Object, 0);
    Walk({src, Get(root, "webhooks"), false}, Direction::Inverted, Mode::Object, 0);
  }

 private:
  // What the keys of the current node mean. In an Object they are OpenAPI fields, in a Schema they
  // are keywords, and in a SchemaMap they are free names. The last keeps a property called
  // "default" or "enum" from being mistaken for the keyword and skipped.
  enum class Mode { Object, Schema, SchemaMap };
  // Direction and mode belong to the visit, so a schema reached first from a request is walked
  // again from a response. That second walk is what gives both bits to the schemas nested in it.
  struct Visit {
    NodeP Node;
    Direction Dir;
    Mode How;
    friend bool operator==(const Visit&, const Visit&) = default;
  };
  struct VisitHash {
    std::size_t operator()(const Visit& v) const noexcept {
      return std::hash<const void*>{}(v.Node) * 31 + static_cast<std::size_t>(v.Dir) * 3 + static_cast<std::size_t>(v.How);
    }
  };

  // Recursive walk that resolves each node before looking at it, so a schema is marked however
  // many references lie in between. Nothing is returned; the result grows in `uses_`.
  void Walk(Located at, Direction dir, Mode mode, int depth) {
    if (at.Node == nullptr || depth > 400) return;
    const Located r = side_.Resolve(at);
    NodeP n = r.Node;
    if (n == nullptr) return;
    // Marks a registered schema just when it is met as a schema. The key has to be the
    // dereferenced node, because EntryDirection looks it up in the same way.
    if (mode == Mode::Schema && schemas_.contains(n)) uses_[n] |= UseBit(dir);
    // Ends recursive schemas: the second arrival with the same direction and mode can add nothing
    // new. The number of visits is thereby bounded by the size of the documents.
    if (!visited_.insert({n, dir, mode}).second) return;
    if (n->Kind == yaml::Kind::Sequence) {
      // A list does not change what its items are: allOf keeps its members schemas and a parameter
      // list keeps them objects.
      for (const auto& item : n->Content) Walk({r.Src, item.get(), r.Followed}, dir, mode, depth + 1);
      return;
    }
    if (!IsMapping(n)) return;
    for (std::size_t i = 0; i + 1 < n->Content.size(); i += 2) {
      NodeP k = Deref(n->Content[i].get());
      if (!IsScalar(k)) continue;
      const std::string_view key = k->Value;
      const Located value{r.Src, n->Content[i + 1].get(), r.Followed};
      if (mode == Mode::SchemaMap) {
        Walk(value, dir, Mode::Schema, depth + 1);
        continue;
      }
      // Extensions and examples hold free data. A key called "schema" in there is no schema, so
      // they are not entered. The same reason applies to enum, const and default in a schema
      // below.
      if (key.starts_with("x-") || key == "example" || key == "examples") continue;
      if (mode == Mode::Schema) {
        if (key == "enum" || key == "const" || key == "default") continue;
        const bool map = key == "properties" || key == "patternProperties" || key == "dependentSchemas" ||
                         key == "$defs" || key == "definitions";
        Walk(value, dir, map ? Mode::SchemaMap : Mode::Schema, depth + 1);
        continue;
      }
      // These keys fix the direction for all that lies below them, by way of ChildDirection, so
      // that a webhook's request body marks its schemas as used in a response.
      if (key == "parameters" || key == "requestBody") {
        Walk(value, ChildDirection(dir, Direction::Request), Mode::Object, depth + 1);
      } else if (key == "responses") {
        Walk(value, ChildDirection(dir, Direction::Response), Mode::Object, depth + 1);
      } else if (key == "callbacks") {
        Walk(value, Direction::Inverted, Mode::Object, depth + 1);
      } else if (key == "schema") {
        Walk(value, dir, Mode::Schema, depth + 1);
      } else {
        Walk(value, dir, Mode::Object, depth + 1);
      }
    }
  }

  Resolver& side_;
  std::unordered_map<NodeP, unsigned>& uses_;
  std::unordered_set<NodeP> schemas_;
  std::unordered_set<Visit, VisitHash> visited_;
};

// The types a schema admits, as a set ("number" admits integers too); empty: any type.
std::vector<std::string> TypeSet(NodeP n) {
  std::vector<std::string> out;
  n = Deref(n);
  if (IsScalar(n)) {
    out.push_back(n->Value);
  } else if (n != nullptr && n->Kind == yaml::Kind::Sequence) {
    for (const auto& item : n->Content) {
      NodeP t = Deref(item.get());
      if (IsScalar(t)) out.push_back(t->Value);
    }
  }
  return out;
}

// Whether a schema with these types lets `type` in. {number} covers "integer", but {integer} does
// not cover "number".
bool Covers(const std::vector<std::string>& set, const std::string& type) {
  if (std::find(set.begin(), set.end(), type) != set.end()) return true;
  return type == "integer" && std::find(set.begin(), set.end(), "number") != set.end();
}

bool CoversAll(const std::vector<std::string>& set, const std::vector<std::string>& types) {
  return std::all_of(types.begin(), types.end(), [&](const std::string& t) { return Covers(set, t); });
}

// How much a schema admits when one side is not a mapping: `false` nothing, `true` (and `{}`)
// everything, any other mapping something between.
int Admits(NodeP n) {
  n = Deref(n);
  if (IsScalar(n) && n->Value == "false") return 0;
  if (IsScalar(n) && n->Value == "true") return 2;
  if (IsMapping(n)) return n->Content.empty() ? 2 : 1;
  return -1;
}

// Fills in the style that OpenAPI prescribes when none is written: "simple" for headers, "form"
// for parameters in the query or a cookie, and "simple" for the rest.
std::string EffectiveStyle(RecordKind kind, NodeP object) {
  NodeP style = Deref(Get(object, "style"));
  if (IsScalar(style)) return style->Value;
  if (kind == RecordKind::Header) return "simple";
  const std::string in = Text(Get(object, "in"));
  return in == "query" || in == "cookie" ? "form" : "simple";
}

// The value that takes effect when the key may be missing. The default of `explode` hangs on the
// style: a query parameter with neither key has the style "form" and so explodes, while one with
// `style: pipeDelimited` does not. The other flags default to false.
std::string Effective(RecordKind kind, std::string_view key, NodeP object) {
  if (key == "style") return EffectiveStyle(kind, object);
  NodeP v = Deref(Get(object, key));
  if (key == "explode") {
    if (IsBool(v)) return v->Value;
    return EffectiveStyle(kind, object) == "form" ? "true" : "false";
  }
  return Truthy(v) ? "true" : "false";
}

bool IsEmptyMapping(NodeP n) {
  n = Deref(n);
  return IsMapping(n) && n->Content.empty();
}

// Walks both trees side by side and builds the tree of records. Object compares two mappings and
// hands the children back to Child, through MapEntries and ListEntries where they stand in maps or
// lists, while Property deals with the remaining keys. A null record means "nothing to tell"
// throughout, and parents leave such children out.
class Comparer {
 public:
  Comparer(const ParsedDocument& a, const ParsedDocument& b) : left_(a), right_(b) {}

  // Starts at the two roots without going through Child, so the top of the document neither counts
  // towards the nesting depth nor enters the memo. The result is null when the documents have no
  // difference to tell.
  RecordPtr Run() {
    Located a{left_.Entry(), left_.Entry()->Root.get(), false};
    Located b{right_.Entry(), right_.Entry()->Root.get(), false};
    return Object(K::Document, a, b, D::Neutral);
  }

 private:
  // The record of a matched pair, through the memo when a reference or alias was followed.
  RecordPtr Child(RecordKind kind, Located a, Located b, Direction dir) {
    // References can chain objects deeper than any document nests them; past this depth the
    // walk stops (and says so once) rather than run out of stack.
    if (depth_ >= kMaxDepth) {
      if (!deepReported_ && left_.Logger()) {
        left_.Logger()->Error(support::Context{}, "comparison stopped at the nesting limit",
                              {{"depth", std::int64_t{kMaxDepth}}});
      }
      deepReported_ = true;
      return nullptr;
    }
    // The counter covers ChildAt with all it calls, and each level is taken back on return. It
    // thus measures the present nesting and not the number of objects compared.
    ++depth_;
    RecordPtr rec = ChildAt(kind, a, b, dir);
    --depth_;
    return rec;
  }

  // The text of a reference to a schema of the entry document's components, or null.
  const std::string* ComponentRef(Located at, const Resolver& side) const {
    // References in other files are not taken, even with the same text, since there
    // "#/components/schemas/" leads into that file and not into the entry document.
    if (at.Src != side.Entry()) return nullptr;
    NodeP ref = Deref(Get(Deref(at.Node), "$ref"));
    if (!IsScalar(ref) || !ref->Value.starts_with("#/components/schemas/")) return nullptr;
    return &ref->Value;
  }

  RecordPtr ChildAt(RecordKind kind, Located a, Located b, Direction dir) {
    // Under `components` each schema is told once, by its own entry: a reference to another
    // component that both sides make alike is that component's business.
    if (shallow_ && kind == K::Schema) {
      const std::string* ra = ComponentRef(a, left_);
      const std::string* rb = ComponentRef(b, right_);
      if (ra != nullptr && rb != nullptr && *ra == *rb) return nullptr;
      // Alike, with no reference but to other component schemas (told by their own entries):
      // nothing to tell.
      std::size_t budget = std::size_t{1} << 20;
      const auto componentRef = [](std::string_view ref) { return ref.starts_with("#/components/schemas/"); };
      // Compares without following references, which is cheap next to a full walk. Two schemas
      // alike in text can still differ through a reference into another file, so this shortcut
      // holds just for references to components, whose own entries tell their changes. If the
      // budget runs out the full comparison follows.
      if (a.Src == left_.Entry() && b.Src == right_.Entry() && EqualWith(a.Node, b.Node, componentRef, budget)) {
        return nullptr;
      }
    }
    a = left_.Resolve(a);
    b = right_.Resolve(b);
    // Schemas are always kept: a component's own schema is met again through the references
    // of its properties.
    if (!a.Followed && !b.Followed && kind != K::Schema) return Object(kind, a, b, dir);
    const PairKey key{kind, a.Node, b.Node, dir, shallow_};
    // The null entry made below is what ends recursion. For a tree schema whose `children` refer
    // back to it, the inner meeting finds null and counts as unchanged; the real difference is
    // told once, in the outer record that is still being built.
    if (auto it = memo_.find(key); it != memo_.end()) return it->second;  // null while in progress
    memo_.emplace(key, nullptr);
    RecordPtr rec = Object(kind, a, b, dir);
    // Looked up again on purpose: the nested comparisons may have added entries, and growth of the
    // map invalidates iterators.
    memo_[key] = rec;
    return rec;
  }

  void Add(ChangeRecord& rec, int type, std::string property, std::string original, std::string modified,
           Verdict verdict, NodeP origNode, NodeP newNode) {
    // Builds the change from texts that the callers have already prepared. For something added,
    // the old node is by convention the parent or list it was missing from, and for something
    // removed the new node is, so that a change can point to a place in both documents.
    Change c;
    SetOriginal(c.Context, origNode);
    SetNew(c.Context, newNode);
    c.ChangeType = type;
    c.Property = std::move(property);
    c.Original = std::move(original);
    c.New = std::move(modified);
    c.Breaking = verdict.Level == Level::Breaking;
    c.RuleId = std::move(verdict.Id);
    c.Level = verdict.Level;
    rec.PropertyChanges.Changes.push_back(std::move(c));
  }

  // An object added or removed under `rec` (an entry of a map or list, or a child object).
  void AddedObject(ChangeRecord& rec, std::string_view subject, const std::string& name, NodeP keyNode, Located value,
                   NodeP parentOld, Direction dir) {
    std::string s(subject.empty() ? name : subject);
    NodeP resolved = right_.Resolve(value).Node;
    // Sharpens the subject by what the value turns out to be behind its references, as the rules
    // set a new required parameter apart from an optional one. A path parameter counts as required
    // whatever it says, since the URL cannot be filled in without it.
    if (s == "parameter" && (Truthy(Get(resolved, "required")) || Text(Get(resolved, "in")) == "path")) {
      s = "required parameter";
    } else if (s == "requestBody" && Truthy(Get(resolved, "required"))) {
      s = "required requestBody";
    } else if (s == "header" && Truthy(Get(resolved, "required"))) {
      s = "required header";
    }
    Add(rec, ObjectAdded, name, "", name, Judge(rec.Kind, s, ChangeEvent::Added, dir), parentOld,
        keyNode != nullptr ? keyNode : value.Node);
  }
  void RemovedObject(ChangeRecord& rec, std::string_view subject, const std::string& name, NodeP keyNode, Located value,
                     NodeP parentNew, Direction dir) {
    std::string s(subject.empty() ? name : subject);
    NodeP resolved = left_.Resolve(value).Node;
    if (s == "requestBody" && Truthy(Get(resolved, "required"))) {
      s = "required requestBody";
    } else if (s == "response" && name.starts_with('2')) {
      s = "success response";
    } else if (s == "property" && Truthy(Get(resolved, "writeOnly"))) {
      s = "write-only property";
    }
    Add(rec, ObjectRemoved, name, name, "", Judge(rec.Kind, s, ChangeEvent::Removed, dir),
        keyNode != nullptr ? keyNode : value.Node, parentNew);
  }

  // Compares two nodes of one kind that were already resolved. It first goes through the children
  // named in the kind's table, then through the remaining keys as properties, and returns null if
  // nothing was found. Both nodes may be null or no mapping, in which case they are compared as
  // whole values.
  RecordPtr Object(RecordKind kind, Located a, Located b, Direction dir) {
    RecordPtr rec = NewRecord(kind);
    if (!IsMapping(a.Node) || !IsMapping(b.Node)) {
      if (!Equal(a.Node, b.Node)) {
        Verdict verdict;
        // From `true` to a schema with keywords goes from 2 to 1 and is Narrowed; from `false` to
        // `true` goes from 0 to 2 and is Widened. `true` against `{}` is 2 on both sides: the text
        // has changed and is recorded, but with a default verdict.
        const int was = Admits(a.Node), now = Admits(b.Node);
        if (kind == K::Schema && was >= 0 && now >= 0 && was != now) {
          verdict = Judge(kind, "boolean schema", now < was ? ChangeEvent::Narrowed : ChangeEvent::Widened, dir);
        }
        Add(*rec, Modified, "value", Text(a.Node), Text(b.Node), std::move(verdict), a.Node, b.Node);
      }
      return rec->PropertyChanges.Changes.empty() ? nullptr : rec;
    }
    // The components section is walked shallowly (see ChildAt) and only there.
    const bool wasShallow = shallow_;
    if (kind == K::Components) shallow_ = true;
    // Puts the flag back on every way out of the function. Nested calls see it set, and once the
    // components are done the rest of the document is compared in full depth again.
    struct Restore {
      bool& flag;
      bool value;
      ~Restore() { flag = value; }
    } restore{shallow_, wasShallow};

    const Entries ea(a.Node), eb(b.Node);
    const auto spec = SpecOf(kind);
    const ChildSpec* star = nullptr;
    for (const ChildSpec& s : spec) {
      if (s.Key == "*") star = &s;
    }
    // Finds the row that is in charge of a key: the one that names it, or else the "*" row for
    // keys that are not extensions. It is used twice, to fill the "*" map and to keep these keys
    // out of the property pass, so no key is told in both.
    auto childOf = [&](std::string_view key) -> const ChildSpec* {
      for (const ChildSpec& s : spec) {
        if (s.Key == key) return &s;
      }
      if (star != nullptr && !key.starts_with("x-")) return star;
      return nullptr;
    };
    const bool extField = HasExtensionField(kind);
    RecordPtr ext;
    auto extRecord = [&]() -> ChangeRecord& {
      if (!ext) ext = NewRecord(K::Extensions);
      return *ext;
    };

    // The children the kind's child table names, in the table's order (the record's order);
    // "*" entries form one map.
    for (const ChildSpec& s : spec) {
      const Direction childDir = ChildDirection(dir, s.Dir);
      if (&s == star) {
        StarMap(*rec, s, ea, eb, a, b, childDir, [&](std::string_view key) { return childOf(key) == star; });
        continue;
      }
      const Entries::Entry* ka = ea.Find(s.Key);
      const Entries::Entry* kb = eb.Find(s.Key);
      // An operation without security of its own has the document's.
      Entries::Entry inheritedA{}, inheritedB{};
      // Applies just when one side alone has security. The other side then gets the list it
      // inherits from the top of its document, and the two lists are compared as if both were
      // written out. If neither has its own, a change of the document's list is told there and not
      // once for each operation.
      if (kind == K::Operation && s.Key == "security" && (ka == nullptr) != (kb == nullptr)) {
        if (ka == nullptr) {
          if (NodeP top = Get(Deref(left_.Entry()->Root.get()), "security")) {
            inheritedA = {"security", nullptr, top};
            ka = &inheritedA;
          }
        } else if (NodeP top = Get(Deref(right_.Entry()->Root.get()), "security")) {
          inheritedB = {"security", nullptr, top};
          kb = &inheritedB;
        }
      }
      if (ka == nullptr && kb == nullptr) continue;
      const FieldInfo* field = FieldNamed(kind, s.Field);
      if (field == nullptr) continue;
      // A missing list or map is an empty one: its entries are told one by one. A schema's
      // list of subschemas that appears or goes is one change of the keyword.
      const bool collection = field->Shape == FieldShape::List || field->Shape == FieldShape::Map;
      const bool wholeKeyword = kind == K::Schema && field->Shape == FieldShape::List;
      static const Entries::Entry kNone{"", nullptr, nullptr};
      if (collection && !wholeKeyword && ka == nullptr) ka = &kNone;
      if (collection && !wholeKeyword && kb == nullptr) kb = &kNone;
      if (ka == nullptr) {
        AddedObject(*rec, s.Subject.empty() ? s.Key : s.Subject, std::string(s.Key), kb->KeyNode,
                    {b.Src, kb->Value, b.Followed}, a.Node, childDir);
        continue;
      }
      if (kb == nullptr) {
        RemovedObject(*rec, s.Subject.empty() ? s.Key : s.Subject, std::string(s.Key), ka->KeyNode,
                      {a.Src, ka->Value, a.Followed}, b.Node, childDir);
        continue;
      }
      Located ca{a.Src, ka->Value, a.Followed}, cb{b.Src, kb->Value, b.Followed};
      switch (field->Shape) {
        // The child hangs in the record just when it holds a change, so an unchanged child leaves
        // no trace.
        case FieldShape::One: {
          RecordPtr child = Child(field->Kind, ca, cb, childDir);
          if (child) rec->Field(s.Field).One = std::move(child);
          break;
        }
        case FieldShape::Map: {
          const Entries ma(Deref(ka->Value)), mb(Deref(kb->Value));
          MapEntries(*rec, s, field->Kind, ma, mb, ca, cb, childDir, [](std::string_view) { return true; },
                     kind == K::Schema && s.Key == "properties" ? Deref(Get(b.Node, "required")) : nullptr);
          break;
        }
        case FieldShape::List: ListEntries(*rec, s, field->Kind, ca, cb, childDir); break;
        case FieldShape::Plain: PlainMap(*rec, s, ka->Value, kb->Value, childDir); break;
      }
    }

    // Properties and extensions, in the order of the original, then those only in the new.
    auto property = [&](std::string_view key, const Entries::Entry* pa, const Entries::Entry* pb) {
      if (childOf(key) != nullptr) return;
      const bool isExt = key.starts_with("x-") && extField;
      ChangeRecord& target = isExt ? extRecord() : *rec;
      Property(target, kind, key, pa, pb, a, b, dir, isExt);
    };
    for (const auto& e : ea.List()) property(e.Key, &e, eb.Find(e.Key));
    for (const auto& e : eb.List()) {
      if (ea.Find(e.Key) == nullptr) property(e.Key, nullptr, &e);
    }
    // Attached after both loops, when it is known whether the extensions gave any change.
    if (ext && !ext->PropertyChanges.Changes.empty()) rec->Field("ExtensionChanges").One = ext;

    // The existence of a field proves nothing, since PlainMap asks for its field before it knows
    // of a change. Each field is therefore looked into, and a record without content becomes null.
    bool any = !rec->PropertyChanges.Changes.empty();
    for (const FieldValue& f : rec->Fields) {
      any = any || f.One || (f.List && !f.List->empty()) || (f.Map && !f.Map->empty()) || !f.Plain.empty();
    }
    return any ? rec : nullptr;
  }

  // A change of a flag, a bound or a type: the event the rules judge, or nothing when the two
  // values mean the same. Returns false for keys that are none of these.
  bool KeywordEvent(RecordKind kind, std::string_view key, NodeP va, NodeP vb, Verdict& verdict, bool& same,
                    Direction dir) {
    static constexpr std::string_view kFlags[] = {"deprecated", "nullable", "readOnly", "writeOnly", "uniqueItems"};
    const bool flag = std::find(std::begin(kFlags), std::end(kFlags), key) != std::end(kFlags);
    const bool exclusive = key == "exclusiveMinimum" || key == "exclusiveMaximum";
    // Flags are compared by their meaning. A missing `nullable` and `nullable: false` are the
    // same, so adding the latter sets `same` and gets a default verdict. An exclusive bound comes
    // here if either side is a boolean; with numbers on both sides it is handled as a bound
    // further down.
    if (flag || (exclusive && (IsBool(va) || IsBool(vb)) && kind == K::Schema)) {
      const bool was = Truthy(va), now = Truthy(vb);
      same = was == now;
      if (!same) {
        const ChangeEvent ev = now ? ChangeEvent::Enabled : ChangeEvent::Disabled;
        verdict = exclusive ? JudgeAs("constraint flag", key, ev, dir) : Judge(kind, key, ev, dir);
      }
      return true;
    }
    if (kind != K::Schema) return false;
    if (key == "type") {
      const auto ta = TypeSet(va), tb = TypeSet(vb);
      ChangeEvent ev;
      // An empty set stands for "any type", so a type that appears is judged as Added and one that
      // goes as Removed, not as a change between sets.
      if (ta.empty() && tb.empty()) {
        same = true;
        return true;
      }
      if (ta.empty()) {
        ev = ChangeEvent::Added;
      } else if (tb.empty()) {
        ev = ChangeEvent::Removed;
      } else {
        // From integer to number, {number} covers {integer} but not the other way round, which
        // makes Widened. From [string, null] to string is Narrowed, and from string to boolean
        // neither holds, which makes Modified. If both hold, the sets admit the same and just the
        // spelling has changed.
        const bool widened = CoversAll(tb, ta), narrowed = CoversAll(ta, tb);
        if (widened && narrowed) {
          same = true;
          return true;
        }
        ev = widened ? ChangeEvent::Widened : narrowed ? ChangeEvent::Narrowed : ChangeEvent::Modified;
      }
      verdict = Judge(kind, key, ev, dir);
      return true;
    }
    const std::string_view cls = KeywordClass(key);
    const bool bound = cls == "upper bound" || cls == "lower bound";
    if (!bound && key != "multipleOf") return false;
    if (va == nullptr || vb == nullptr) return false;  // added or removed: the general rule
    const auto na = Number(va), nb = Number(vb);
    if (!na || !nb) return false;
    // 10 and 10.0 differ as texts and so got this far, but they set the same bound.
    if (*na == *nb) {
      same = true;
      return true;
    }
    ChangeEvent ev = *nb > *na ? ChangeEvent::Increased : ChangeEvent::Decreased;
    if (key == "multipleOf") {
      // If the new step is a multiple of the old one, fewer values pass: from 2 to 4 is Narrowed,
      // from 4 to 2 is Widened, and from 2 to 3 is Modified. The tolerance is needed for decimals,
      // where 0.3 / 0.1 comes out as 2.9999999999999996.
      auto whole = [](double x) { return x > 0 && std::abs(x - std::round(x)) < 1e-9; };
      ev = *na != 0 && whole(*nb / *na)   ? ChangeEvent::Narrowed
           : *nb != 0 && whole(*na / *nb) ? ChangeEvent::Widened
                                          : ChangeEvent::Modified;
    }
    verdict = Judge(kind, key, ev, dir);
    return true;
  }

  // Compares one key that is not a child object. The special cases come first and each returns
  // when it has dealt with the key; what is left reaches the general rule at the end. `pa` or `pb`
  // is null when that side lacks the key, and a change then points to the parent on that side.
  void Property(ChangeRecord& rec, RecordKind kind, std::string_view key, const Entries::Entry* pa,
                const Entries::Entry* pb, Located a, Located b, Direction dir, bool isExt) {
    const NodeP parentA = a.Node, parentB = b.Node;
    const std::string name(key);
    // These lists are sets of names, so each value is told on its own and their order does not
    // count. In a security requirement every key is such a list: the scheme's name with its
    // scopes.
    const bool multi = (kind == K::Schema && (key == "enum" || key == "required")) ||
                       (kind == K::Operation && key == "tags") || (kind == K::ServerVariable && key == "enum") ||
                       kind == K::SecurityRequirement;
    if (!isExt && multi) {
      ValueList(rec, kind, name, pa ? pa->Value : nullptr, pb ? pb->Value : nullptr, a, b, dir);
      return;
    }
    if (!isExt && kind == K::Schema && key == "dependentRequired") {
      DependentRequired(rec, pa ? pa->Value : nullptr, pb ? pb->Value : nullptr, parentA, parentB, dir);
      return;
    }
    if (!isExt && kind == K::OAuthFlow && key == "scopes") {
      // Scopes are compared by name alone. A scope that goes is judged by the rules, and one that
      // is added is recorded with a default verdict.
      const Entries sa(Deref(pa ? pa->Value : nullptr)), sb(Deref(pb ? pb->Value : nullptr));
      for (const auto& e : sa.List()) {
        if (sb.Find(e.Key) == nullptr) {
          Add(rec, PropertyRemoved, "scopes", std::string(e.Key), "", Judge(kind, "scopes", ChangeEvent::Removed, dir),
              e.KeyNode, parentB);
        }
      }
      for (const auto& e : sb.List()) {
        if (sa.Find(e.Key) == nullptr) Add(rec, PropertyAdded, "scopes", "", std::string(e.Key), {}, parentA, e.KeyNode);
      }
      return;
    }
    // The other sections of the components (responses, parameters, ...) are compared where
    // they are used; here each entry is told once, by its section and name.
    if (!isExt && kind == K::Components &&
        (pa == nullptr || IsMapping(Deref(pa->Value))) && (pb == nullptr || IsMapping(Deref(pb->Value)))) {
      const Entries sa(Deref(pa ? pa->Value : nullptr)), sb(Deref(pb ? pb->Value : nullptr));
      for (const auto& e : sa.List()) {
        const Entries::Entry* other = sb.Find(e.Key);
        // The section and the name together, as in "responses/NotFound", since all these changes
        // land in the one record of the components.
        const std::string prop = name + "/" + std::string(e.Key);
        if (other == nullptr) {
          Add(rec, ObjectRemoved, prop, std::string(e.Key), "", {}, e.KeyNode, pb ? Deref(pb->Value) : parentB);
        } else if (!Equal(e.Value, other->Value)) {
          Add(rec, Modified, prop, "", "", {}, e.Value, other->Value);
        }
      }
      for (const auto& e : sb.List()) {
        if (sa.Find(e.Key) == nullptr) {
          Add(rec, ObjectAdded, name + "/" + std::string(e.Key), "", std::string(e.Key), {},
              pa ? Deref(pa->Value) : parentA, e.KeyNode);
        }
      }
      return;
    }
    if (!isExt && key == "required" && (kind == K::Parameter || kind == K::Header || kind == K::RequestBody)) {
      // Compared by effect: a missing mark means false, so writing `required: false` where nothing
      // stood is no change. The type still tells what happened to the key. `required: true` where
      // nothing stood is recorded as added, with the texts "false" and "true".
      const bool was = pa != nullptr && Truthy(pa->Value);
      const bool now = pb != nullptr && Truthy(pb->Value);
      if (was == now) return;
      const int type = pa == nullptr ? PropertyAdded : pb == nullptr ? PropertyRemoved : Modified;
      Add(rec, type, name, was ? "true" : "false", now ? "true" : "false",
          Judge(kind, "required", now ? ChangeEvent::MadeRequired : ChangeEvent::MadeOptional, dir),
          pa ? pa->Value : parentA, pb ? pb->Value : parentB);
      return;
    }
    // How a parameter or header is serialised, by its effective values (defaults filled in).
    if (!isExt && (kind == K::Parameter || kind == K::Header) &&
        (key == "style" || key == "explode" || key == "allowReserved" || key == "allowEmptyValue")) {
      // A query parameter that gains `style: form` had that style before. The change is recorded,
      // because the document differs, but with a default verdict. If the effective value does
      // change, from "form" to "spaceDelimited" for example, the rules are asked.
      const std::string was = Effective(kind, key, parentA), now = Effective(kind, key, parentB);
      if (pa != nullptr && pb != nullptr && Equal(pa->Value, pb->Value)) return;
      const int type = pa == nullptr ? PropertyAdded : pb == nullptr ? PropertyRemoved : Modified;
      Add(rec, type, name, pa ? Text(pa->Value) : "", pb ? Text(pb->Value) : "",
          was == now ? Verdict{} : Judge(kind, key, ChangeEvent::Modified, dir), pa ? pa->Value : parentA,
          pb ? pb->Value : parentB);
      return;
    }
    if (isExt) {
      if (pa != nullptr && pb != nullptr) {
        if (!Equal(pa->Value, pb->Value)) Add(rec, Modified, name, Text(pa->Value), Text(pb->Value), {}, pa->Value, pb->Value);
      } else if (pb != nullptr) {
        Add(rec, PropertyAdded, name, "", Text(pb->Value), {}, parentA, pb->KeyNode);
      } else if (pa != nullptr) {
        Add(rec, PropertyRemoved, name, Text(pa->Value), "", {}, pa->KeyNode, parentB);
      }
      return;
    }
    NodeP va = pa ? pa->Value : nullptr, vb = pb ? pb->Value : nullptr;
    if (va != nullptr && vb != nullptr && Equal(va, vb)) return;
    const int type = va == nullptr ? PropertyAdded : vb == nullptr ? PropertyRemoved : Modified;
    // A key present on both sides is shown at its two values. One that was added or removed is
    // shown at the key on the side that has it and at the parent on the side that lacks it.
    NodeP origNode = va != nullptr ? (vb != nullptr ? va : pa->KeyNode) : parentA;
    NodeP newNode = vb != nullptr ? (va != nullptr ? vb : pb->KeyNode) : parentB;
    Verdict verdict;
    bool same = false;
    // KeywordEvent gets the first say, as it can tell the sense of a change, such as widened or
    // increased. If it declines, the general event follows from which sides have the key. A
    // difference in spelling alone, "string" against [string], is still added below, with a
    // default verdict.
    if (!KeywordEvent(kind, key, va, vb, verdict, same, dir)) {
      const ChangeEvent ev = type == Modified ? ChangeEvent::Modified
                             : type == PropertyAdded ? ChangeEvent::Added
                                                     : ChangeEvent::Removed;
      verdict = Judge(kind, key, ev, dir);
    } else if (same) {
      verdict = {};
    }
    Add(rec, type, name, va ? Text(va) : "", vb ? Text(vb) : "", std::move(verdict), origNode, newNode);
  }

  // Whether the property `name` of a schema is marked `flag` (readOnly, writeOnly).
  bool PropertyFlag(Resolver& side, Located schema, std::string_view name, std::string_view flag) {
    // Looks through a reference, so a property that is just a `$ref` is judged by the flags of the
    // schema it leads to. The property has to stand directly in the schema's own `properties`.
    NodeP prop = Get(Deref(Get(schema.Node, "properties")), name);
    if (prop == nullptr) return false;
    return Truthy(Get(side.Resolve({schema.Src, prop, schema.Followed}).Node, flag));
  }

  // Values of a list compared as a set: enum values, required property names, tags, the
  // scopes of a security requirement.
  void ValueList(ChangeRecord& rec, RecordKind kind, const std::string& name, NodeP la, NodeP lb, Located a, Located b,
                 Direction dir) {
    const NodeP parentA = a.Node, parentB = b.Node;
    // A list counts as present just when it is a sequence. An enum that appears with three values
    // is thereby one change of the keyword and not three added values, which the rules could take
    // for a widening.
    const bool hadList = Deref(la) != nullptr && Deref(la)->Kind == yaml::Kind::Sequence;
    const bool hasList = Deref(lb) != nullptr && Deref(lb)->Kind == yaml::Kind::Sequence;
    // An enum that appears narrows the values to its own; one that goes lets every value in.
    if (kind == K::Schema && name == "enum" && hadList != hasList) {
      if (hasList) {
        Add(rec, PropertyAdded, name, "", Text(lb), Judge(kind, "enum", ChangeEvent::Added, dir), parentA, Deref(lb));
      } else {
        Add(rec, PropertyRemoved, name, Text(la), "", Judge(kind, "enum", ChangeEvent::Removed, dir), Deref(la), parentB);
      }
      return;
    }
    const auto va = ListItems(la), vb = ListItems(lb);
    // The sets hold views into the strings of `va` and `vb`, which therefore must stay alive and
    // unchanged until the end of the function.
    std::unordered_set<std::string_view> inA, inB;
    for (const auto& item : va) inA.insert(item.first);
    for (const auto& item : vb) inB.insert(item.first);
    const bool requiredList = kind == K::Schema && name == "required";
    // Sets the word the rules know a single value by. An operation's tags keep the name of the
    // key.
    std::string_view subject = name;
    if (kind == K::Schema && name == "enum") subject = "enum value";
    if (kind == K::SecurityRequirement) subject = "scope";
    if (kind == K::ServerVariable) subject = "variable enum value";
    const std::string property = kind == K::SecurityRequirement ? name + " scopes" : name;
    // A property added or removed together with its required mark is told once, as the
    // property's change.
    const Entries propsA(Deref(Get(parentA, "properties"))), propsB(Deref(Get(parentB, "properties")));
    for (const auto& [value, node] : va) {
      if (inB.contains(value)) continue;
      // The name must be known as a property before and be gone after. A name that is required
      // without being declared in `properties` is still told here.
      if (requiredList && propsA.Find(value) != nullptr && propsB.Find(value) == nullptr) continue;
      Verdict verdict;
      if (requiredList) {
        // A property the client never receives may stop being required of responses.
        const bool writeOnly = PropertyFlag(left_, a, value, "writeOnly");
        verdict = Judge(kind, writeOnly ? "write-only required" : "required", ChangeEvent::MadeOptional, dir);
      } else {
        verdict = Judge(kind, subject, ChangeEvent::Removed, dir);
      }
      Add(rec, PropertyRemoved, property, value, "", std::move(verdict), node, lb != nullptr ? Deref(lb) : parentB);
    }
    for (const auto& [value, node] : vb) {
      if (inA.contains(value)) continue;
      if (requiredList && propsB.Find(value) != nullptr && propsA.Find(value) == nullptr) continue;
      Verdict verdict;
      if (requiredList) {
        // A client never sends a read-only property, required or not.
        const bool readOnly = PropertyFlag(right_, b, value, "readOnly");
        verdict = Judge(kind, readOnly ? "read-only required" : "required", ChangeEvent::MadeRequired, dir);
      } else {
        verdict = Judge(kind, subject, ChangeEvent::Added, dir);
      }
      Add(rec, PropertyAdded, property, "", value, std::move(verdict), la != nullptr ? Deref(la) : parentA, node);
    }
  }

  // `dependentRequired`: property name → names that become required with it.
  void DependentRequired(ChangeRecord& rec, NodeP ma, NodeP mb, NodeP parentA, NodeP parentB, Direction dir) {
    const Entries ea(Deref(ma)), eb(Deref(mb));
    // Two sides without entries may still differ, say when one of them is no mapping. This is told
    // as a single change of the whole keyword.
    if (ea.List().empty() && eb.List().empty()) {
      if (!Equal(ma, mb)) Add(rec, Modified, "dependentRequired", Text(ma), Text(mb), {}, ma, mb);
      return;
    }
    auto judge = [&](ChangeEvent ev) { return Judge(K::Schema, "dependentRequired entry", ev, dir); };
    for (const auto& e : ea.List()) {
      const Entries::Entry* other = eb.Find(e.Key);
      const auto names = ListItems(e.Value);
      // A key that is gone from the new map has no names left there, so all its old names are told
      // as removed by the same loop.
      const auto now = other ? ListItems(other->Value) : decltype(names){};
      for (const auto& [n, node] : names) {
        if (!Contains(now, n)) {
          Add(rec, PropertyRemoved, "dependentRequired/" + std::string(e.Key), n, "", judge(ChangeEvent::Removed), node,
              other ? Deref(other->Value) : (mb ? Deref(mb) : parentB));
        }
      }
      for (const auto& [n, node] : now) {
        if (!Contains(names, n)) {
          Add(rec, PropertyAdded, "dependentRequired/" + std::string(e.Key), "", n, judge(ChangeEvent::Added),
              Deref(e.Value), node);
        }
      }
    }
    // Just the keys that the first loop did not see. A key with two names gives two additions.
    for (const auto& e : eb.List()) {
      if (ea.Find(e.Key) != nullptr) continue;
      for (const auto& [n, node] : ListItems(e.Value)) {
        Add(rec, PropertyAdded, "dependentRequired/" + std::string(e.Key), "", n, judge(ChangeEvent::Added),
            ma ? Deref(ma) : parentA, node);
      }
    }
  }

  template <class Pred>
  void StarMap(ChangeRecord& rec, const ChildSpec& s, const Entries& ea, const Entries& eb, Located a, Located b,
               Direction dir, Pred inMap) {
    // The entries of the "*" map are keys of the object itself, so the object's own entries and
    // position are passed on and `inMap` filters out the keys that other rows or extensions take.
    const FieldInfo* field = FieldNamed(rec.Kind, s.Field);
    if (field == nullptr) return;
    MapEntries(rec, s, field->Kind, ea, eb, a, b, dir, inMap, nullptr);
  }

  // The direction of one entry of a map: a component schema is judged by the directions its
  // uses take (in either document).
  static bool ByUses(const ChangeRecord& rec, const ChildSpec& s) {
    return rec.Kind == K::Components && s.Key == "schemas";
  }

  // The uses of the components are found once, when the first changed component needs them.
  void EnsureUses() {
    if (usesKnown_) return;
    // Set before the collectors run. Each walk covers all operations of its document, which is why
    // it is put off until a component has in fact changed.
    usesKnown_ = true;
    UseCollector(left_, usesA_).Run();
    UseCollector(right_, usesB_).Run();
  }

  // Joins the uses from both documents: a schema used in requests before and in responses now has
  // both bits and becomes Neutral. One that no operation reaches becomes Neutral as well and is
  // judged by the greater level.
  Direction EntryDirection(const ChangeRecord& rec, const ChildSpec& s, NodeP va, NodeP vb, Direction dir) {
    if (!ByUses(rec, s)) return dir;
    EnsureUses();
    unsigned bits = 0;
    if (auto it = usesA_.find(Deref(va)); it != usesA_.end()) bits |= it->second;
    if (auto it = usesB_.find(Deref(vb)); it != usesB_.end()) bits |= it->second;
    return FromUses(bits);
  }

  template <class Pred>
  void MapEntries(ChangeRecord& rec, const ChildSpec& s, RecordKind childKind, const Entries& ma, const Entries& mb,
                  Located a, Located b, Direction dir, Pred inMap, NodeP requiredB) {
    // Collected here and moved into the record at the end, so a map without changes creates no
    // field in it.
    RecordMap out;
    // Webhooks added or removed are told under their own name, so that they count as
    // webhooks.
    const bool ownRecords = rec.Kind == K::Document;
    // Gives an entry of the document's own map a record under its key. The reference stays good
    // while `out` grows, because the record lives behind a pointer.
    auto holder = [&](const std::string& key) -> ChangeRecord& {
      out.emplace_back(key, NewRecord(childKind));
      return *out.back().second;
    };
    // Paths that differ only in the names of their template parameters are one path.
    const bool paths = rec.Kind == K::Paths && childKind == K::PathItem;
    std::unordered_map<std::string, std::vector<const Entries::Entry*>> shapes;
    std::unordered_set<const Entries::Entry*> taken;
    if (paths) {
      for (const auto& e : mb.List()) {
        // Candidates for a renamed path are the new paths whose exact text the old document lacks.
        // An exact match thus takes precedence over one by shape.
        if (inMap(e.Key) && ma.Find(e.Key) == nullptr) shapes[PathShape(e.Key)].push_back(&e);
      }
      // Reversed so that pop_back hands out the candidates in document order when several paths
      // share a shape.
      for (auto& [shape, list] : shapes) std::reverse(list.begin(), list.end());
    }
    for (const auto& e : ma.List()) {
      if (!inMap(e.Key)) continue;
      const Entries::Entry* other = mb.Find(e.Key);
      if (other == nullptr && paths) {
        // "/pets/{petId}" finds "/pets/{id}" under the shape "/pets/{}". Removing the candidate
        // from the list keeps a second old path from being paired with it, and `taken` keeps it
        // from being told as added below.
        if (auto it = shapes.find(PathShape(e.Key)); it != shapes.end() && !it->second.empty()) {
          other = it->second.back();
          it->second.pop_back();
          taken.insert(other);
        }
      }
      if (other == nullptr) {
        RemovedObject(ownRecords ? holder(std::string(e.Key)) : rec, s.Subject, std::string(e.Key), e.KeyNode,
                      {a.Src, e.Value, a.Followed}, b.Node, dir);
        continue;
      }
      // Identity needs both templates while the parameters below this path are matched. They are
      // put back afterwards, so nothing compared later is matched against a path it does not
      // belong to.
      const std::string savedA = templateA_, savedB = templateB_;
      if (paths) {
        templateA_ = std::string(e.Key);
        templateB_ = std::string(other->Key);
      }
      const Located ca{a.Src, e.Value, a.Followed}, cb{b.Src, other->Value, b.Followed};
      RecordPtr child = Child(childKind, ca, cb, dir);
      // A changed component is compared again in the directions of its uses; an unchanged one
      // needs none.
      if (child && ByUses(rec, s)) {
        const Direction used = EntryDirection(rec, s, e.Value, other->Value, dir);
        // The second comparison takes the place of the first one's record. It does not run into
        // the memo of the first, since the direction is part of the key.
        if (used != dir) child = Child(childKind, ca, cb, used);
      }
      templateA_ = savedA;
      templateB_ = savedB;
      // A renamed path is a change even if its item is the same, so a record is made for it when
      // the comparison gave none. The map then lists it under its new name.
      if (paths && other->Key != e.Key) {
        if (!child) child = NewRecord(childKind);
        Add(*child, Modified, "path", std::string(e.Key), std::string(other->Key),
            Judge(childKind, "path", ChangeEvent::Modified, dir), e.KeyNode, other->KeyNode);
      }
      if (child) out.emplace_back(std::string(paths ? other->Key : e.Key), std::move(child));
    }
    const auto required = ListItems(requiredB);
    for (const auto& e : mb.List()) {
      // `taken` holds addresses of entries in `mb`, which works because that list is not altered
      // while this function runs.
      if (!inMap(e.Key) || ma.Find(e.Key) != nullptr || taken.contains(&e)) continue;
      std::string_view subject = s.Subject;
      const Located value{b.Src, e.Value, b.Followed};
      if (subject == "property" && Contains(required, e.Key)) {
        // A read-only property is never sent, so requiring it asks nothing of a client.
        subject = Truthy(Get(right_.Resolve(value).Node, "readOnly")) ? "read-only required property"
                                                                      : "required property";
      }
      AddedObject(ownRecords ? holder(std::string(e.Key)) : rec, subject, std::string(e.Key), e.KeyNode, value, a.Node,
                  dir);
    }
    if (!out.empty()) {
      RecordMap& map = rec.Map(s.Field);
      for (auto& entry : out) map.push_back(std::move(entry));
    }
  }

  // The identity an entry of a list is matched by; empty: by position. A path parameter is
  // known by its place in the path's template, so renaming it keeps it.
  std::string Identity(RecordKind kind, Resolver& side, Located item, bool withLocation) {
    NodeP n = side.Resolve(item).Node;
    switch (kind) {
      case K::Tag: return Text(Get(n, "name"));
      case K::Server: return Text(Get(n, "url"));
      case K::Parameter: {
        std::string id = Text(Get(n, "name"));
        if (withLocation) {
          const std::string in = Text(Get(n, "in"));
          if (in == "path") {
            // The template of the side the item comes from has to be used. For "/pets/{petId}"
            // turned into "/pets/{id}" both parameters get "#0 in path" and are paired, so the new
            // name shows as a change of the parameter. A path parameter that the template does not
            // contain is known by its name and location.
            const int pos = TemplatePosition(&side == &left_ ? templateA_ : templateB_, id);
            if (pos >= 0) return "#" + std::to_string(pos) + " in path";
          }
          id += " in " + in;
        }
        return id;
      }
      case K::SecurityRequirement: {
        // The schemes are sorted, so the order in which they are written does not matter, and
        // their scopes stay out of it. Changed scopes are thus told inside a matched pair. The
        // empty requirement, which asks for nothing, gets the name "{}".
        std::vector<std::string> names;
        const Entries entries(n);
        for (const auto& e : entries.List()) names.emplace_back(e.Key);
        std::sort(names.begin(), names.end());
        std::string id;
        for (const auto& name : names) id += (id.empty() ? "" : ", ") + name;
        return id.empty() ? std::string("{}") : id;
      }
      default: return {};
    }
  }

  void ListEntries(ChangeRecord& rec, const ChildSpec& s, RecordKind childKind, Located la, Located lb, Direction dir) {
    // The lists themselves are dereferenced here, while their items are resolved one at a time by
    // Child and Identity.
    NodeP sa = Deref(la.Node), sb = Deref(lb.Node);
    // Stands for a missing list, so that the rest of the function has two sequences to work with.
    // It is shared between calls and never altered.
    static const yaml::Node kEmpty = [] {
      yaml::Node n;
      n.Kind = yaml::Kind::Sequence;
      return n;
    }();
    if (sa == nullptr) sa = &kEmpty;
    if (sb == nullptr) sb = &kEmpty;
    const bool seqA = sa->Kind == yaml::Kind::Sequence;
    const bool seqB = sb->Kind == yaml::Kind::Sequence;
    if (!seqA || !seqB) {
      if (!Equal(sa, sb)) Add(rec, Modified, std::string(s.Key), Text(sa), Text(sb), {}, sa, sb);
      return;
    }
    const std::size_t na = sa->Content.size(), nb = sb->Content.size();
    std::vector<RecordPtr> out;
    // Compares item `i` of the old list with item `j` of the new one and keeps the record if there
    // is one. The caller has to mark both as used, or they would be told again as removed and
    // added.
    auto pair = [&](std::size_t i, std::size_t j) {
      RecordPtr child = Child(childKind, {la.Src, sa->Content[i].get(), la.Followed},
                              {lb.Src, sb->Content[j].get(), lb.Followed}, dir);
      if (child) out.push_back(std::move(child));
    };
    std::vector<bool> usedA(na, false), usedB(nb, false);
    const bool byIdentity = childKind == K::Tag || childKind == K::Server || childKind == K::Parameter ||
                            childKind == K::SecurityRequirement;
    if (byIdentity) {
      // Parameters are matched by name and location first, then what is left by name alone.
      for (int pass = 0; pass < (childKind == K::Parameter ? 2 : 1); ++pass) {
        const bool withLocation = childKind == K::Parameter && pass == 0;
        // Entries that share an identity are paired in their order.
        std::unordered_map<std::string, std::vector<std::size_t>> ids;
        // Filled from the back, so that back() is the earliest item of an identity and repeated
        // entries are paired first with first.
        for (std::size_t j = nb; j-- > 0;) {
          if (!usedB[j]) ids[Identity(childKind, right_, {lb.Src, sb->Content[j].get(), lb.Followed}, withLocation)].push_back(j);
        }
        for (std::size_t i = 0; i < na; ++i) {
          if (usedA[i]) continue;
          auto it = ids.find(Identity(childKind, left_, {la.Src, sa->Content[i].get(), la.Followed}, withLocation));
          if (it == ids.end() || it->second.empty()) continue;
          const std::size_t j = it->second.back();
          it->second.pop_back();
          usedA[i] = usedB[j] = true;
          pair(i, j);
        }
      }
    } else {
      // Lists without identities, such as allOf, are paired by position. With three old members
      // and two new ones, 0 and 1 are compared and the third is told as removed. A member inserted
      // at the front therefore shifts all comparisons after it.
      for (std::size_t i = 0; i < std::min(na, nb); ++i) {
        usedA[i] = usedB[i] = true;
        pair(i, i);
      }
    }
    std::string_view subject = s.Subject.empty() ? s.Key : s.Subject;
    // Has to live as long as `subject`, which becomes a view of it for schemas, as in "allOf
    // member".
    std::string member;
    if (rec.Kind == K::Schema) {
      member = std::string(s.Key) + " member";
      subject = member;
    }
    // Security requirements are alternatives: which list they join or leave decides.
    const bool security = childKind == K::SecurityRequirement;
    auto anonymous = [](NodeP seq) {
      return std::any_of(seq->Content.begin(), seq->Content.end(), [](const auto& n) { return IsEmptyMapping(n.get()); });
    };
    const bool anonymousAfter = security && anonymous(sb);
    // Entries of the document's own lists that come or go are told in a record of their own,
    // so that they count in their element's row (security, tags, servers).
    std::vector<RecordPtr> own;
    // Gives the record that the next addition or removal goes to. For the document each call makes
    // a new one, so it must be called once for each change.
    auto target = [&]() -> ChangeRecord& {
      if (rec.Kind != K::Document) return rec;
      own.push_back(NewRecord(childKind));
      return *own.back();
    };
    for (std::size_t i = 0; i < na; ++i) {
      if (usedA[i]) continue;
      NodeP item = sa->Content[i].get();
      std::string id = Identity(childKind, left_, {la.Src, item, la.Followed}, false);
      std::string_view what = subject;
      if (security) {
        // Going from [A, B] to [A] takes away one way to get in, an alternative. Going from [A] to
        // an empty list, or to one that also allows anonymous access, means nobody has to satisfy
        // A any longer, so a requirement was dropped.
        what = IsEmptyMapping(left_.Resolve({la.Src, item, la.Followed}).Node) ? "anonymous access"
               : nb > 0 && !anonymousAfter                                      ? "security alternative"
                                                                                : "security requirement";
      }
      RemovedObject(target(), what, id.empty() ? std::string(s.Key) : id, nullptr, {la.Src, item, la.Followed}, sb,
                    dir);
    }
    for (std::size_t j = 0; j < nb; ++j) {
      if (usedB[j]) continue;
      NodeP item = sb->Content[j].get();
      std::string id = Identity(childKind, right_, {lb.Src, item, lb.Followed}, false);
      std::string_view what = subject;
      if (security) {
        // The mirror of the removal: the first requirement on a list that was empty puts up a
        // barrier, while one more on a list that had some offers another way in.
        what = IsEmptyMapping(right_.Resolve({lb.Src, item, lb.Followed}).Node) ? "anonymous access"
               : na == 0                                                         ? "security requirement"
                                                                                 : "security alternative";
      }
      AddedObject(target(), what, id.empty() ? std::string(s.Key) : id, nullptr, {lb.Src, item, lb.Followed}, sa, dir);
    }
    // Records of the document's own entries follow those of the changed pairs.
    for (auto& r : own) out.push_back(std::move(r));
    if (!out.empty()) {
      auto& list = rec.List(s.Field);
      for (auto& r : out) list.push_back(std::move(r));
    }
  }

  // A map of plain texts (a discriminator's mapping): its changes are the field's own.
  void PlainMap(ChangeRecord& rec, const ChildSpec& s, NodeP ma, NodeP mb, Direction dir) {
    const Entries ea(Deref(ma)), eb(Deref(mb));
    // Asking for the field creates it even if no change follows, which Object allows for when it
    // decides whether the record is empty.
    std::vector<Change>& out = rec.Field(s.Field).Plain;
    auto add = [&](int type, ChangeEvent ev, const std::string& prop, std::string o, std::string n, NodeP on, NodeP nn) {
      Change c;
      SetOriginal(c.Context, on);
      SetNew(c.Context, nn);
      c.ChangeType = type;
      c.Property = prop;
      c.Original = std::move(o);
      c.New = std::move(n);
      // Judged under the row's key and not under the entry's name, which is free text chosen by
      // the document.
      Verdict v = Judge(rec.Kind, s.Key, ev, dir);
      c.Breaking = v.Level == Level::Breaking;
      c.RuleId = std::move(v.Id);
      c.Level = v.Level;
      out.push_back(std::move(c));
    };
    for (const auto& e : ea.List()) {
      const Entries::Entry* other = eb.Find(e.Key);
      if (other == nullptr) {
        add(PropertyRemoved, ChangeEvent::Removed, std::string(e.Key), Text(e.Value), "", e.KeyNode, Deref(mb));
      } else if (!Equal(e.Value, other->Value)) {
        add(Modified, ChangeEvent::Modified, std::string(e.Key), Text(e.Value), Text(other->Value), e.Value,
            other->Value);
      }
    }
    for (const auto& e : eb.List()) {
      if (ea.Find(e.Key) == nullptr) {
        add(PropertyAdded, ChangeEvent::Added, std::string(e.Key), "", Text(e.Value), Deref(ma), e.KeyNode);
      }
    }
  }

  // Counts nested calls of Child, each of which takes several stack frames.
  static constexpr int kMaxDepth = 300;
  // These own the trees of all referenced documents, and the node pointers in the memo and the use
  // maps lead into them. Identity also compares addresses to tell the left one from the right.
  Resolver left_;
  Resolver right_;
  // Bits of kUsedInRequest and kUsedInResponse by schema node, one map for each document. They are
  // filled by EnsureUses and should be read after it.
  std::unordered_map<NodeP, unsigned> usesA_, usesB_;
  bool usesKnown_ = false;
  // Records of schemas and of pairs reached through references. Null stands both for a comparison
  // in progress and for one that found nothing.
  std::unordered_map<PairKey, RecordPtr, PairHash> memo_;
  std::string templateA_, templateB_;  // the path whose item is being compared, on each side
  bool shallow_ = false;
  int depth_ = 0;
  bool deepReported_ = false;
};

}  // namespace

// Entry point of the comparison. An empty document is answered with an error in the result;
// otherwise Changes holds the record of the whole document, or null when there is nothing to tell.
// References that cannot be resolved do not end up in Errors: they go to the logger of the side's
// configuration.
Comparison CompareDocuments(const ParsedDocument& original, const ParsedDocument& modified) {
  Comparison out;
  if (!original.Root || !modified.Root) {
    out.Errors.push_back(support::New("a document to compare is empty"));
    return out;
  }
  Comparer comparer(original, modified);
  out.Changes = comparer.Run();
  return out;
}

}  // namespace core::changes
