/*
 * Reports schemas that place other properties beside $ref. Run goes through the schema references
 * gathered in the index, so it does no tree walk of its own, and returns one finding for each
 * reference that carries siblings. No fix is attached to the findings.
 */
#include <string>

#include "openapi/openapi/index.h"
#include "openapi/openapi/linter/rules/fixes.h"
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/linter/rules/rules.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/walk.h"

namespace openapi::openapi::linter::rules {

namespace {
// Run makes no version check of its own, so the limit to 3.0.x depends on this list being handed
// on with the rule texts.
constexpr std::string_view kNoRefSiblingsVersions[] = {"3.0.0", "3.0.1", "3.0.2", "3.0.3"};
constexpr RuleTexts kNoRefSiblingsRuleTexts{
    "style-no-ref-siblings", "style", validation::SeverityWarning,
    "$ref objects must not include sibling properties in OpenAPI 3.0.x.",
    "In OpenAPI 3.0.x, a $ref field should not have sibling properties alongside it in the same object. Either use $ref "
    "alone or move additional properties to the referenced schema definition. Note that OpenAPI 3.1+ allows $ref "
    "siblings per JSON Schema Draft 2020-12.",
    "Move sibling fields into the referenced schema or inline the schema instead of using $ref.", kNoRefSiblingsVersions};
}  // namespace

NoRefSiblingsRule::NoRefSiblingsRule() : BuiltinRule(kNoRefSiblingsRuleTexts) {}

std::vector<support::Error> NoRefSiblingsRule::Run(const support::Context&, const DocumentInfo& info,
                                                   const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  for (const auto* entry : info.Index->SchemaReferences) {
    const oas3::Schema* s = entry ? SchemaObject(entry->Node) : nullptr;
    // A schema holding just $ref is the allowed form and is passed over, as are entries that yield
    // no schema object. A schema with both $ref and description is reported.
    if (!s || s->IsReferenceOnly()) continue;
    out.push_back(Finding(cfg, "schema contains $ref with sibling properties, which is not allowed in OAS 3.0.x", SchemaNode(s)));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
