/*
 * Reports object schemas that accept undeclared properties and repairs the simple case. Run
 * collects the schemas from the index and lets AcceptsAdditionalProperties decide which ones to
 * report. A helper then chooses whether a fix can be offered, and that fix rewrites the value node
 * in place. Findings are still emitted when the helper returns null.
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

support::Error setAdditionalPropertiesFalseFix::ApplyNode(const NodePtr&) {
  // Only a scalar written exactly as "true" is changed, so a node that has been edited since the
  // finding was made, or that holds a mapping, is left as it is.
  if (node && node->Kind == support::yaml::Kind::Scalar && node->Value == "true") node->Value = "false";
  return {};
}

namespace {
// Builds a fix for the boolean form only. Replacing a schema with false would throw away what its
// author wrote, so that form gets a null fix and the finding stands alone.
std::shared_ptr<validation::Fix> additionalPropertiesFix(const oas3::Schema* s, const NodePtr& root) {
  const auto& ap = oas3::GetAdditionalProperties(s);
  // The tests run in order from presence to form to value. With additionalProperties set to {type:
  // string} GetBool yields nothing and the result is null; with false the last test returns null;
  // with true the code goes on to find the node.
  if (!ap || !ap->GetBool() || !*ap->GetBool()) return nullptr;
  const NodePtr value = ValueOf(root, "additionalProperties");
  return value ? std::make_shared<setAdditionalPropertiesFalseFix>(value) : nullptr;
}
}  // namespace

namespace {
constexpr RuleTexts kOwaspNoAdditionalPropertiesRuleTexts{"owasp-no-additional-properties", "security", validation::SeverityError, "Object schemas should not allow additional properties.", "Object schemas must not allow arbitrary additional properties (set additionalProperties to false or omit it). Allowing unexpected properties can lead to mass assignment vulnerabilities where attackers inject unintended fields.", "Set additionalProperties to false or remove it from object schemas."};
}  // namespace

OwaspNoAdditionalPropertiesRule::OwaspNoAdditionalPropertiesRule() : FixingRule(kOwaspNoAdditionalPropertiesRuleTexts) {}

std::vector<support::Error> OwaspNoAdditionalPropertiesRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  if (!info.Index) return out;
  for (const auto* e : GetAllSchemas(info.Index.get())) {
    const oas3::Schema* s = e ? SchemaObject(e->Node) : nullptr;
    if (!s || !SchemaHasType(s, "object")) continue;
    if (!AcceptsAdditionalProperties(s)) continue;
    const NodePtr node = SchemaNode(s);
    if (!node) continue;
    // The finding points at the whole schema, whereas the fix holds the additionalProperties value
    // inside it.
    out.push_back(Finding(cfg, "additionalProperties should not be set to true or define a schema - set to false or omit it", node, additionalPropertiesFix(s, node)));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
