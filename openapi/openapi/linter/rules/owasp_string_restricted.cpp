/*
 * Reports string schemas that say nothing about what the text may contain. It selects schemas from
 * the document index in the same way as the string length rule, but looks for format, const, enum
 * or pattern. Findings carry no fix, which is why the rule derives from BuiltinRule and not from
 * FixingRule.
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
constexpr RuleTexts kOwaspStringRestrictedRuleTexts{"owasp-string-restricted", "security", validation::SeverityError, "String schemas must specify `format`, `const`, `enum`, or `pattern`.", "String schemas must specify `format`, `const`, `enum`, or `pattern` to restrict content. String restrictions prevent injection attacks and ensure data conforms to expected formats.", "Add `format`, `const`, `enum`, or `pattern` constraints to string schemas."};
}  // namespace

OwaspStringRestrictedRule::OwaspStringRestrictedRule() : BuiltinRule(kOwaspStringRestrictedRuleTexts) {}

std::vector<support::Error> OwaspStringRestrictedRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  // No index means no schemas to look at, so the result is empty.
  if (!info.Index) return out;
  for (const auto* e : GetAllSchemas(info.Index.get())) {
    const oas3::Schema* s = e ? SchemaObject(e->Node) : nullptr;
    if (!s || !SchemaHasType(s, "string")) continue;
    // Format, enum and pattern have to be non-empty, while const counts by presence because an
    // empty string is a legitimate constant. A schema with format: "" and pattern: "" is reported,
    // and one with const: "" is not. A maxLength alone does not help here.
    if (!oas3::GetFormat(s).empty() || HasKeyword(s, "const") || !oas3::GetEnum(s).empty() || !oas3::GetPattern(s).empty()) continue;
    const NodePtr node = SchemaNode(s);
    if (!node) continue;
    // The null last argument leaves the finding without a fix, since a suitable format or pattern
    // cannot be derived from the schema.
    out.push_back(Finding(cfg, "schema of type `string` must specify `format`, `const`, `enum`, or `pattern` to restrict content", node, nullptr));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
