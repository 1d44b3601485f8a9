// Compiling schemas: indexing resources and anchors, resolving references, and turning each
// schema object into a `Schema::Node` once.
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "support/embed.h"
#include "support/jsonschema/jsonschema.h"
#include "support/jsonschema/program.h"
#include "support/jsonschema/regex.h"
#include "support/url/url.h"

namespace support::jsonschema {

// The meta-schema files embedded by the build (cmake/embed.cmake), named by their path under
// metaschemas/.
std::span<const EmbeddedFile> MetaSchemaFiles();

namespace {

using Node = Schema::Node;
using Program = Schema::Program;

constexpr std::string_view kVocabPrefix = "https://json-schema.org/draft/2020-12/vocab/";

// Escapes a JSON Pointer token: `a/b~c` becomes `a~1b~0c`. Working character by character keeps an
// inserted `~` from being escaped again.
std::string EscapePointerToken(std::string_view token) {
  std::string out;
  out.reserve(token.size());
  for (char c : token) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

std::string Child(const std::string& location, std::string_view token) {
  return location + "/" + EscapePointerToken(token);
}

// The URI of a built-in meta-schema file, by its path under metaschemas/.
std::string BuiltinURI(std::string_view file) {
  if (file == "draft-04/schema.json") return "http://json-schema.org/draft-04/schema";
  constexpr std::string_view dir = "draft2020-12/";
  // The directory and the five characters of ".json" are cut off, so `draft2020-12/meta/core.json`
  // ends up as `meta/core` below the draft's base.
  if (file.starts_with(dir) && file.ends_with(".json")) {
    file.remove_prefix(dir.size());
    file.remove_suffix(5);
    return "https://json-schema.org/draft/2020-12/" + std::string(file);
  }
  return {};
}

// `uri` without its fragment, in the canonical form of support::url.
Result<std::string> Canonical(std::string_view uri) {
  // The results are the keys of `added`, `indexed` and `by_uri`, so a name has to pass through
  // here before it is looked up.
  auto u = url::Parse(uri);
  if (!u) return std::unexpected(u.error());
  u->HasFragment = false;
  u->Fragment.clear();
  return u->String();
}

// A float without a fraction counts as an integer: 2.0 passes, 2.5 and -1 do not.
bool IsNonNegativeInteger(const json& v) {
  if (v.is_number_unsigned()) return true;
  if (v.is_number_integer()) return v.get<std::int64_t>() >= 0;
  if (v.is_number_float()) {
    const double d = v.get<double>();
    return d >= 0 && std::floor(d) == d;
  }
  return false;
}

// Expects a value that `IsNonNegativeInteger` accepted. Converting a double beyond the integer's
// range is undefined, so from 1.8e19 on the count saturates at the largest 64-bit value.
std::uint64_t ToCount(const json& v) {
  if (v.is_number_float()) {
    const double d = v.get<double>();
    return d >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(d);
  }
  return v.get<std::uint64_t>();
}

}  // namespace

// Reads the finished fields, so it has to run after `Fill`. `then_` and `else_` are not tested
// because they are filled only beside `if_`, and the contains counts only beside `contains`.
void Schema::Node::SetGroups() {
  groups = 0;
  if (multiple_of_json || maximum || minimum || exclusive_maximum || exclusive_minimum) groups |= kNumberKeywords;
  if (max_length || min_length || pattern) groups |= kStringKeywords;
  if (!all_of.empty() || !any_of.empty() || !one_of.empty() || not_ || if_ || !dependent_schemas.empty())
    groups |= kInPlaceKeywords;
  if (max_items || min_items || unique_items || !prefix_items.empty() || items || contains || unevaluated_items)
    groups |= kArrayKeywords;
  if (max_properties || min_properties || !required.empty() || !dependent_required.empty() || !properties.empty() ||
      !pattern_properties.empty() || additional_properties || property_names || unevaluated_properties)
    groups |= kObjectKeywords;
}

// Orders the names by length, then by bytes, and indexes them by length: names of length n lie
// from `starts_[n]` up to `starts_[n + 1]`. For a, id and to, `starts_` becomes {0, 0, 1, 3}, so
// length 2 covers entries 1 and 2. Must follow the last `Add`.
void PropertyTable::Seal() {
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
  });
  const std::size_t longest = entries_.empty() ? 0 : entries_.back().name.size();
  starts_.assign(longest + 2, 0);
  for (const Entry& e : entries_) {
    ++starts_[e.name.size() + 1];
    // One bit per name length, with 63 standing for every length from there on; a clear bit rules
    // a length out at once.
    lengths_ |= std::uint64_t{1} << std::min<std::size_t>(e.name.size(), 63);
  }
  // Turns the counts, stored one slot late, into start positions.
  for (std::size_t n = 1; n < starts_.size(); ++n) starts_[n] += starts_[n - 1];
}

// Holds a compiler's state across `Compile` calls. Documents are indexed first (`LoadResource`,
// `IndexDocument`, `Scan`), then nodes are built on demand (`CompileAt`, `Fill`), and a reference
// met on the way may load more documents. Several maps use the address of a JSON value as key, so
// the documents kept in `prog` must neither move nor change.
struct Compiler::Impl {
  std::shared_ptr<Program> prog = std::make_shared<Program>();
  // Documents added but not yet indexed, by canonical URI.
  std::unordered_map<std::string, const json*> added;
  // Names whose indexing has begun, whether or not it succeeded.
  std::unordered_set<std::string> indexed;
  // One resource can appear under several URIs: the name its document was added by and the one its
  // identifier gives.
  std::unordered_map<std::string, Resource*> by_uri;
  // The resource a schema belongs to, which settles its base URI and dialect however the schema
  // was reached.
  std::unordered_map<const json*, Resource*> owner;
  std::unordered_map<const json*, const Node*> memo;
  // This Compile call's nodes and dynamic-anchor lists, forgotten when it fails.
  std::vector<const json*> memo_added;
  std::vector<Resource*> dynamic_added;
  int depth = 0;
  StackGuard stack;

  // --- Resources -------------------------------------------------------------------------

  Result<Dialect> DialectOf(const json& root, Dialect inherited, int level) {
    auto it = root.find("$schema");
    // Without a `$schema` string the schema keeps the dialect handed in.
    if (it == root.end() || !it->is_string()) return inherited;
    auto uri = Canonical(it->get_ref<const std::string&>());
    if (!uri) return std::unexpected(Errorf("$schema %q: %w", it->get_ref<const std::string&>(), uri.error()));
    // The two standard drafts are answered without loading anything. This also ends the recursion
    // for the standard meta-schemas, which name themselves in `$schema`.
    if (*uri == "http://json-schema.org/draft-04/schema") return Dialect{Draft::Draft4, kAllVocabs};
    if (*uri == kDraft2020_12) return Dialect{Draft::Draft2020_12, kAllVocabs};
    // A custom meta-schema that names itself is not in `by_uri` yet while its dialect is being
    // worked out, so without this limit it would be loaded again and again.
    if (level > 8) return std::unexpected(Errorf("$schema %q: meta-schemas nest too deeply", *uri));
    auto meta = LoadResource(*uri, level + 1);
    if (!meta) return std::unexpected(Errorf("$schema %q: unknown meta-schema: %w", *uri, meta.error()));
    Dialect d = (*meta)->dialect;
    const json& m = *(*meta)->root;
    auto vocab = m.is_object() ? m.find("$vocabulary") : m.end();
    if (m.is_object() && vocab != m.end() && vocab->is_object()) {
      // A `$vocabulary` object replaces the meta-schema's own set instead of adding to it; core
      // stays on even if it is not listed.
      d.vocabs = kCore;
      static constexpr std::pair<std::string_view, std::uint32_t> kVocabs[] = {
          {"core", kCore}, {"applicator", kApplicator}, {"unevaluated", kUnevaluated},
          {"validation", kValidation}, {"meta-data", kMetaData}, {"format-annotation", kFormatAnnotation},
          {"content", kContent}, {"format-assertion", kFormatAnnotation},
      };
      for (auto v = vocab->begin(); v != vocab->end(); ++v) {
        std::uint32_t bit = 0;
        if (v.key().starts_with(kVocabPrefix)) {
          const auto name = std::string_view(v.key()).substr(kVocabPrefix.size());
          for (const auto& [n, b] : kVocabs) {
            if (n == name) bit = b;
          }
        }
        // An unknown vocabulary is an error only when its value is true, meaning required; one
        // marked false is skipped.
        if (bit) d.vocabs |= bit;
        else if (v->is_boolean() && v->get<bool>())
          return std::unexpected(Errorf("meta-schema %q requires the unsupported vocabulary %q", *uri, v.key()));
      }
    }
    return d;
  }

  // The resource named `uri` (canonical, no fragment): indexed already, or an added document
  // or built-in meta-schema indexed now.
  Result<Resource*> LoadResource(const std::string& uri, int level = 0) {
    if (auto it = by_uri.find(uri); it != by_uri.end()) return it->second;
    if (auto it = added.find(uri); it != added.end()) {
      if (auto err = IndexDocument(uri, *it->second, level)) return std::unexpected(err);
      // `IndexDocument` enters `uri` itself even where the document's identifier names another
      // URI, so `at` finds it.
      return by_uri.at(uri);
    }
    for (const auto& f : MetaSchemaFiles()) {
      if (BuiltinURI(f.Name) != uri) continue;
      auto doc = ParseJSON(f.Data);
      if (!doc) return std::unexpected(Errorf("built-in meta-schema %s: %w", f.Name, doc.error()));
      // Resources and nodes keep pointers into the document, so it has to live in the program and
      // not in the local `doc`.
      const json& stored = *prog->documents.emplace_back(doc->json_);
      if (auto err = IndexDocument(uri, stored, level)) return std::unexpected(err);
      return by_uri.at(uri);
    }
    // Resources named by `$id` inside documents not indexed yet.
    for (auto& [name, doc] : added) {
      // The last resort: the remaining documents are indexed one by one until one of them declares
      // `uri`. Indexing does not alter `added`, so the loop's iterators stay valid.
      if (indexed.contains(name)) continue;
      if (auto err = IndexDocument(name, *doc, level)) return std::unexpected(err);
      if (auto it = by_uri.find(uri); it != by_uri.end()) return it->second;
    }
    return std::unexpected(Errorf("no schema named %q was added or is built in (schemas are never fetched)", uri));
  }

  Error IndexDocument(const std::string& uri, const json& doc, int level) {
    // Marked before the work starts, because finding the dialect can lead back into
    // `LoadResource`, whose search through `added` must then pass over this document.
    indexed.insert(uri);
    const Dialect inherited{prog->options.DefaultDraft, kAllVocabs};
    auto dialect = doc.is_object() ? DialectOf(doc, inherited, level) : Result<Dialect>(inherited);
    if (!dialect) return Errorf("%s: %w", uri, dialect.error());
    std::string canonical = uri;
    if (doc.is_object()) {
      // The draft decides the identifier's key, so the dialect has to be known first.
      const char* id_key = dialect->draft == Draft::Draft4 ? "id" : "$id";
      auto id = doc.find(id_key);
      if (id != doc.end() && id->is_string() && !(dialect->draft == Draft::Draft4 && doc.contains("$ref"))) {
        auto resolved = Resolve(uri, id->get_ref<const std::string&>());
        // An identifier that does not resolve is passed over here; `Scan` meets it again at the
        // root and reports it.
        if (resolved) {
          if (auto c = Canonical(*resolved)) canonical = *c;
        }
      }
    }
    // A document added as one name whose identifier gives another becomes one resource with two
    // keys. If the identifier's URI is already known, that resource is used.
    Resource* res = by_uri.contains(canonical) ? by_uri[canonical] : NewResource(canonical, &doc, *dialect);
    by_uri.emplace(uri, res);
    return Scan(doc, res, res->dialect, 0);
  }

  Resource* NewResource(const std::string& uri, const json* root, Dialect dialect) {
    // `by_uri`, `owner` and the nodes keep this address, so `resources` must not move its elements
    // as it grows.
    Resource& r = prog->resources.emplace_back();
    r.uri = uri;
    r.root = root;
    r.dialect = dialect;
    by_uri.emplace(uri, &r);
    return &r;
  }

  Result<std::string> Resolve(const std::string& base, std::string_view ref) {
    auto b = url::Parse(base);
    if (!b) return std::unexpected(b.error());
    auto r = url::Parse(ref);
    if (!r) return std::unexpected(r.error());
    return b->ResolveReference(*r).String();
  }

  // Records the resources, anchors and owning resource of every schema in `n`.
  Error Scan(const json& n, Resource* res, Dialect d, int level) {
    if (level > prog->options.MaxSchemaDepth) {
      return Errorf("%s: schemas nest deeper than %d levels", res->uri, prog->options.MaxSchemaDepth);
    }
    // Booleans are schemas too and need an owner. Other values are ignored here; `Fill` reports
    // them if they are used as a schema.
    if (!n.is_object()) {
      if (n.is_boolean()) owner.emplace(&n, res);
      return {};
    }
    const bool draft4 = d.draft == Draft::Draft4;
    if (draft4 && n.contains("$ref")) {  // a draft-4 reference replaces every sibling keyword
      owner.emplace(&n, res);
      return {};
    }
    if (auto id = n.find(draft4 ? "id" : "$id"); id != n.end() && id->is_string()) {
      auto resolved = Resolve(res->uri, id->get_ref<const std::string&>());
      if (!resolved) return Errorf("%s: %s %q: %w", res->uri, draft4 ? "id" : "$id", id->get_ref<const std::string&>(), resolved.error());
      // The fragment is kept because in draft 4 an `id` such as "#item" names an anchor.
      auto u = url::Parse(*resolved);
      const std::string fragment = u && u->HasFragment ? u->Fragment : std::string();
      auto base = Canonical(*resolved);
      // An identifier that differs only in its fragment, or repeats the current base, opens no new
      // resource.
      if (base && *base != res->uri) {
        if (auto it = by_uri.find(*base); it != by_uri.end()) {
          res = it->second;
        } else {
          // At level 0 the caller has already settled the dialect; a resource embedded deeper may
          // declare its own with `$schema`.
          auto nd = level == 0 ? Result<Dialect>(d) : DialectOf(n, d, 0);
          if (!nd) return Errorf("%s: %w", *base, nd.error());
          d = *nd;
          res = NewResource(*base, &n, d);
        }
      }
      // {"id": "#item"} records the anchor item. A fragment that starts with a slash is a JSON
      // pointer and needs no entry.
      if (draft4 && !fragment.empty() && fragment[0] != '/') res->anchors.emplace(fragment, &n);
    }
    if (!draft4) {
      // `emplace` keeps the first of two equal anchors in a resource.
      if (auto a = n.find("$anchor"); a != n.end() && a->is_string()) res->anchors.emplace(a->get<std::string>(), &n);
      if (auto a = n.find("$dynamicAnchor"); a != n.end() && a->is_string()) {
        // Entered as a plain anchor as well, so that an ordinary `$ref` can name it.
        res->anchors.emplace(a->get<std::string>(), &n);
        res->dynamic_anchors.emplace(a->get<std::string>(), &n);
      }
    }
    // Has to come after the identifier: a schema that opens a resource belongs to that resource,
    // not to the one around it.
    owner.emplace(&n, res);
    auto one = [&](const char* key) -> Error {
      auto it = n.find(key);
      return it == n.end() ? Error() : Scan(*it, res, d, level + 1);
    };
    // Visits the members of an array or object of schemas. `objects_only` serves `dependencies`,
    // where a member may be a list of names instead of a schema.
    auto each = [&](const char* key, bool objects_only) -> Error {
      auto it = n.find(key);
      if (it == n.end() || !(it->is_array() || it->is_object())) return {};
      for (const auto& v : *it) {
        if (objects_only && !v.is_object()) continue;
        if (auto err = Scan(v, res, d, level + 1)) return err;
      }
      return {};
    };
    // Only keywords that hold schemas are followed, so an `$id` inside an `enum` or `const` value
    // is not taken for an identifier.
    for (const char* key : {"additionalProperties", "not", "items", "additionalItems", "contains", "propertyNames",
                            "if", "then", "else", "unevaluatedItems", "unevaluatedProperties"}) {
      // `items` may hold an array of schemas as well as a single one.
      if (auto it = n.find(key); it != n.end() && it->is_array()) {
        if (auto err = each(key, false)) return err;
      } else if (auto err = one(key)) {
        return err;
      }
    }
    for (const char* key : {"properties", "patternProperties", "allOf", "anyOf", "oneOf", "prefixItems",
                            "dependentSchemas"}) {
      if (auto err = each(key, false)) return err;
    }
    if (auto err = each(draft4 ? "definitions" : "$defs", false)) return err;
    if (auto err = each("dependencies", true)) return err;
    return {};
  }

  // --- References --------------------------------------------------------------------------

  struct Target {
    const json* value;
    // Where the lookup began. `CompileAt` replaces it when the value belongs to a resource
    // embedded deeper.
    Resource* resource;
    std::string location;
    std::string anchor;  // the fragment when it is an anchor name
  };

  Result<Target> ResolveRef(const Resource& from, std::string_view ref) {
    // A reference is made absolute against its resource, the part before `#` picks the resource to
    // load, and the fragment then picks a place in it: none means the root, a plain name an
    // anchor, a leading slash a JSON pointer.
    auto abs = Resolve(from.uri, ref);
    if (!abs) return std::unexpected(Errorf("%q is not a valid URI reference: %w", ref, abs.error()));
    auto u = url::Parse(*abs);
    std::string fragment;
    if (u->HasFragment) {
      auto unescaped = url::PathUnescape(u->Fragment);
      if (!unescaped) return std::unexpected(Errorf("%q: %w", ref, unescaped.error()));
      fragment = *unescaped;
    }
    auto base = Canonical(*abs);
    if (!base) return std::unexpected(base.error());
    auto res = LoadResource(*base);
    if (!res) return std::unexpected(Errorf("cannot resolve %q: %w", *abs, res.error()));
    Resource* r = *res;
    if (fragment.empty()) return Target{r->root, r, r->uri + "#", {}};
    if (fragment[0] != '/') {
      auto a = r->anchors.find(fragment);
      if (a == r->anchors.end()) return std::unexpected(Errorf("cannot resolve %q: no anchor %q in %s", *abs, fragment, r->uri));
      return Target{a->second, r, r->uri + "#" + fragment, fragment};
    }
    const json* at = r->root;
    std::size_t pos = 1;
    // The `<=` lets a trailing slash count as one more, empty token: "/a/" looks up "a" and then
    // "".
    while (pos <= fragment.size()) {
      auto end = fragment.find('/', pos);
      if (end == std::string::npos) end = fragment.size();
      std::string token;
      for (std::size_t i = pos; i < end; ++i) {
        // Both characters are consumed together, so `~01` gives `~1` and not a slash.
        if (fragment[i] == '~' && i + 1 < end && (fragment[i + 1] == '0' || fragment[i + 1] == '1')) {
          token += fragment[i + 1] == '0' ? '~' : '/';
          ++i;
        } else {
          token += fragment[i];
        }
      }
      const json* next = nullptr;
      if (at->is_object()) {
        auto it = at->find(token);
        if (it != at->end()) next = &*it;
      } else if (at->is_array() && !token.empty() && token.find_first_not_of("0123456789") == std::string::npos &&
                 token.size() < 10) {
        // At most nine digits get here, so the index fits even a 32-bit `unsigned long` and
        // `stoul` cannot throw.
        const auto i = std::stoul(token);
        if (i < at->size()) next = &(*at)[i];
      }
      if (!next) return std::unexpected(Errorf("cannot resolve %q: nothing at %q in %s", *abs, fragment, r->uri));
      at = next;
      pos = end + 1;
    }
    // The location is built from the fragment as the URI spells it, not from the unescaped text
    // used for the walk.
    return Target{at, r, r->uri + "#" + u->Fragment, {}};
  }

  // --- Nodes -------------------------------------------------------------------------------

  Result<const Node*> CompileAt(const json& n, Resource* res, const std::string& location) {
    // This may return a node that is still being filled; callers only store the pointer.
    if (auto it = memo.find(&n); it != memo.end()) return it->second;
    // Two limits guard the recursion: the configured depth and the stack that is really left.
    if (depth >= prog->options.MaxSchemaDepth || stack.Exhausted()) {
      return std::unexpected(Errorf("%s: schemas nest deeper than %d levels", location, prog->options.MaxSchemaDepth));
    }
    auto own = owner.find(&n);
    if (own == owner.end()) {
      // A location no keyword marks as a schema, reached by a JSON pointer.
      if (auto err = Scan(n, res, res->dialect, 0)) return std::unexpected(err);
      own = owner.find(&n);
    }
    // The owner takes precedence over the resource the caller came through, so a subschema with
    // its own identifier resolves its references against that base. A value without an owner is no
    // schema, and `Fill` refuses it.
    if (own != owner.end()) res = own->second;
    Node& node = prog->nodes.emplace_back();
    // Entered before `Fill`, so that a schema that refers to itself finds this node instead of
    // recursing without end. `memo_added` lets `Compile` take the entry back on failure.
    memo.emplace(&n, &node);
    memo_added.push_back(&n);
    node.resource = res;
    node.draft = res->dialect.draft;
    // The root of a resource is located by its own URI, even when it was reached through the
    // document around it.
    node.location = res->root == &n ? res->uri + "#" : location;
    ++depth;
    Error err = Fill(node, n, *res);
    node.SetGroups();
    // A dynamic reference can land on an anchor that no `$ref` reaches, so a resource's dynamic
    // anchors are compiled along with the first of its nodes.
    if (!err) err = DynamicNodes(*res);
    --depth;
    if (err) return std::unexpected(err);
    return &node;
  }

  Error DynamicNodes(Resource& res) {
    if (res.dynamic_nodes_done) return {};
    // Set before the loop, because `CompileAt` below calls back here for the same resource.
    res.dynamic_nodes_done = true;
    dynamic_added.push_back(&res);
    for (const auto& [name, value] : res.dynamic_anchors) {
      auto node = CompileAt(*value, &res, res.uri + "#" + name);
      if (!node) return node.error();
      res.dynamic_nodes.emplace_back(name, *node);
    }
    return {};
  }

  Result<const Node*> Sub(const json& n, Resource& res, const std::string& location) {
    return CompileAt(n, &res, location);
  }

  // The ECMAScript pattern is translated to RE2's syntax before it is compiled. An entry that RE2
  // refuses stays in `prog->patterns`, but no node points to it.
  Result<const Pattern*> CompilePattern(const std::string& source, const std::string& location) {
    auto translated = TranslateEcmaRegex(source);
    if (!translated) return std::unexpected(Errorf("%s: pattern %q: %w", location, source, translated.error()));
    RE2::Options options;
    // The failure is returned with its location, so RE2 need not log it too.
    options.set_log_errors(false);
    options.set_encoding(RE2::Options::EncodingUTF8);
    Pattern& p = prog->patterns.emplace_back();
    p.source = source;
    p.re = std::make_unique<RE2>(*translated, options);
    if (!p.re->ok()) return std::unexpected(Errorf("%s: pattern %q: %s", location, source, p.re->error()));
    return &p;
  }

  // Reads the keywords that the draft and its vocabularies switch on and compiles subschemas on
  // the way; the first error ends it. Limits, `const` and `enum` are kept as pointers into the
  // stored document, not as copies.
  Error Fill(Node& node, const json& n, Resource& res) {
    if (n.is_boolean()) {
      node.is_bool = true;
      node.bool_value = n.get<bool>();
      return {};
    }
    if (!n.is_object()) return Errorf("%s: a schema must be an object or a boolean, not %s", node.location, n.type_name());
    const bool draft4 = node.draft == Draft::Draft4;
    // Vocabularies apply to the newer draft only; draft 4 has all its keywords on.
    const std::uint32_t vocabs = draft4 ? kAllVocabs : res.dialect.vocabs;
    const std::string& loc = node.location;
    auto at = [&](const char* key) -> const json* {
      auto it = n.find(key);
      return it == n.end() ? nullptr : &*it;
    };
    auto bad = [&](const char* key, const char* want) { return Errorf("%s: %s must be %s", Child(loc, key), key, want); };
    // An absent keyword is no error and leaves `out` untouched, so a null pointer later means that
    // it was not given.
    auto sub = [&](const char* key, const Node*& out) -> Error {
      const json* v = at(key);
      if (!v) return {};
      auto c = Sub(*v, res, Child(loc, key));
      if (!c) return c.error();
      out = *c;
      return {};
    };
    auto list = [&](const char* key, std::vector<const Node*>& out) -> Error {
      const json* v = at(key);
      if (!v) return {};
      if (!v->is_array()) return bad(key, "an array of schemas");
      for (std::size_t i = 0; i < v->size(); ++i) {
        auto c = Sub((*v)[i], res, Child(Child(loc, key), std::to_string(i)));
        if (!c) return c.error();
        out.push_back(*c);
      }
      return {};
    };
    auto count = [&](const char* key, std::optional<std::uint64_t>& out) -> Error {
      const json* v = at(key);
      if (!v) return {};
      if (!IsNonNegativeInteger(*v)) return bad(key, "a non-negative integer");
      out = ToCount(*v);
      return {};
    };
    // Keeps the JSON number itself, so that a large integer is not rounded to a double.
    auto number = [&](const char* key, const json*& out) -> Error {
      const json* v = at(key);
      if (!v) return {};
      if (!v->is_number()) return bad(key, "a number");
      out = v;
      return {};
    };
    // On false `out` may hold some names already; the callers return an error then.
    auto names = [&](const json& v, std::vector<std::string>& out) -> bool {
      if (!v.is_array()) return false;
      for (const auto& s : v) {
        if (!s.is_string()) return false;
        out.push_back(s.get<std::string>());
      }
      return true;
    };

    // Core: references, resolved against the resource's base URI and compiled now.
    auto reference = [&](const char* key, const Node*& out, Target* where) -> Error {
      const json* ref = at(key);
      if (!ref) return {};
      if (!ref->is_string()) return bad(key, "a string");
      auto target = ResolveRef(res, ref->get_ref<const std::string&>());
      if (!target) return Errorf("%s: %w", Child(loc, key), target.error());
      auto c = CompileAt(*target->value, target->resource, target->location);
      if (!c) return c.error();
      out = *c;
      *where = std::move(*target);
      return {};
    };
    // Shared by both calls. It is read below only when `$dynamicRef` is present, and that call
    // comes last and overwrites it.
    Target target{};
    if (auto err = reference("$ref", node.ref, &target)) return err;
    if (draft4 && node.ref) {  // the other keywords beside a draft-4 $ref are ignored
      node.only_ref = true;
      return {};
    }
    if (!draft4) {
      if (auto err = reference("$dynamicRef", node.dynamic_ref, &target)) return err;
    }
    // With a single member in the object, the reference is the whole schema.
    node.only_ref = n.size() == 1 && (node.ref || node.dynamic_ref);
    if (node.dynamic_ref) {
      // The reference is dynamic only if it went through an anchor name and the schema found there
      // declares that name as its `$dynamicAnchor`. Otherwise the name stays unset; a pointer
      // fragment carries no anchor.
      if (!target.anchor.empty() && target.value->is_object()) {
        auto a = target.value->find("$dynamicAnchor");
        if (a != target.value->end() && *a == target.anchor) node.dynamic_anchor_name = target.anchor;
      }
    }

    if (vocabs & kApplicator) {
      if (auto err = list("allOf", node.all_of)) return err;
      if (auto err = list("anyOf", node.any_of)) return err;
      if (auto err = list("oneOf", node.one_of)) return err;
      if (auto err = sub("not", node.not_)) return err;
      if (!draft4) {
        if (auto err = sub("if", node.if_)) return err;
        // `then` and `else` mean nothing without `if`, so they are not even compiled.
        if (node.if_) {
          if (auto err = sub("then", node.then_)) return err;
          if (auto err = sub("else", node.else_)) return err;
        }
        if (auto err = sub("contains", node.contains)) return err;
        if (auto err = sub("propertyNames", node.property_names)) return err;
        if (auto err = list("prefixItems", node.prefix_items)) return err;
        if (const json* items = at("items"); items && !items->is_array()) {
          if (auto err = sub("items", node.items)) return err;
        }
        if (const json* ds = at("dependentSchemas")) {
          if (!ds->is_object()) return bad("dependentSchemas", "an object of schemas");
          for (auto it = ds->begin(); it != ds->end(); ++it) {
            auto c = Sub(*it, res, Child(Child(loc, "dependentSchemas"), it.key()));
            if (!c) return c.error();
            node.dependent_schemas.emplace_back(it.key(), *c);
          }
        }
      } else if (const json* items = at("items")) {
        // Both drafts end in the same fields: {"items": [A, B], "additionalItems": C} puts A and B
        // in `prefix_items` and C in `items`, and the flag records which keyword C came from.
        // Without an array, `additionalItems` is ignored.
        if (items->is_array()) {
          if (auto err = list("items", node.prefix_items)) return err;
          if (auto err = sub("additionalItems", node.items)) return err;
          node.items_is_additional = true;
        } else if (auto err = sub("items", node.items)) {
          return err;
        }
      }
      if (const json* props = at("properties")) {
        if (!props->is_object()) return bad("properties", "an object of schemas");
        for (auto it = props->begin(); it != props->end(); ++it) {
          auto c = Sub(*it, res, Child(Child(loc, "properties"), it.key()));
          if (!c) return c.error();
          node.properties.Add(it.key(), *c);
        }
        // Builds the length index, which is why it waits for the last `Add`.
        node.properties.Seal();
      }
      if (const json* props = at("patternProperties")) {
        if (!props->is_object()) return bad("patternProperties", "an object of schemas");
        for (auto it = props->begin(); it != props->end(); ++it) {
          const auto where = Child(Child(loc, "patternProperties"), it.key());
          auto re = CompilePattern(it.key(), where);
          if (!re) return re.error();
          auto c = Sub(*it, res, where);
          if (!c) return c.error();
          node.pattern_properties.emplace_back(*re, *c);
        }
      }
      if (auto err = sub("additionalProperties", node.additional_properties)) return err;
      if (const json* deps = at("dependencies")) {
        if (!deps->is_object()) return bad("dependencies", "an object");
        for (auto it = deps->begin(); it != deps->end(); ++it) {
          // A list of names and a schema have different effects, so the two forms go to the fields
          // that `dependentRequired` and `dependentSchemas` also fill.
          if (it->is_array()) {
            std::vector<std::string> required;
            if (!names(*it, required)) return bad("dependencies", "an object of schemas or arrays of strings");
            node.dependent_required.emplace_back(it.key(), std::move(required));
          } else {
            auto c = Sub(*it, res, Child(Child(loc, "dependencies"), it.key()));
            if (!c) return c.error();
            node.dependent_schemas.emplace_back(it.key(), *c);
          }
        }
      }
    }
    if ((vocabs & kUnevaluated) && !draft4) {
      if (auto err = sub("unevaluatedItems", node.unevaluated_items)) return err;
      if (auto err = sub("unevaluatedProperties", node.unevaluated_properties)) return err;
      // True if either keyword is present on this node itself; subschemas carry their own flag.
      node.tracks_unevaluated = node.unevaluated_items || node.unevaluated_properties;
    }

    if (vocabs & kValidation) {
      if (const json* type = at("type")) {
        auto add = [&](const json& t) -> bool {
          if (!t.is_string()) return false;
          const auto& s = t.get_ref<const std::string&>();
          static constexpr std::pair<std::string_view, std::uint8_t> kTypes[] = {
              {"null", kNull}, {"boolean", kBoolean}, {"object", kObject}, {"array", kArray},
              {"number", kNumber}, {"string", kString}, {"integer", kInteger},
          };
          for (const auto& [name, bit] : kTypes) {
            if (name == s) {
              node.types |= bit;
              node.type_names.push_back(s);
              return true;
            }
          }
          return false;
        };
        // A single name is added right here. For an array this only sets the starting value, and
        // the loop below adds the names; an empty array is accepted in draft 4 only.
        bool ok = type->is_array() ? !type->empty() || draft4 : add(*type);
        if (type->is_array()) {
          for (const auto& t : *type) ok = ok && add(t);
        }
        if (!ok) return bad("type", "a type name or an array of type names");
        // Left at 0, the node would look like one without `type`.
        if (node.types == 0) node.types = 0x80;  // an empty list: nothing matches
      }
      // A pointer tells an absent keyword from `"const": null`.
      node.const_value = draft4 ? nullptr : at("const");
      if (const json* e = at("enum")) {
        if (!e->is_array()) return bad("enum", "an array");
        node.enum_values = e;
      }
      if (const json* m = at("multipleOf")) {
        // Zero is refused along with negative numbers, since nothing can be divided by it.
        if (!m->is_number() || m->get<double>() <= 0) return bad("multipleOf", "a number greater than 0");
        node.multiple_of = m->get<double>();
        node.multiple_of_json = m;
      }
      if (auto err = number("maximum", node.maximum)) return err;
      if (auto err = number("minimum", node.minimum)) return err;
      // In draft 4 these keywords are booleans that sharpen `maximum` and `minimum`; later they
      // are limits of their own. {"maximum": 5, "exclusiveMaximum": true} says the same as
      // {"exclusiveMaximum": 5}.
      if (draft4) {
        if (const json* x = at("exclusiveMaximum")) {
          if (!x->is_boolean()) return bad("exclusiveMaximum", "a boolean");
          node.draft4_exclusive_max = x->get<bool>();
        }
        if (const json* x = at("exclusiveMinimum")) {
          if (!x->is_boolean()) return bad("exclusiveMinimum", "a boolean");
          node.draft4_exclusive_min = x->get<bool>();
        }
      } else {
        if (auto err = number("exclusiveMaximum", node.exclusive_maximum)) return err;
        if (auto err = number("exclusiveMinimum", node.exclusive_minimum)) return err;
      }
      if (auto err = count("maxLength", node.max_length)) return err;
      if (auto err = count("minLength", node.min_length)) return err;
      if (const json* p = at("pattern")) {
        if (!p->is_string()) return bad("pattern", "a string");
        auto re = CompilePattern(p->get<std::string>(), Child(loc, "pattern"));
        if (!re) return re.error();
        node.pattern = *re;
      }
      if (auto err = count("maxItems", node.max_items)) return err;
      if (auto err = count("minItems", node.min_items)) return err;
      if (const json* u = at("uniqueItems")) {
        if (!u->is_boolean()) return bad("uniqueItems", "a boolean");
        node.unique_items = u->get<bool>();
      }
      // Both counts qualify `contains`, which was compiled further up; without it they are neither
      // read nor checked.
      if (!draft4 && node.contains) {
        if (auto err = count("maxContains", node.max_contains)) return err;
        if (auto err = count("minContains", node.min_contains)) return err;
      }
      if (auto err = count("maxProperties", node.max_properties)) return err;
      if (auto err = count("minProperties", node.min_properties)) return err;
      if (const json* r = at("required")) {
        if (!names(*r, node.required)) return bad("required", "an array of strings");
      }
      if (const json* dr = at("dependentRequired"); dr && !draft4) {
        if (!dr->is_object()) return bad("dependentRequired", "an object of string arrays");
        for (auto it = dr->begin(); it != dr->end(); ++it) {
          std::vector<std::string> required;
          if (!names(*it, required)) return bad("dependentRequired", "an object of string arrays");
          node.dependent_required.emplace_back(it.key(), std::move(required));
        }
      }
    }
    return {};
  }
};

// The options go into the shared program, where indexing and compiling read the default draft and
// the depth limit.
Compiler::Compiler(Options options) : impl_(std::make_unique<Impl>()) { impl_->prog->options = options; }
Compiler::~Compiler() = default;
Compiler::Compiler(Compiler&&) noexcept = default;
Compiler& Compiler::operator=(Compiler&&) noexcept = default;

namespace {

// A resource name as an absolute URI: relative names ("schema.json") are taken below file:///.
Result<std::string> Named(std::string_view name) {
  // `AddResource` and `Compile` both pass names through here, so the same relative name leads to
  // the same key. The fragment is kept, since `Compile` needs it.
  auto u = url::Parse(name);
  if (!u) return std::unexpected(u.error());
  if (!u->IsAbs()) *u = url::URL{.Scheme = "file", .HasAuthority = true, .Path = "/"}.ResolveReference(*u);
  return u->String();
}

}  // namespace

Error Compiler::AddResource(std::string_view uri, const Value& document) {
  auto named = Named(uri);
  auto canonical = named ? Canonical(*named) : named;
  if (!canonical) return Errorf("add resource %q: %w", uri, canonical.error());
  // `by_uri` is asked too, because the name may already belong to an identifier inside an indexed
  // document or to a meta-schema loaded earlier.
  if (impl_->added.contains(*canonical) || impl_->by_uri.contains(*canonical)) {
    return Errorf("add resource %q: a resource of that name was added already", uri);
  }
  const json& stored = *impl_->prog->documents.emplace_back(document.json_);
  // Indexing waits until the document is needed, so documents that refer to each other can be
  // added in any order. A faulty schema therefore shows up in `Compile`, not here.
  impl_->added.emplace(*canonical, &stored);
  return {};
}

Error Compiler::AddResource(std::string_view uri, std::string_view json_text) {
  auto doc = ParseJSON(json_text);
  if (!doc) return Errorf("add resource %q: %w", uri, doc.error());
  return AddResource(uri, *doc);
}

// `uri` may carry a fragment, which compiles just the subschema it points to. Indexed documents
// and finished nodes are reused by later calls.
Result<Schema> Compiler::Compile(std::string_view uri) {
  Impl& m = *impl_;
  m.memo_added.clear();
  m.dynamic_added.clear();
  m.stack = StackGuard();
  m.depth = 0;
  auto fail = [&](const Error& err) -> Result<Schema> {
    // Nodes of a failed compilation may be incomplete: forget them so that a later
    // compilation builds its own. No schema handed out before can reach them.
    for (const json* n : m.memo_added) m.memo.erase(n);
    // These lists may point to the nodes just forgotten; clearing the flag has them built again
    // next time.
    for (Resource* r : m.dynamic_added) {
      r->dynamic_nodes.clear();
      r->dynamic_nodes_done = false;
    }
    return std::unexpected(Errorf("compile %q: %w", uri, err));
  };
  auto named = Named(uri);
  if (!named) return fail(named.error());
  auto base = Canonical(*named);
  if (!base) return fail(base.error());
  auto res = m.LoadResource(*base);
  if (!res) return fail(res.error());
  // Resolved once more with its fragment, which `base` lacks; the resource itself is already
  // indexed.
  auto target = m.ResolveRef(**res, *named);
  if (!target) return fail(target.error());
  auto node = m.CompileAt(*target->value, target->resource, target->location);
  if (!node) return fail(node.error());
  // The schema shares ownership of the program, so its nodes outlive the compiler.
  return Schema(m.prog, *node);
}

}  // namespace support::jsonschema
