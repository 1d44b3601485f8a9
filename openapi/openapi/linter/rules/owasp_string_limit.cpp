/*
 * Reports string schemas that put no bound on their length. The rule goes through the schemas
 * collected in the document index, keeps those whose type includes string, and accepts any of
 * three constraints. Each finding carries a fix that asks for a number and writes it as maxLength.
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
constexpr RuleTexts kOwaspStringLimitRuleTexts{"owasp-string-limit", "security", validation::SeverityError, "String schemas must specify maxLength, const, or enum.", "String schemas must specify maxLength, const, or enum to prevent unbounded data. Without string length limits, APIs are vulnerable to resource exhaustion from extremely long inputs.", "Add maxLength, const, or enum constraints to string schemas."};
}  // namespace

OwaspStringLimitRule::OwaspStringLimitRule() : FixingRule(kOwaspStringLimitRuleTexts) {}

std::vector<support::Error> OwaspStringLimitRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  // The schemas come from the index, so without one the rule reports nothing instead of failing.
  if (!info.Index) return out;
  for (const auto* e : GetAllSchemas(info.Index.get())) {
    const oas3::Schema* s = e ? SchemaObject(e->Node) : nullptr;
    if (!s || !SchemaHasType(s, "string")) continue;
    // The tests are not alike: maxLength and const count by being present, even as 0 or an empty
    // string, while enum has to list at least one value. An empty enum is therefore still
    // reported.
    if (HasKeyword(s, "maxLength") || HasKeyword(s, "const") || !oas3::GetEnum(s).empty()) continue;
    const NodePtr node = SchemaNode(s);
    // A finding needs a node for its position, and the fix needs one to write to.
    if (!node) continue;
    out.push_back(Finding(cfg, "schema of type 'string' must specify maxLength, const, or enum to prevent unbounded data", node, std::make_shared<setNumericPropertyFix>(node, "maxLength", "Maximum string length")));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
