/*
 * Implements four generation rules that report schemas or names which would produce redundant or
 * clashing output. The two structural rules reduce each schema's node tree to a key, group equal
 * keys and report groups with at least two entries. The two naming rules convert each name with
 * the sanitization predictors and compare it with the names kept so far. Three rules walk the
 * component schemas, while the inline rule reads the document index. Working state is local to
 * each `Run` call, so nothing carries over between documents.
 */
#include "generator/internal/validation/schema_collision_rules.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "generator/internal/validation/conflicts.h"
#include "generator/internal/validation/sanitization/sanitization.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/openapi.h"
#include "support/format.h"
#include "support/text/strings.h"

namespace generator::validation {

namespace {

namespace oas = ::openapi::openapi;
namespace oas3 = ::openapi::jsonschema::oas3;
namespace rules = ::openapi::openapi::linter::rules;
using ::openapi::validation::SeverityError;
using ::openapi::validation::SeverityHint;
using ::openapi::validation::SeverityWarning;

// `Run` passes its own severity to `Finding`, so a change of `DefaultSeverity` in any of these
// text blocks has to be made there as well.
constexpr RuleTexts kComponentTexts{
    .ID = "generator-duplicate-component-schemas",
    .Category = "collision",
    .DefaultSeverity = SeverityHint,
    .Summary = "Flag structurally identical component schemas that generate redundant types.",
    .Description = "Named component schemas that are structurally identical each generate a separate SDK type. Merging "
                   "them into one component referenced via `$ref` reduces the SDK surface area and gives a single, "
                   "clearly named type.",
    .HowToFix = "Consolidate structurally identical component schemas into a single component and reference it with "
                "`$ref`.",
};
constexpr RuleTexts kInlineTexts{
    .ID = "generator-duplicate-inline-schemas",
    .Category = "validation",
    .DefaultSeverity = SeverityHint,
    .Summary = "Ensure no duplicate inline schemas generate conflicting types.",
    .Description = "Detect duplicate inline schemas that would produce multiple generated SDK types. When their "
                   "generated names collide, models become ambiguous or overwritten.",
    .HowToFix = "Extract identical inline schemas into shared components or change their content/titles so they do not "
                "generate duplicate types.",
};
constexpr RuleTexts kSchemaNameTexts{
    .ID = "generator-duplicate-schema-name",
    .Category = "collision",
    .DefaultSeverity = SeverityWarning,
    .Summary = "Ensure no duplicate schema names collide after naming rules.",
    .Description = "Schema names must be unique when converted to class names. Collisions lead to overwritten or "
                   "ambiguous SDK models.",
    .HowToFix = "Rename schemas so their sanitized class names are unique after naming rules.",
};
constexpr RuleTexts kNamespaceTexts{
    .ID = "generator-duplicate-model-namespace",
    .Category = "collision",
    .DefaultSeverity = SeverityError,
    .Summary = "Ensure no duplicate model namespace names collide after naming rules.",
    .Description = "Model namespace values (x-vantorel-model-namespace) must be unique when converted to folder or "
                   "package names. Different namespace values that only differ by casing (e.g., federation_lookup vs "
                   "federationLookup) can collide when sanitized for a target language, leading to schemas being "
                   "placed in the same namespace folder.",
    .HowToFix = "Rename x-vantorel-model-namespace values so they remain unique after language-specific naming "
                "conventions are applied.",
};

// The component schemas in document order, with the node a finding about each points at.
template <class F>
void ForEachComponentSchema(const oas::OpenAPI* doc, F&& fn) {
  // A document without component schemas is normal input: the callback never runs and the rules
  // report nothing.
  if (!doc || !doc->Components || !doc->Components->Schemas) return;
  const oas::Components& c = *doc->Components;
  const auto* core = c.GetCore();
  const NodePtr root = c.GetRootNode();
  c.Schemas->All()([&](const std::string& name, const oas3::JSONSchemaRef& schema) {
    // Without a core model the components' root node stands in, so findings about different
    // schemas may then share one position.
    const NodePtr node = core ? core->Schemas.GetMapKeyNodeOrRoot(name, root) : root;
    fn(name, schema, node);
    return true;
  });
}

// The structural identity of node trees (kind, tag, scalar text and children in order; no
// positions, styles or comments), as a 128-bit key. Each node's key is computed once per rule
// run, so a schema nested in many others is not hashed again for every one of them.
class StructuralKeys {
 public:
  // Packs both halves into a 16-byte string that serves as a map key. The bytes are raw and may
  // include zeros, so the text is not fit for printing. Callers treat equal keys as equal trees
  // and do no further comparison.
  std::string Of(const NodePtr& node) {
    const Key k = KeyOf(node.get());
    std::string out(sizeof k.a + sizeof k.b, '\0');
    std::memcpy(out.data(), &k.a, sizeof k.a);
    std::memcpy(out.data() + sizeof k.a, &k.b, sizeof k.b);
    return out;
  }

 private:
  struct Key {
    std::uint64_t a = 0, b = 0;
  };
  // Folds one value into a running hash. The result depends on the order of the calls, which is
  // what makes the order of children count. Unsigned overflow wraps by definition and is part of
  // the mixing.
  static std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h *= 0xff51afd7ed558ccdULL;
    return h ^ (h >> 33);
  }
  // The marker tells the fields apart: a node with only a tag "x" and a node with only a value "x"
  // feed different input into the key.
  static void Text(Key& k, std::string_view text, std::uint64_t marker) {
    // Two independent 64-bit hashes of the text (the standard library's, with two seeds).
    const std::uint64_t a = std::_Hash_bytes(text.data(), text.size(), 0xc70f6907UL);
    const std::uint64_t b = std::_Hash_bytes(text.data(), text.size(), 0x2545f491UL);
    k.a = Mix(Mix(k.a, marker), a ^ text.size());
    k.b = Mix(Mix(k.b, marker + 7), b);
  }
  // Computes a node's key from its own fields and then, recursively, from its children's keys, so
  // recursion is as deep as the tree. Mapping keys and values are hashed in written order, so two
  // schemas with the same properties in a different order get different keys.
  Key KeyOf(const support::yaml::Node* n) {
    if (!n) return {};
    if (auto it = memo_.find(n); it != memo_.end()) return it->second;
    Key k{0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL};
    // The kind goes in first, so an empty mapping and an empty sequence differ although neither
    // has text or children.
    k.a = Mix(k.a, static_cast<std::uint64_t>(n->Kind));
    k.b = Mix(k.b, static_cast<std::uint64_t>(n->Kind) + 1);
    if (!n->Tag.empty()) Text(k, n->Tag.str(), 1);
    if (!n->Value.empty()) Text(k, n->Value, 2);
    std::uint64_t count = 0;
    for (const NodePtr& c : n->Content) {
      // Null children are skipped before the count, so they leave the key unchanged.
      if (!c) continue;
      const Key ck = KeyOf(c.get());
      k.a = Mix(k.a, ck.a);
      // The child's position, starting at 1, is mixed in with its key: the first child contributes
      // `ck.b ^ 1`, the second `ck.b ^ 2`.
      k.b = Mix(k.b, ck.b ^ ++count);
    }
    k.a = Mix(k.a, count);
    // Stored by address, so the nodes must stay alive and unchanged for as long as this object is
    // used. Each `Run` creates its own instance for that reason.
    memo_.emplace(n, k);
    return k;
  }
  std::unordered_map<const support::yaml::Node*, Key> memo_;
};

// Builds the kind and short text that identify a duplicated inline schema in the message. A title
// wins, then an enum with at least two values, then the properties. An empty text means there is
// too little to describe, and the caller then drops the whole group.
std::pair<std::string, std::string> getSchemaDescription(const oas3::Schema& s) {
  const std::string& title = oas3::GetTitle(&s);
  if (!title.empty()) {
    std::string t(support::text::TrimSpace(title));
    if (t.size() > 70) t = t.substr(0, 70) + "...";
    return {"schema", t};
  }
  const std::vector<NodePtr>& values = oas3::GetEnum(&s);
  // An enum with a single value is not described as one; such a schema falls through to its
  // properties.
  if (values.size() < 2) {
    const auto& props = oas3::GetProperties(&s);
    if (!props) return {};
    std::vector<std::string> described;
    // `counted` covers every property, while `described` holds at most three that have a known
    // type. With five typed properties the text lists three and ends in "... `2` more"; untyped
    // ones that were passed over are part of that remainder.
    int counted = 0;
    props->All()([&](const std::string& name, const oas3::JSONSchemaRef& p) {
      ++counted;
      if (described.size() < 3) {
        const oas3::Schema* ps = rules::SchemaObject(p.get());
        if (ps && p->IsSchema() && !p->IsBool()) {
          auto types = rules::SchemaTypes(ps);
          if (!types.empty()) described.push_back(support::Sprintf("`%s`: `%s`", name, types.front()));
        }
      }
      return true;
    });
    // One described property says too little to recognise a schema by, so the result is empty.
    if (described.size() < 2) return {};
    std::string d = support::text::Join(described, ", ");
    if (counted > static_cast<int>(described.size()))
      d += support::Sprintf("... `%d` more", counted - static_cast<int>(described.size()));
    return {"object", d};
  }
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < values.size() && i < 3; ++i) {
    const NodePtr& v = values[i];
    // Non-scalar, null and empty values are shown as two quotes, so each of the first three values
    // keeps its place in the list.
    const bool scalar = v && v->Kind == support::yaml::Kind::Scalar;
    shown.push_back(scalar && !v->Value.empty() ? v->Value : "''");
  }
  std::string d = support::text::Join(shown, ", ");
  // For five values the text shows three and then "... `2` more".
  if (values.size() > 3) d += support::Sprintf("... `%d` more", static_cast<int>(values.size()) - 3);
  return {"enum", d};
}

}  // namespace

DuplicateComponentSchemas::DuplicateComponentSchemas() : GenerationRule(kComponentTexts) {}

// Groups component schemas by structural key and gives one finding per group, not one per pair.
std::vector<support::Error> DuplicateComponentSchemas::Run(const support::Context&, const DocumentInfo& info,
                                                           const engine::RuleConfig&) const {
  struct entry {
    std::string name;
    NodePtr node;
  };
  std::unordered_map<std::string, std::vector<entry>> groups;
  // Keys in order of first appearance. The hash map has no stable iteration order, so reports are
  // produced by walking this list instead.
  std::vector<std::string> order;
  StructuralKeys keys;
  ForEachComponentSchema(info.Document.get(), [&](const std::string& name, const oas3::JSONSchemaRef& s, const NodePtr& node) {
    const oas3::Schema* obj = s ? rules::SchemaObject(s.get()) : nullptr;
    // Boolean schemas have no structure worth merging and are left out.
    if (!obj || s->GetBool()) return;
    const NodePtr root = obj->GetRootNode();
    // Null nodes share one key, so schemas without a root would otherwise be grouped as duplicates
    // of each other.
    if (!root) return;
    std::string h = keys.Of(root);
    auto [it, fresh] = groups.try_emplace(h);
    if (fresh) order.push_back(h);
    it->second.push_back({name, node});
  });
  std::vector<support::Error> out;
  for (const std::string& h : order) {
    std::vector<entry>& g = groups[h];
    if (g.size() < 2) continue;
    // Sorting by name makes the alphabetically first schema the subject of the finding and its
    // position. For `Pet`, `Animal` and `Zebra` with equal structure, the message is about
    // `Animal` and lists `Pet` and `Zebra`.
    std::stable_sort(g.begin(), g.end(), [](const entry& a, const entry& b) { return a.name < b.name; });
    std::vector<std::string> others;
    for (std::size_t i = 1; i < g.size(); ++i) others.push_back("`" + g[i].name + "`");
    out.push_back(Finding(SeverityHint,
                          support::Sprintf("schema `%s` is structurally identical to %s; consolidate them into a single "
                                           "component referenced via `$ref` to avoid generating redundant types",
                                           g[0].name, support::text::Join(others, ", ")),
                          g[0].node));
  }
  return out;
}

DuplicateInlineSchemas::DuplicateInlineSchemas() : GenerationRule(kInlineTexts) {}

// Groups inline schemas from the index by structure, then counts the distinct places in each
// group. The first member in index order supplies the description and the position of the finding.
std::vector<support::Error> DuplicateInlineSchemas::Run(const support::Context&, const DocumentInfo& info,
                                                        const engine::RuleConfig&) const {
  if (!info.Index) return {};
  // Candidates and their groups, in index order (so reports come in a stable order).
  struct Member {
    const oas3::Schema* schema;
    const ::openapi::openapi::IndexNode<::openapi::openapi::WalkSchema>* entry;
  };
  std::unordered_map<std::string, std::vector<Member>> groups;
  std::vector<std::string> order;
  StructuralKeys keys;
  for (const auto* e : info.Index->InlineSchemas) {
    const oas3::Schema* s = e ? rules::SchemaObject(e->Node) : nullptr;
    if (!s || e->Node->GetBool()) continue;
    const auto types = rules::SchemaTypes(s);
    const bool object = std::find(types.begin(), types.end(), "object") != types.end();
    // Only object types and enums are candidates. A plain string or number schema repeats all over
    // a document and would flood the report.
    if (!object && oas3::GetEnum(s).empty()) continue;
    const NodePtr root = s->GetRootNode();
    std::string h = keys.Of(root);
    auto [it, fresh] = groups.try_emplace(h);
    if (fresh) order.push_back(h);
    it->second.push_back({s, e});
  }
  std::vector<support::Error> out;
  for (const std::string& h : order) {
    const auto& g = groups[h];
    if (g.size() < 2 || !g.front().schema) continue;
    auto [kind, description] = getSchemaDescription(*g.front().schema);
    if (description.empty()) continue;
    // A place is its JSON pointer, not its line: a document written on one line has as many
    // duplicates as the same document indented. The index may meet a place twice.
    std::set<std::string> places;
    std::vector<int> lines;
    for (const Member& m : g) {
      // A pointer seen before is skipped entirely, so it adds neither to the count nor to the
      // lines.
      if (!places.insert(m.entry->Location.ToJSONPointer()).second) continue;
      const NodePtr n = m.schema->GetRootNode();
      if (n && n->Line > 0) lines.push_back(n->Line);
    }
    // The group had at least two members, but they may all be the same place met again, which is
    // no duplicate.
    if (places.size() < 2) continue;
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> texts;
    for (int l : lines) texts.push_back(std::to_string(l));
    out.push_back(Finding(SeverityHint,
                          support::Sprintf("`%d` duplicates of `%s` %q at lines [%s]", static_cast<int>(places.size()),
                                           kind, description, support::text::Join(texts, ",")),
                          g.front().schema->GetRootNode()));
  }
  return out;
}

DuplicateSchemaName::DuplicateSchemaName() : GenerationRule(kSchemaNameTexts) {}

// Compares each component name with the earlier names that did not clash, so the work grows with
// the square of the number of schemas in the worst case.
std::vector<support::Error> DuplicateSchemaName::Run(const support::Context&, const DocumentInfo& info,
                                                     const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  std::vector<nameReference> seen;
  ForEachComponentSchema(info.Document.get(), [&](const std::string& name, const oas3::JSONSchemaRef&, const NodePtr& node) {
    sanitization::Result r = sanitization::GetSanitizedClassNameResult(name);
    auto clash = findNameConflict(r, seen);
    if (clash.Record) {
      out.push_back(Finding(SeverityWarning,
                            support::Sprintf("`%s` (`%s`) will collide with `%s` (`%s`) [line `%d`] when converted to class name",
                                             name, clash.Mine, clash.Record->Name, clash.Theirs, clash.Record->Line),
                            node));
      // A clashing name is not recorded. Later names are therefore compared with the first holder
      // of the generated name, and one collision is not reported against several earlier schemas.
      return;
    }
    // `r` is moved from here, so this must stay after the conflict check that reads it.
    seen.push_back({.Name = name, .Line = LineOf(node), .Result = std::move(r)});
  });
  return out;
}

DuplicateModelNamespace::DuplicateModelNamespace() : GenerationRule(kNamespaceTexts) {}

// Collects the namespace extension of each component schema and reports different spellings that
// convert to the same folder or package name.
std::vector<support::Error> DuplicateModelNamespace::Run(const support::Context&, const DocumentInfo& info,
                                                         const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  std::vector<nameReference> seen;
  ForEachComponentSchema(info.Document.get(), [&](const std::string&, const oas3::JSONSchemaRef& s, const NodePtr& node) {
    const oas3::Schema* obj = s ? rules::SchemaObject(s.get()) : nullptr;
    if (!obj) return;
    auto ext = obj->GetExtensions();
    if (!ext) return;
    auto [value, present] = ext->Get("x-vantorel-model-namespace");
    // Schemas without the extension, or with a value that is not non-empty text, take no part in
    // the comparison.
    if (!present || !value || value->Kind != support::yaml::Kind::Scalar || value->Value.empty()) return;
    const std::string& ns = value->Value;
    sanitization::Result r = sanitization::GetSanitizedNamespaceResult(ns);
    auto clash = findNameConflict(r, seen);
    if (clash.Record) {
      // Many schemas normally share one namespace, and identical text always predicts identical
      // names. Such a match is the same namespace used again, so it is neither reported nor
      // recorded twice.
      if (clash.Record->Name == ns) return;
      out.push_back(Finding(SeverityError,
                            support::Sprintf("model namespace `%s` (`%s`) will collide with `%s` (`%s`) [line `%d`] when "
                                             "converted to folder/package name",
                                             ns, clash.Mine, clash.Record->Name, clash.Theirs, clash.Record->Line),
                            node));
      // The second spelling stays out of `seen`, so further schemas using it are checked against
      // the first spelling too and get findings at their own position.
      return;
    }
    seen.push_back({.Name = ns, .Line = LineOf(node), .Result = std::move(r)});
  });
  return out;
}

}  // namespace generator::validation
