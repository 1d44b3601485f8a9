/*
 * Reports array schemas that carry no `maxItems`. Run takes each schema from the index, keeps
 * those of type `array` that lack the keyword, and pairs every finding with a fix for the same
 * node. A missing document or index yields an empty list.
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
constexpr RuleTexts kOwaspArrayLimitRuleTexts{"owasp-array-limit", "security", validation::SeverityError, "Array schemas must specify `maxItems`.", "Array schemas must specify `maxItems` to prevent resource exhaustion attacks. Without array size limits, malicious clients could send extremely large arrays that consume excessive memory or processing time.", "Add a `maxItems` constraint to array schemas to cap the allowed number of items."};
}  // namespace

OwaspArrayLimitRule::OwaspArrayLimitRule() : FixingRule(kOwaspArrayLimitRuleTexts) {}

std::vector<support::Error> OwaspArrayLimitRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  if (!info.Index) return out;
  for (const auto* e : GetAllSchemas(info.Index.get())) {
    // Entries without a schema object become null here, so the type test below must come after the
    // null test.
    const oas3::Schema* s = e ? SchemaObject(e->Node) : nullptr;
    if (!s || !SchemaHasType(s, "array")) continue;
    // Presence alone is tested: `maxItems: 0` passes as well as `maxItems: 100`.
    if (HasKeyword(s, "maxItems")) continue;
    const NodePtr node = SchemaNode(s);
    if (!node) continue;
    // The keyword name given to the fix has to match the one tested above, or an applied fix would
    // leave the finding standing.
    out.push_back(Finding(cfg, "schema of type `array` must specify `maxItems`", node, std::make_shared<setNumericPropertyFix>(node, "maxItems", "Maximum number of array items")));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
