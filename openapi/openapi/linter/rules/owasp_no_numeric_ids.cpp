/*
 * Reports parameters that look like identifiers but have an integer schema. Run goes through the
 * parameters gathered from the index, picks them by name suffix, and then checks the type of their
 * schema. Findings point at the schema rather than the parameter and carry no fix.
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

// A plain suffix test on the lowercased name, with no word boundary: userId, order_id and ID
// match, and so does paid, while idNumber does not.
bool isIDParameter(std::string_view name) { return AsciiLower(name).ends_with("id"); }

namespace {
constexpr RuleTexts kOwaspNoNumericIDsRuleTexts{"owasp-no-numeric-ids", "security", validation::SeverityError, "Resource identifiers should not use sequential numeric IDs.", "Resource identifiers must use random values like UUIDs instead of sequential numeric IDs. Sequential IDs enable enumeration attacks where attackers can guess valid IDs and access unauthorized resources.", "Use non-sequential identifiers (e.g., UUIDs) for ID parameters."};
}  // namespace

OwaspNoNumericIDsRule::OwaspNoNumericIDsRule() : BuiltinRule(kOwaspNoNumericIDsRuleTexts) {}

std::vector<support::Error> OwaspNoNumericIDsRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  if (!info.Index) return out;
  for (const auto* e : GetAllParameters(info.Index.get())) {
    auto p = e && e->Node ? e->Node->GetObject() : nullptr;
    // The location is not examined, so header and cookie parameters are checked along with path
    // and query ones.
    if (!p || !isIDParameter(p->Name)) continue;
    const oas3::Schema* s = SchemaObject(p->Schema.get());
    // Only the integer type counts here. A string id passes whatever its format, and a parameter
    // that yields no schema object is skipped.
    if (!s || !SchemaHasType(s, "integer")) continue;
    if (const NodePtr node = SchemaNode(s))
      out.push_back(Finding(cfg,
                            "parameter `" + p->Name +
                                "` uses integer type for ID - use random IDs like UUIDs instead of numeric IDs",
                            node));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
