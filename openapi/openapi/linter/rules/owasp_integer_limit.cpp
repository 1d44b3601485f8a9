/*
 * Reports integer schemas that are not bounded on both sides. Run takes the schemas from the
 * index, keeps those of integer type, and tests for one lower and one upper limit keyword,
 * inclusive or exclusive. Each finding shares its YAML node with the fix it carries, and the
 * result is empty when the document or index is absent.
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
constexpr RuleTexts kOwaspIntegerLimitRuleTexts{"owasp-integer-limit", "security", validation::SeverityError, "Integer schemas must specify `minimum` and `maximum` values.", "Integer schemas must specify `minimum` and `maximum` values (or exclusive variants) to prevent unbounded inputs. Without numeric limits, APIs are vulnerable to overflow attacks and unexpected behavior from extreme values.", "Add `minimum` and `maximum` (or `exclusiveMinimum`/`exclusiveMaximum`) values to integer schemas."};
}  // namespace

OwaspIntegerLimitRule::OwaspIntegerLimitRule() : FixingRule(kOwaspIntegerLimitRuleTexts) {}

std::vector<support::Error> OwaspIntegerLimitRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  if (!info.Index) return out;
  for (const auto* e : GetAllSchemas(info.Index.get())) {
    const oas3::Schema* s = e ? SchemaObject(e->Node) : nullptr;
    if (!s || !SchemaHasType(s, "integer")) continue;
    // Each side needs one keyword, and the two styles can be mixed: minimum 0 with
    // exclusiveMaximum 100 passes. Having minimum and exclusiveMinimum together still fails,
    // because the upper side is open. The limits are not compared with each other or with the
    // range of the format.
    if ((HasKeyword(s, "minimum") || HasKeyword(s, "exclusiveMinimum")) && (HasKeyword(s, "maximum") || HasKeyword(s, "exclusiveMaximum"))) continue;
    const NodePtr node = SchemaNode(s);
    // A schema with no node gives neither a place to report nor something for the fix to edit, so
    // it is skipped.
    if (!node) continue;
    out.push_back(Finding(cfg, "schema of type `integer` must specify `minimum` and `maximum` (or `exclusiveMinimum` and `exclusiveMaximum`)", node, std::make_shared<setIntegerLimitsFix>(node)));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
