// Equivalence of same-named objects, the components merge and the extension merge.
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "cli/pkg/merge/internal.h"
#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/external_documentation.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/marshaller/syncer.h"
#include "openapi/marshaller/writer.h"
#include "openapi/openapi/callback.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/overlay/overlay.h"
#include "openapi/yml/config.h"
#include "openapi/yml/nodes.h"
#include "support/format.h"
#include "support/reflect/reflect.h"
#include "support/yaml/yaml.h"

namespace cli::merge {

namespace y = support::yaml;
namespace ext = ::openapi::extensions;
namespace js = ::openapi::jsonschema::oas3;
namespace rf = support::reflect;

namespace {

// A context whose formatting writes YAML, for objects that carry no formatting of their own.
const support::Context& YAMLContext() {
  // Built on the first call and shared by all later ones; the language makes the initialization of
  // a local static safe when threads arrive together.
  static const support::Context ctx = [] {
    // The default configuration is copied before the output format is set, so the change stays
    // within this context.
    auto cfg = std::make_shared<::openapi::yml::Config>(::openapi::yml::DefaultConfig());
    cfg->OutputFormat = ::openapi::yml::OutputFormatYAML;
    return ::openapi::yml::ContextWithConfig(support::Background(), cfg);
  }();
  return ctx;
}

// Gives the written text of a model object, or the marshaller's error. The equivalence checks both
// reparse this text and quote it in their messages.
support::Result<std::string> EncodeModel(rf::AnyRef model) {
  std::ostringstream out;
  if (support::Error err = ::openapi::marshaller::Marshal(YAMLContext(), model, out)) return std::unexpected(err);
  return out.str();
}

// Extensions are nodes already: written as one mapping of their entries, in order.
support::Result<std::string> EncodeExtensions(const ext::Extensions& e) {
  // The mapping is a temporary that points to the extensions' own value nodes instead of copying
  // them; only the key nodes are new. Nothing here may change the values.
  y::Node mapping;
  mapping.Kind = y::Kind::Mapping;
  e.All()([&](const std::string& key, const ext::Extension& node) {
    auto k = std::make_shared<y::Node>();
    k->Kind = y::Kind::Scalar;
    k->Value = key;
    mapping.Content.push_back(std::move(k));
    // A missing value is written as `null`, because a mapping's content must stay in key and value
    // pairs; leaving it out would make the next key its value.
    if (node) {
      mapping.Content.push_back(node);
    } else {
      auto null = std::make_shared<y::Node>();
      null->Kind = y::Kind::Scalar;
      null->Value = "null";
      mapping.Content.push_back(std::move(null));
    }
    return true;
  });
  return y::Emit(mapping);
}

// Two objects whose synced node trees are equal write out the same and need no comparison:
// the common case of inputs that repeat shared parts.
template <class T>
bool SameNodes(const T& a, const T& b) {
  if constexpr (std::is_same_v<T, ext::Extensions>) {
    // With equal lengths it is enough to look up each key of `a` in `b`: if all are found with
    // equal nodes, `b` has no room for another. The order of the entries does not matter.
    if (a.Len() != b.Len()) return false;
    bool same = true;
    a.All()([&](const std::string& key, const ext::Extension& node) {
      auto [other, found] = b.Get(key);
      same = found && ::openapi::yml::EqualNodes(node, other);
      // Returning false ends the walk at the first mismatch. This is needed for the result as
      // well, since `same` is overwritten for each entry.
      return same;
    });
    return same;
  } else {
    // Syncing takes a mutable reference, hence the cast. A failed sync or a missing tree only
    // means "not known to be the same": the caller then goes on to the full comparison, which
    // reports encoding errors.
    auto na = ::openapi::marshaller::Sync(YAMLContext(), rf::AnyRef::Of(const_cast<T&>(a)));
    if (!na || !*na) return false;
    auto nb = ::openapi::marshaller::Sync(YAMLContext(), rf::AnyRef::Of(const_cast<T&>(b)));
    return nb && *nb && ::openapi::yml::EqualNodes(*na, *nb);
  }
}

// The choice is made at compile time: extension sets are written by hand from their nodes, all
// other types go through the marshaller.
template <class T>
support::Result<std::string> Encode(const T& object) {
  if constexpr (std::is_same_v<T, ext::Extensions>) return EncodeExtensions(object);
  else return EncodeModel(rf::AnyRef::Of(const_cast<T&>(object)));
}

// Removes the named keys and their values at every level, changing the tree in place. Scalars and
// aliases are left as they are, so the target of an alias is not entered through it, and below the
// depth limit nothing is removed.
void StripKeys(const y::NodePtr& node, std::initializer_list<std::string_view> keys, int depth = 0) {
  if (!node || depth > y::kMaxDepth) return;
  switch (node->Kind) {
    case y::Kind::Document:
    case y::Kind::Sequence:
      for (const auto& child : node->Content) StripKeys(child, keys, depth + 1);
      return;
    case y::Kind::Mapping: {
      std::vector<y::NodePtr> kept;
      kept.reserve(node->Content.size());
      // Content alternates key and value, so the step is two, and `i + 1` keeps the loop from
      // reading past an unpaired last node. Only scalar keys can match; the value of a dropped key
      // is not visited.
      for (std::size_t i = 0; i + 1 < node->Content.size(); i += 2) {
        const y::NodePtr& k = node->Content[i];
        bool drop = false;
        if (k && k->Kind == y::Kind::Scalar)
          for (std::string_view name : keys) drop = drop || k->Value == name;
        if (drop) continue;
        StripKeys(node->Content[i + 1], keys, depth + 1);
        kept.push_back(k);
        kept.push_back(node->Content[i + 1]);
      }
      node->Content = std::move(kept);
      return;
    }
    default:
      return;
  }
}

// No actions between the two trees: nothing, else `differ` (or the comparison's failure).
support::Result<bool> TreesEqual(std::string_view title, const y::NodePtr& a, const y::NodePtr& b) {
  // The comparison yields the actions that lead from one tree to the other, so an empty list means
  // equality. Its failure is passed on and not taken for a difference.
  auto overlay = ::openapi::overlay::Compare(title, a, b);
  if (!overlay) return std::unexpected(overlay.error());
  return overlay->Actions.empty();
}

// A plain view of an extension value: typed scalars, lists and maps (key order not counted).
bool PlainEqual(const y::Node* a, const y::Node* b, int depth = 0);

std::string ScalarTag(const y::Node& n) { return y::ShortTag(n); }

// Types are compared before values: the text "1" and the number 1 differ, while 1 and 1.0 carry
// different number tags and are still equal, both being read as 1.0.
bool ScalarEqual(const y::Node& a, const y::Node& b) {
  const std::string ta = ScalarTag(a), tb = ScalarTag(b);
  if (ta != tb) {
    // An integer and a floating-point number of one value are one number.
    const bool na = ta == "!!int" || ta == "!!float", nb = tb == "!!int" || tb == "!!float";
    if (!(na && nb)) return false;
    return std::strtod(a.Value.c_str(), nullptr) == std::strtod(b.Value.c_str(), nullptr);
  }
  if (ta == "!!null") return true;
  // Both sides are known to be Booleans here, so whatever is not a spelling of true counts as
  // false; `True` equals `true`.
  if (ta == "!!bool") return (a.Value == "true" || a.Value == "True" || a.Value == "TRUE") ==
                             (b.Value == "true" || b.Value == "True" || b.Value == "TRUE");
  // Base 0 lets the prefix decide how the digits are read, so `0x1F` equals `31`.
  if (ta == "!!int") return std::strtoll(a.Value.c_str(), nullptr, 0) == std::strtoll(b.Value.c_str(), nullptr, 0);
  if (ta == "!!float") return std::strtod(a.Value.c_str(), nullptr) == std::strtod(b.Value.c_str(), nullptr);
  return a.Value == b.Value;
}

bool PlainEqual(const y::Node* a, const y::Node* b, int depth) {
  // Following aliases can lead back to a node already being compared; the depth limit ends such a
  // walk, and the values then count as different.
  if (depth > y::kMaxDepth) return false;
  a = y::FollowAliases(a);
  b = y::FollowAliases(b);
  // A document node is replaced by its root, so a wrapped value equals the same value without the
  // wrapper. An empty document becomes null, and two nulls are equal.
  if (a && a->Kind == y::Kind::Document) a = a->Content.empty() ? nullptr : a->Content[0].get();
  if (b && b->Kind == y::Kind::Document) b = b->Content.empty() ? nullptr : b->Content[0].get();
  if (!a || !b) return !a && !b;
  if (a->Kind != b->Kind) return false;
  switch (a->Kind) {
    case y::Kind::Scalar:
      return ScalarEqual(*a, *b);
    case y::Kind::Sequence:
      if (a->Content.size() != b->Content.size()) return false;
      for (std::size_t i = 0; i < a->Content.size(); ++i)
        if (!PlainEqual(a->Content[i].get(), b->Content[i].get(), depth + 1)) return false;
      return true;
    case y::Kind::Mapping: {
      if (a->Content.size() != b->Content.size()) return false;
      // The right side is indexed by key text so that order does not count: `{a: 1, b: 2}` equals
      // `{b: 2, a: 1}`. The sizes were compared first, so an extra key on the right cannot go
      // unnoticed when all keys on the left are found.
      std::map<std::string, const y::Node*> right;
      for (std::size_t i = 0; i + 1 < b->Content.size(); i += 2)
        if (b->Content[i]) right[b->Content[i]->Value] = b->Content[i + 1].get();
      for (std::size_t i = 0; i + 1 < a->Content.size(); i += 2) {
        auto it = right.find(a->Content[i] ? a->Content[i]->Value : std::string());
        if (it == right.end() || !PlainEqual(a->Content[i + 1].get(), it->second, depth + 1)) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

// The value in a source-like form: texts quoted, numbers and Booleans as they are, lists and
// maps with their entries.
std::string SourceLike(const y::Node* n, int depth = 0) {
  // Used for the text of conflict warnings only, never to decide equality. The list `[1, true,
  // null]` becomes `[1, true, <nil>]`; null, a missing node and anything nested deeper than 64
  // levels all read `<nil>`.
  n = y::FollowAliases(n);
  if (n && n->Kind == y::Kind::Document) n = n->Content.empty() ? nullptr : n->Content[0].get();
  if (!n || depth > 64) return "<nil>";
  switch (n->Kind) {
    case y::Kind::Scalar: {
      const std::string tag = ScalarTag(*n);
      if (tag == "!!null") return "<nil>";
      if (tag == "!!int" || tag == "!!float" || tag == "!!bool") return n->Value;
      return support::Quote(n->Value);
    }
    case y::Kind::Sequence: {
      std::string out = "[";
      for (std::size_t i = 0; i < n->Content.size(); ++i) {
        if (i) out += ", ";
        out += SourceLike(n->Content[i].get(), depth + 1);
      }
      return out + "]";
    }
    case y::Kind::Mapping: {
      std::string out = "{";
      for (std::size_t i = 0; i + 1 < n->Content.size(); i += 2) {
        // `i` counts nodes, not pairs, but is zero only for the first pair, so the separator
        // stands between entries and not before them.
        if (i) out += ", ";
        out += support::Quote(n->Content[i] ? n->Content[i]->Value : "") + ": " +
               SourceLike(n->Content[i + 1].get(), depth + 1);
      }
      return out + "}";
    }
    default:
      return "<nil>";
  }
}

}  // namespace

// Changes the tree it is given. The checks below therefore pass trees parsed anew from written
// text, not the nodes of the documents being merged.
void stripDescriptiveFields(const y::NodePtr& node) { StripKeys(node, {"description", "summary"}); }
void stripVantorelExtensions(const y::NodePtr& node) { StripKeys(node, {kNameOverride, kModelNamespace}); }

// No error means equivalent, and a missing schema on either side counts as such. Equal node trees
// settle the matter early; otherwise both schemas are written out, parsed, stripped of
// descriptions and summaries, and compared. Two schemas that differ only in their description thus
// pass, though the early test fails.
support::Error isSchemaEquivalent(const js::JSONSchemaRef& a, const js::JSONSchemaRef& b) {
  if (!a || !b) return {};
  if (a == b || SameNodes(*a, *b)) return {};
  auto ta = EncodeModel(rf::AnyRef::Of(*a));
  if (!ta) return support::Errorf("error marshalling schema a: %w", ta.error());
  auto tb = EncodeModel(rf::AnyRef::Of(*b));
  if (!tb) return support::Errorf("error marshalling schema b: %w", tb.error());
  // Parsing the text gives trees of their own, so the stripping below leaves the documents'
  // descriptions in place.
  auto na = y::Parse(*ta);
  if (!na) return support::Errorf("error unmarshalling schema a: %w", na.error());
  auto nb = y::Parse(*tb);
  if (!nb) return support::Errorf("error unmarshalling schema b: %w", nb.error());
  stripDescriptiveFields(*na);
  stripDescriptiveFields(*nb);
  auto equal = TreesEqual("comparison between schemas", *na, *nb);
  if (!equal) return support::Errorf("error comparing schemas: %w", equal.error());
  if (*equal) return {};
  // Shows the texts from before the stripping, so the message may also contain descriptions that
  // played no part in the verdict.
  return support::Errorf("schemas are not equivalent: \nSchema 1 = %s\n\n Schema 2 = %s", *ta, *tb);
}

// The same steps as for schemas, for the other kinds of object. An error can mean a real
// difference or a failure to write, parse or compare; callers that only collect warnings need not
// tell them apart.
template <class T>
support::Error isReferencedEquivalent(const T* a, const T* b) {
  if (!a || !b) return {};
  if (a == b || SameNodes(*a, *b)) return {};
  auto ta = Encode(*a);
  if (!ta) return support::Errorf("error marshalling a: %w", ta.error());
  auto tb = Encode(*b);
  if (!tb) return support::Errorf("error marshalling b: %w", tb.error());
  auto na = y::Parse(*ta);
  if (!na) return support::Errorf("error unmarshalling a: %w", na.error());
  auto nb = y::Parse(*tb);
  if (!nb) return support::Errorf("error unmarshalling b: %w", nb.error());
  stripDescriptiveFields(*na);
  stripDescriptiveFields(*nb);
  // Two empty objects (or two empty extension sets) write no content at all.
  if ((*na)->Content.empty() || (*nb)->Content.empty()) {
    // If only one side is empty, nothing is decided here and the comparison below gives the
    // verdict.
    if ((*na)->Content.empty() && (*nb)->Content.empty()) return {};
  }
  auto equal = TreesEqual("comparison between objects", *na, *nb);
  if (!equal) return support::Errorf("error comparing objects: %w", equal.error());
  if (*equal) return {};
  return support::Errorf("objects are not equivalent: \nObject 1 = %s\n\n Object 2 = %s", *ta, *tb);
}

// The template's body is in this source only, so each type that other sources use must be
// instantiated here; a type missing from the list fails at link time.
#define VANTOREL_MERGE_EQUIV_(T) template support::Error isReferencedEquivalent<T>(const T*, const T*);
VANTOREL_MERGE_EQUIV_(oa::ReferencedResponse)
VANTOREL_MERGE_EQUIV_(oa::ReferencedParameter)
VANTOREL_MERGE_EQUIV_(oa::ReferencedExample)
VANTOREL_MERGE_EQUIV_(oa::ReferencedRequestBody)
VANTOREL_MERGE_EQUIV_(oa::ReferencedHeader)
VANTOREL_MERGE_EQUIV_(oa::ReferencedSecurityScheme)
VANTOREL_MERGE_EQUIV_(oa::ReferencedLink)
VANTOREL_MERGE_EQUIV_(oa::ReferencedCallback)
VANTOREL_MERGE_EQUIV_(oa::ReferencedPathItem)
VANTOREL_MERGE_EQUIV_(oa::Operation)
VANTOREL_MERGE_EQUIV_(js::ExternalDocumentation)
VANTOREL_MERGE_EQUIV_(ext::Extensions)
VANTOREL_MERGE_EQUIV_(oa::SecurityScheme)
#undef VANTOREL_MERGE_EQUIV_

bool isEquivalentIgnoringDescriptiveAndNamespaceFields(const oa::SecurityScheme* a, const oa::SecurityScheme* b) {
  // Stricter about null than the checks above: two missing schemes are equal, but a missing and a
  // present one are not.
  if (!a) return !b;
  if (!b) return false;
  auto ta = Encode(*a);
  auto tb = Encode(*b);
  // The result is a plain bool, so a failure to write, parse or compare counts as "not
  // equivalent", and schemes that could not be checked are not taken for the same.
  if (!ta || !tb) return false;
  auto na = y::Parse(*ta);
  auto nb = y::Parse(*tb);
  if (!na || !nb) return false;
  // The list copies the pointers, not the trees, so the stripping takes effect in the trees
  // compared below. Name override and model namespace are removed here in addition to the
  // descriptive fields.
  for (const y::NodePtr& n : {*na, *nb}) {
    stripDescriptiveFields(n);
    stripVantorelExtensions(n);
  }
  auto equal = TreesEqual("equivalence check", *na, *nb);
  return equal && *equal;
}

// The incoming value wins for each key, and a differing old value only adds a warning. `merged` is
// changed in place and returned. If it is null, the incoming set itself is returned, so a caller
// that kept its pointer then shares that set.
std::pair<std::shared_ptr<ext::Extensions>, Warnings> mergeExtensions(std::shared_ptr<ext::Extensions> merged,
                                                                      std::shared_ptr<ext::Extensions> incoming) {
  if (!merged) return {std::move(incoming), {}};
  if (!incoming || !incoming->IsInitialized()) return {std::move(merged), {}};
  Warnings warnings;
  incoming->All()([&](const std::string& key, const ext::Extension& node) {
    // The old value has to be read before `Set` replaces it. With 1 in place, an incoming 1.0
    // gives no warning, while an incoming 2 gives "conflicting extension 2 1", the new value
    // first.
    if (auto [old, found] = merged->Get(key); found && !PlainEqual(node.get(), old.get()))
      warnings.push_back(
          support::Errorf("conflicting extension %s %s", SourceLike(node.get()), SourceLike(old.get())));
    merged->Set(key, node);
    return true;
  });
  return {std::move(merged), std::move(warnings)};
}

namespace {

// Folds one kind of component into the merged document. If that has none of the kind, the whole
// map is moved over, which leaves the incoming pointer null and needs no comparison.
template <class M, class Test>
void MergeKind(std::shared_ptr<M>& merged, std::shared_ptr<M>& incoming, Warnings& warnings, Test&& test) {
  if (!incoming) return;
  if (!merged) {
    merged = std::move(incoming);
    return;
  }
  incoming->All()([&](const std::string& name, const typename M::ValueType& value) {
    // The existing object is passed first, so "1" in the message is the merged one and "2" the
    // incoming one. The error becomes a warning and does not stop the merge: the incoming object
    // replaces the old one either way.
    if (auto [old, found] = merged->Get(name); found)
      if (support::Error err = test(old, value)) warnings.push_back(err);
    merged->Set(name, value);
    return true;
  });
}

}  // namespace

// Warnings come out in the order of the calls, extensions last. `d` may lose its maps to `m`, so
// it should not be read as a complete document afterwards.
Warnings mergeComponents(oa::Components& m, oa::Components& d) {
  Warnings warnings;
  // A generic lambda is needed because an overloaded template cannot be passed by name; each call
  // deduces the object type from the values of its map.
  auto ref = [](const auto& a, const auto& b) { return isReferencedEquivalent(a, b); };
  MergeKind(m.Schemas, d.Schemas, warnings, [](const auto& a, const auto& b) { return isSchemaEquivalent(a, b); });
  MergeKind(m.Responses, d.Responses, warnings, ref);
  MergeKind(m.Parameters, d.Parameters, warnings, ref);
  MergeKind(m.Examples, d.Examples, warnings, ref);
  MergeKind(m.RequestBodies, d.RequestBodies, warnings, ref);
  MergeKind(m.Headers, d.Headers, warnings, ref);
  MergeKind(m.SecuritySchemes, d.SecuritySchemes, warnings, ref);
  MergeKind(m.Links, d.Links, warnings, ref);
  MergeKind(m.Callbacks, d.Callbacks, warnings, ref);
  MergeKind(m.PathItems, d.PathItems, warnings, ref);
  if (d.Extensions) {
    // The merged set is moved out for the call and must be put back from the result, or `m` would
    // lose its extensions. `d` passes a copy of its pointer, so when `m` had no set both documents
    // end up sharing one.
    auto [merged, more] = mergeExtensions(std::move(m.Extensions), d.Extensions);
    m.Extensions = std::move(merged);
    warnings.insert(warnings.end(), more.begin(), more.end());
  }
  return warnings;
}

}  // namespace cli::merge
