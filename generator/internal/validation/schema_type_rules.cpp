#include "generator/internal/validation/schema_type_rules.h"

#include <map>
#include <string>
#include <vector>

#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/openapi.h"
#include "support/format.h"

namespace generator::validation {

namespace {

namespace oas3 = ::openapi::jsonschema::oas3;
namespace rules = ::openapi::openapi::linter::rules;
using ::openapi::validation::SeverityError;
using ::openapi::validation::SeverityWarning;

constexpr RuleTexts kTypesTexts{
    .ID = "generator-validate-types",
    .Category = "validation",
    .DefaultSeverity = SeverityError,
    .Summary = "Ensure schema types and formats are supported for generation.",
    .Description = "Ensure schema data types and formats are supported for generation. Unsupported types lead to broken "
                   "or unusable SDK code.",
    .HowToFix = "For array schemas, provide items in OpenAPI 3.0 and avoid boolean items unless using prefixItems or "
                "contains in OpenAPI 3.1.",
};
constexpr RuleTexts kCompositeTexts{
    .ID = "generator-validate-composite-schemas",
    .Category = "validation",
    .DefaultSeverity = SeverityError,
    .Summary = "Validate composite schemas avoid duplicate refs or identical schemas.",
    .Description = "Ensure anyOf/allOf/oneOf don't contain duplicate references or identical inline schemas. Duplicates "
                   "make schemas ambiguous and can lead to conflicting generated types.",
    .HowToFix = "Remove duplicate references or identical schemas from anyOf/oneOf/allOf, and avoid single-item "
                "composites that only contain type: null.",
};
constexpr RuleTexts kNotTexts{
    .ID = "generator-validate-not-schemas",
    .Category = "validation",
    .DefaultSeverity = SeverityError,
    .Summary = "Schemas must not use the unsupported `not` keyword.",
    .Description = "The JSON Schema `not` keyword is unsupported by the SDK generator; any operation reaching a schema "
                   "that uses it is silently skipped during generation.",
    .HowToFix = "Remove the `not` keyword from the schema, or remodel the constraint using supported constructs such as "
                "`oneOf`, `anyOf`, `allOf`, or more specific property/type definitions. Lower the rule severity to warn "
                "in lint.yaml to generate anyway, accepting that every operation reaching this schema is dropped from "
                "the SDK.",
};
constexpr RuleTexts kCasingTexts{
    .ID = "generator-validate-casing",
    .Category = "collision",
    .DefaultSeverity = SeverityWarning,
    .Summary = "Ensure schema names do not differ only by casing.",
    .Description = "Schema names that differ only by casing generate distinct types in case-sensitive languages but "
                   "collide in case-insensitive contexts such as C# type resolution and case-insensitive filesystems, "
                   "where one generated model overwrites the other.",
    .HowToFix = "Rename or merge schemas whose names differ only by casing so each name is distinct when case is "
                "ignored.",
};

// The key node written `key` in the schema's mapping; `fallback` when there is none.
NodePtr KeyOr(const oas3::Schema& s, std::string_view key, const NodePtr& fallback) {
  return rules::KeyNodeOrRoot(s.GetRootNode(), key, fallback);
}

}  // namespace

ValidateTypes::ValidateTypes() : GenerationRule(kTypesTexts) {}

std::vector<support::Error> ValidateTypes::Run(const support::Context&, const DocumentInfo& info,
                                               const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  const bool v30 = info.Document->GetOpenAPI().starts_with("3.0");
  for (const auto* e : info.Index->GetAllSchemas()) {
    const oas3::Schema* s = e ? rules::SchemaObject(e->Node) : nullptr;
    if (!s || e->Node->GetBool()) continue;
    bool array = false;
    for (const std::string& t : rules::SchemaTypes(s)) array = array || rules::AsciiLower(t) == "array";
    if (!array) continue;
    if (!oas3::GetPrefixItems(s).empty() || s->Contains) continue;
    const NodePtr root = s->GetRootNode();
    if (!s->Items) {
      if (v30)
        out.push_back(Finding(SeverityError, "`items` attribute required for arrays in OpenAPI 3.0.X documents",
                              KeyOr(*s, "type", root)));
    } else if (s->Items->GetBool()) {
      out.push_back(Finding(SeverityError, "`items` as `boolean` only valid when used with `prefixItems`",
                            KeyOr(*s, "items", root)));
    }
  }
  return out;
}

ValidateCompositeSchemas::ValidateCompositeSchemas() : GenerationRule(kCompositeTexts) {}

std::vector<support::Error> ValidateCompositeSchemas::Run(const support::Context&, const DocumentInfo& info,
                                                          const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Index) return out;
  for (const auto* e : info.Index->GetAllSchemas()) {
    const oas3::Schema* s = e ? rules::SchemaObject(e->Node) : nullptr;
    if (!s || e->Node->GetBool()) continue;
    const std::pair<const char*, const oas3::JSONSchemaList*> lists[] = {
        {"anyOf", &oas3::GetAnyOf(s)}, {"allOf", &oas3::GetAllOf(s)}, {"oneOf", &oas3::GetOneOf(s)}};
    for (const auto& [keyword, members] : lists) {
      const NodePtr listNode = rules::ValueOf(s->GetRootNode(), keyword);
      if (!listNode || members->empty()) continue;
      if (members->size() == 1) {
        const auto& m = members->front();
        const oas3::Schema* ms = m && !m->GetBool() ? m->GetSchema().get() : nullptr;
        if (ms && !m->IsReference()) {
          const auto types = rules::SchemaTypes(ms);
          if (types.size() == 1 && types.front() == "null")
            out.push_back(Finding(SeverityWarning, support::Sprintf("`%s` cannot contain `type: null` only", keyword),
                                  KeyOr(*ms, "type", listNode)));
        }
        continue;
      }
      std::map<std::string, int, std::less<>> seen;
      for (std::size_t i = 0; i < members->size(); ++i) {
        const auto& m = (*members)[i];
        if (!m || !m->IsReference()) continue;
        auto [it, fresh] = seen.try_emplace(m->GetRef(), static_cast<int>(i));
        if (fresh) continue;
        NodePtr node = m->GetSchema() ? m->GetSchema()->GetRootNode() : nullptr;
        out.push_back(Finding(SeverityError,
                              support::Sprintf("duplicate schema reference found in `%s` (first occurrence at index `%d`, "
                                               "duplicate at index `%d`)",
                                               keyword, it->second, static_cast<int>(i)),
                              node ? node : listNode));
      }
    }
  }
  return out;
}

ValidateNotSchemas::ValidateNotSchemas() : GenerationRule(kNotTexts) {}

std::vector<support::Error> ValidateNotSchemas::Run(const support::Context&, const DocumentInfo& info,
                                                    const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Index) return out;
  for (const auto* e : info.Index->GetAllSchemas()) {
    const oas3::Schema* s = e ? rules::SchemaObject(e->Node) : nullptr;
    if (!s || e->Node->GetBool() || !s->Not) continue;
    out.push_back(Finding(SeverityError,
                          "schema uses `not`, which the SDK generator does not support \xE2\x80\x94 every operation "
                          "reaching this schema will be silently dropped from the SDK",
                          KeyOr(*s, "not", s->GetRootNode())));
  }
  return out;
}

ValidateCasing::ValidateCasing() : GenerationRule(kCasingTexts) {}

std::vector<support::Error> ValidateCasing::Run(const support::Context&, const DocumentInfo& info,
                                                const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Document->Components || !info.Document->Components->Schemas) return out;
  const auto& components = *info.Document->Components;
  const auto* core = components.GetCore();
  std::map<std::string, std::string, std::less<>> first;
  components.Schemas->Keys()([&](const std::string& name) {
    auto [it, fresh] = first.try_emplace(rules::AsciiLower(name), name);
    if (!fresh && it->second != name) {
      const NodePtr node = core ? core->Schemas.GetMapKeyNodeOrRoot(name, components.GetRootNode()) : components.GetRootNode();
      out.push_back(Finding(SeverityWarning,
                            support::Sprintf("schema name `%s` differs from `%s` only by casing and will collide in "
                                             "case-insensitive languages (e.g. C#) and filesystems",
                                             name, it->second),
                            node));
    }
    return true;
  });
  return out;
}

}  // namespace generator::validation
