/*
 * Hints at schemas, parameters, headers and media types that carry no sample value. A first pass
 * collects the schemas whose parameter, header or media type already has an example; the schema
 * loop then skips them, so that set must be complete before the loop starts. Findings come out
 * grouped: schemas, then parameters, headers and media types, each in index order.
 */
#include <string>
#include <unordered_set>

#include "openapi/openapi/header.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/rules.h"
#include "openapi/openapi/media_type.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/reference.h"

namespace openapi::openapi::linter::rules {

namespace {

constexpr RuleTexts kOAS3ExampleMissingRuleTexts{
    "oas3-example-missing", "style", validation::SeverityHint,
    "Schemas, parameters, headers, and media types should include example values.",
    "Schemas, parameters, headers, and media types should include example values to illustrate expected data formats. "
    "Examples improve documentation quality, help developers understand how to use the API correctly, and enable "
    "better testing and validation.",
    "Add example or examples values to schemas, parameters, headers, and media types."};

// An `examples` map that is present but empty counts as no example.
template <class T>
bool exampleMissingHasOwn(const T& o) {
  return o.Example != nullptr || (o.Examples && o.Examples->Len() > 0);
}

// `const`, `default` and a non-empty `enum` count too, since each already shows a reader a
// possible value.
bool exampleMissingSchemaHas(const oas3::Schema* s) {
  return oas3::GetExample(s) || !oas3::GetExamples(s).empty() || oas3::GetConst(s) || oas3::GetDefault(s) ||
         !oas3::GetEnum(s).empty();
}

}  // namespace

OAS3ExampleMissingRule::OAS3ExampleMissingRule() : BuiltinRule(kOAS3ExampleMissingRuleTexts) {}

std::vector<support::Error> OAS3ExampleMissingRule::Run(const support::Context&, const DocumentInfo& info,
                                                        const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  const Index* index = info.Index.get();
  // Holds addresses of schema values, so the exemption covers just the schema directly under the
  // parameter, header or media type. A schema nested inside it has another address and is still
  // checked.
  std::unordered_set<const WalkSchema*> covered;
  for (const auto* e : GetAllParameters(index))
    if (auto p = e && e->Node ? e->Node->GetObject() : nullptr; p && exampleMissingHasOwn(*p) && p->Schema)
      covered.insert(p->Schema.get());
  for (const auto* e : GetAllHeaders(index))
    if (auto h = e && e->Node ? e->Node->GetObject() : nullptr; h && exampleMissingHasOwn(*h) && h->Schema)
      covered.insert(h->Schema.get());
  for (const auto* e : index->MediaTypes)
    if (e && e->Node && exampleMissingHasOwn(*e->Node) && e->Node->Schema) covered.insert(e->Node->Schema.get());

  for (const auto* e : GetAllSchemas(index)) {
    if (!e || !e->Node || covered.contains(e->Node)) continue;
    const oas3::Schema* s = SchemaObject(e->Node);
    if (!s || exampleMissingSchemaHas(s)) continue;
    const std::vector<std::string> types = SchemaTypes(s);
    // A schema without a type is not reported.
    if (types.empty()) continue;
    // One scalar type in the list is enough to exempt the schema: `[object, string]` is skipped,
    // while `[array, "null"]` is reported because "null" is not counted as scalar.
    bool scalar = false;
    for (const std::string& t : types) scalar = scalar || t == "boolean" || t == "number" || t == "integer" || t == "string";
    // A schema that has no YAML node is passed over, as the finding would have no place to point
    // at.
    if (!scalar && SchemaNode(s)) out.push_back(Finding(cfg, "schema is missing `example` or `examples`", SchemaNode(s)));
  }
  for (const auto* e : GetAllParameters(index)) {
    // The example is looked for on the object behind the wrapper, but the finding points at the
    // wrapper's own root node. A wrapper that yields no object is skipped.
    auto p = e && e->Node ? e->Node->GetObject() : nullptr;
    if (!p || exampleMissingHasOwn(*p)) continue;
    if (NodePtr n = e->Node->GetRootNode()) out.push_back(Finding(cfg, "parameter is missing `example` or `examples`", n));
  }
  for (const auto* e : GetAllHeaders(index)) {
    auto h = e && e->Node ? e->Node->GetObject() : nullptr;
    if (!h || exampleMissingHasOwn(*h)) continue;
    if (NodePtr n = e->Node->GetRootNode()) out.push_back(Finding(cfg, "header is missing `example` or `examples`", n));
  }
  for (const auto* e : index->MediaTypes) {
    if (!e || !e->Node || exampleMissingHasOwn(*e->Node)) continue;
    if (NodePtr n = e->Node->GetRootNode()) out.push_back(Finding(cfg, "media type is missing `example` or `examples`", n));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
