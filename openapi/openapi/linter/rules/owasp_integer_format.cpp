/*
 * Reports integer schemas whose format is neither int32 nor int64. Run walks the schemas gathered
 * from the index, filters them by type and format, and attaches a fix that works on the same YAML
 * node the finding points to. A missing document or index gives an empty result.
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
constexpr RuleTexts kOwaspIntegerFormatRuleTexts{"owasp-integer-format", "security", validation::SeverityError, "Integer schemas must specify `int32` or `int64` format.", "Integer schemas must specify a `format` of `int32` or `int64` to define the expected size and range. Explicit integer formats prevent overflow vulnerabilities and ensure clients and servers agree on numeric boundaries.", "Set integer schema `format` to `int32` or `int64` based on the expected range."};
}  // namespace

OwaspIntegerFormatRule::OwaspIntegerFormatRule() : FixingRule(kOwaspIntegerFormatRuleTexts) {}

std::vector<support::Error> OwaspIntegerFormatRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  if (!info.Index) return out;
  for (const auto* e : GetAllSchemas(info.Index.get())) {
    // Index entries may be null or may not resolve to a schema object; both cases end up as a null
    // s and are skipped by the next test.
    const oas3::Schema* s = e ? SchemaObject(e->Node) : nullptr;
    if (!s || !SchemaHasType(s, "integer")) continue;
    // The comparison is exact, so a missing format, another format such as uint32, or a different
    // case such as Int32 is reported.
    if (oas3::GetFormat(s) == "int32" || oas3::GetFormat(s) == "int64") continue;
    const NodePtr node = SchemaNode(s);
    // The node is both the location of the finding and the target of the fix, so a schema without
    // one is passed over.
    if (!node) continue;
    out.push_back(Finding(cfg, "schema of type `integer` must specify `format` as `int32` or `int64`", node, std::make_shared<setIntegerFormatFix>(node)));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
