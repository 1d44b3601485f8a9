/*
 * Reports object schemas that accept additional properties but carry no `maxProperties`. Run goes
 * through the schemas gathered from the index, drops those that fail a filter, and turns each one
 * left into a finding with a fix that can set the keyword. Without a document or an index the
 * result is empty.
 */
#include <algorithm>
#include <string>

#include "openapi/openapi/index.h"
#include "openapi/openapi/info.h"
#include "openapi/openapi/linter/rules/fixes.h"
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/linter/rules/rules.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/server.h"
#include "openapi/openapi/tag.h"
#include "support/url/url.h"
#include "openapi/openapi/linter/rules/owasp_common.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/reference.h"

namespace openapi::openapi::linter::rules {

namespace {
constexpr RuleTexts kOwaspAdditionalPropertiesConstrainedRuleTexts{"owasp-additional-properties-constrained", "security", validation::SeverityHint, "Schemas with additionalProperties should define maxProperties.", "Schemas with additionalProperties set to true or a schema should define maxProperties to limit object size. Without size limits, APIs are vulnerable to resource exhaustion attacks where clients send excessively large objects.", "When additionalProperties is true or a schema, add a maxProperties limit to bound object size."};
}  // namespace

OwaspAdditionalPropertiesConstrainedRule::OwaspAdditionalPropertiesConstrainedRule() : FixingRule(kOwaspAdditionalPropertiesConstrainedRuleTexts) {}

std::vector<support::Error> OwaspAdditionalPropertiesConstrainedRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  if (!info.Index) return out;
  for (const auto* e : GetAllSchemas(info.Index.get())) {
    // A null entry, or one that yields no schema object, gives a null `s` and is passed over on
    // the next line.
    const oas3::Schema* s = e ? SchemaObject(e->Node) : nullptr;
    if (!s || !SchemaHasType(s, "object")) continue;
    // Only the presence of the keyword counts here, so any declared `maxProperties` silences the
    // rule, whatever its value.
    if (!AcceptsAdditionalProperties(s) || HasKeyword(s, "maxProperties")) continue;
    const NodePtr node = SchemaNode(s);
    if (!node) continue;
    // The finding and its fix share one node: the place reported is the mapping the fix is handed,
    // which is why a schema without a node is skipped above.
    out.push_back(Finding(cfg, "schema should define maxProperties when additionalProperties is set to true or a schema", node, std::make_shared<setNumericPropertyFix>(node, "maxProperties", "Maximum number of properties")));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
