/*
 * Checks each enum in the document's schema index for what generation needs: one supported type,
 * values that fit it, usable member names and descriptions, and a null entry where the enum is
 * nullable. The values are first reduced to distinct non-null texts, each tied to the node where
 * it first appears, and the later steps compare the extensions with that list. Member names come
 * from the names extension or else from the values, and are then tested for collisions after
 * sanitizing. An unsupported type or several types end the work on that schema; other findings do
 * not.
 */
#include "generator/internal/validation/enum_rule.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "generator/internal/validation/conflicts.h"
#include "generator/internal/validation/sanitization/sanitization.h"
#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/nodes.h"
#include "support/format.h"
#include "support/yaml/node.h"

namespace generator::validation {

namespace {

namespace rules = ::openapi::openapi::linter::rules;
namespace oas3 = ::openapi::jsonschema::oas3;
using support::yaml::Kind;
using ::openapi::validation::SeverityError;
using ::openapi::validation::SeverityHint;
using ::openapi::validation::SeverityWarning;

// The default severity is error, but `Run` passes a severity with each finding, as this one rule
// mixes errors, warnings and a hint.
constexpr RuleTexts kEnumTexts{
    .ID = "generator-validate-enums",
    .Category = "validation",
    .DefaultSeverity = SeverityError,
    .Summary = "Validate enums for type safety and generation.",
    .Description = "Validate enums for type generation by checking value types, uniqueness, and x-vantorel-enums "
                   "definitions. Also ensure nullable usage is consistent with the schema's type.",
    .HowToFix = "Use string or integer enums with unique values, keep x-vantorel-enums/descriptions aligned with enum "
                "values, and include null when enums are nullable.",
};

// Goes by the tag and not the text, so a quoted `'null'` is an ordinary string value.
bool IsNullEntry(const NodePtr& n) { return !n || n->Tag == "!!null"; }

// `from_chars` does not accept a leading plus, so one is removed first: `+5` passes. The whole
// text must be consumed, which rejects `1.0` and `0x10`, and a number beyond 64 bits, such as
// 9223372036854775808, fails with a range error.
bool ParsesAsInt64(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  return ec == std::errc() && p == s.data() + s.size();
}

// `present` is reset before the early return, so a caller can reuse the same flag for several
// lookups without seeing an old result.
NodePtr ExtensionNode(const oas3::Schema& s, std::string_view name, bool& present) {
  present = false;
  auto ext = s.GetExtensions();
  if (!ext) return nullptr;
  auto [node, ok] = ext->Get(std::string(name));
  present = ok;
  return node;
}

}  // namespace

ValidateEnums::ValidateEnums() : GenerationRule(kEnumTexts) {}

std::vector<support::Error> ValidateEnums::Run(const support::Context&, const DocumentInfo& info,
                                               const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  for (const auto* entry : info.Index->GetAllSchemas()) {
    const oas3::Schema* s = entry ? rules::SchemaObject(entry->Node) : nullptr;
    if (!s) continue;
    const std::vector<NodePtr>& values = oas3::GetEnum(s);
    const NodePtr root = rules::SchemaNode(s);
    if (values.empty() || !root) continue;

    // 1. Types.
    bool nullable = oas3::GetNullable(s);
    std::vector<std::string> types;
    // A `null` type only marks the enum as nullable and is not counted: `[string, null]` leaves
    // the single type `string`.
    for (std::string& t : rules::SchemaTypes(s)) {
      if (t == "null") nullable = true;
      else if (!t.empty()) types.push_back(std::move(t));
    }
    const NodePtr typeKey = rules::KeyNodeOrRoot(root, "type", root);
    if (types.size() > 1) {
      out.push_back(Finding(SeverityError, "only one type allowed for `enum`", typeKey));
      continue;
    }
    // An enum without a type is treated as a string enum.
    const std::string enumType = types.empty() ? "string" : types.front();
    if (enumType != "string" && enumType != "integer") {
      out.push_back(Finding(SeverityWarning,
                            "only `enum` types of `string` or `integer` supported. Enum type won't be generated and "
                            "will be treated as base type",
                            typeKey));
      continue;
    }

    // 2. Values.
    bool hasNull = false;
    std::vector<std::string> distinct;
    // `distinct` keeps the order of the values and this map the first node of each, which later
    // findings point at.
    std::map<std::string, NodePtr, std::less<>> firstNode;
    for (const NodePtr& v : values) {
      if (IsNullEntry(v)) {
        hasNull = true;
        continue;
      }
      // A value that is no integer is reported but still kept, so the names and descriptions are
      // compared with the full list.
      if (enumType == "integer" && !ParsesAsInt64(v->Value)) {
        out.push_back(Finding(SeverityError, support::Sprintf("enum value `%s` is not an `integer`", v->Value), v));
      }
      // Duplicates are dropped without a finding, and the comparison is by text: `[a, b, a]`
      // counts as two values, and `1` and `'1'` as one.
      if (firstNode.emplace(v->Value, v).second) distinct.push_back(v->Value);
    }

    // 3. Member names.
    std::vector<enumNameReference> refs;
    bool present = false;
    if (NodePtr x = ExtensionNode(*s, "x-vantorel-enums", present); present && x) {
      if (x->Kind == Kind::Sequence) {
        // Null items are skipped just as null values are, so the values `[a, b, null]` match the
        // names `[A, B, null]` with two each. On a length mismatch the names are still used for
        // the collision check.
        for (const NodePtr& item : x->Content) {
          if (IsNullEntry(item)) continue;
          refs.push_back({.Node = item, .Result = sanitization::GetSanitizedEnumNameResult(item->Value), .Value = item->Value});
        }
        if (refs.size() != distinct.size()) {
          out.push_back(Finding(SeverityError, "`x-vantorel-enums` array must be the same length as enum values array", x));
        }
      } else if (x->Kind == Kind::Mapping) {
        std::map<std::string, std::pair<std::string, NodePtr>, std::less<>> names;
        // Keeps the keys in document order, once each, for the findings below. If a key is
        // repeated, its last name is the one used.
        std::vector<std::string> keys;
        for (std::size_t i = 0; i + 1 < x->Content.size(); i += 2) {
          const NodePtr& k = x->Content[i];
          const NodePtr& v = x->Content[i + 1];
          if (!k) continue;
          if (!names.contains(k->Value)) keys.push_back(k->Value);
          names[k->Value] = {v ? v->Value : std::string(), v};
        }
        // Follows the order of the values, not of the map. A value without an entry uses itself as
        // its name, so a partial map is accepted; a name without a node points at the enum value
        // instead.
        for (const std::string& d : distinct) {
          if (d == "null") continue;
          if (auto it = names.find(d); it != names.end()) {
            refs.push_back({.Node = it->second.second ? it->second.second : firstNode[d],
                            .Result = sanitization::GetSanitizedEnumNameResult(it->second.first),
                            .Value = it->second.first});
          } else {
            refs.push_back({.Node = firstNode[d], .Result = sanitization::GetSanitizedEnumNameResult(d), .Value = d});
          }
        }
        for (const std::string& k : keys) {
          // An unknown key is an error here, whereas in the descriptions map it is only a warning.
          if (firstNode.contains(k)) continue;
          out.push_back(Finding(SeverityError,
                                support::Sprintf("`x-vantorel-enums` map contains key `%s` that does not exist in enum values", k),
                                x));
        }
      } else {
        out.push_back(Finding(SeverityError, "`x-vantorel-enums` must be either an array or a map", x));
      }
    }

    // 4. Member descriptions.
    if (NodePtr y = ExtensionNode(*s, "x-vantorel-enum-descriptions", present); present && y) {
      if (y->Kind == Kind::Sequence) {
        // Counts all the entries, null ones included, against the distinct non-null values.
        if (y->Content.size() != distinct.size()) {
          out.push_back(Finding(SeverityError,
                                "`x-vantorel-enum-descriptions` array must be the same length as enum values array", y));
        }
      } else if (y->Kind == Kind::Mapping) {
        std::set<std::string, std::less<>> keys;
        for (std::size_t i = 0; i + 1 < y->Content.size(); i += 2) {
          const NodePtr& k = y->Content[i];
          if (!k) continue;
          keys.insert(k->Value);
          if (!firstNode.contains(k->Value)) {
            out.push_back(Finding(
                SeverityWarning,
                support::Sprintf("`x-vantorel-enum-descriptions` map contains key `%s` that does not exist in enum values", k->Value),
                k));
          }
        }
        // Unlike the names map, this one is expected to cover the values: each one without a
        // description gets a warning at its first node, apart from the text `null`.
        for (const std::string& d : distinct) {
          if (d == "null" || keys.contains(d)) continue;
          out.push_back(Finding(SeverityWarning,
                                support::Sprintf("`x-vantorel-enum-descriptions` map missing description for enum value `%s`", d),
                                firstNode[d]));
        }
      } else {
        out.push_back(Finding(SeverityError, "`x-vantorel-enum-descriptions` must be either an array or a map", y));
      }
    }

    // 5. Without given names the values are the names, with their collision suffixes.
    std::string kind = "name";
    // Also reached when the names extension is an empty list or map-less scalar, since neither
    // adds a reference. `kind` only changes the wording of the collision message.
    if (refs.empty()) {
      kind = "value";
      // The values are sanitized together in one call, because a suffix for one depends on the
      // others.
      std::vector<sanitization::Result> results = sanitization::GetSanitizedEnumNamesResult(distinct);
      for (std::size_t i = 0; i < distinct.size() && i < results.size(); ++i) {
        refs.push_back({.Node = firstNode[distinct[i]], .Result = std::move(results[i]), .Value = distinct[i]});
      }
    }

    // 6. Collisions.
    std::vector<enumNameReference> accepted;
    // Only names that do not clash are accepted, so a clashing name is reported once and never
    // serves as the reference for a later one.
    for (const enumNameReference& r : refs) {
      auto clash = findEnumConflict(r.Result, accepted);
      if (clash.Record) {
        out.push_back(Finding(SeverityError,
                              support::Sprintf("enum %s `%s` (`%s`) will collide with `%s` (`%s`) [line `%d`] when "
                                               "normalized, try using `x-vantorel-enums`",
                                               kind, r.Value, clash.Mine, clash.Record->Value, clash.Theirs,
                                               LineOf(clash.Record->Node)),
                              r.Node));
        continue;
      }
      accepted.push_back(r);
    }

    // 7. Nullability.
    if (nullable && !hasNull) {
      // Reported at the `enum` key. For example, type `[string, null]` with the values `[a, b]`
      // gets this hint, while adding an unquoted `null` to the values removes it.
      out.push_back(Finding(SeverityHint, "enum is nullable but does not contain a `null` value",
                            rules::KeyNodeOrRoot(root, "enum", root)));
    }
  }
  return out;
}

}  // namespace generator::validation
