/*
 * Reports operations that declare no response for invalid request data. Run visits the indexed
 * operations, looks for one of three accepted response keys, and for the rest emits a finding on
 * the responses node with a fix that carries the same node. Without a document or an index nothing
 * is visited and the list stays empty.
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

namespace openapi::openapi::linter::rules {

namespace {
constexpr RuleTexts kOwaspDefineErrorValidationRuleTexts{"owasp-define-error-validation", "security", validation::SeverityWarning, "Operations should define validation error responses (400, 422, or 4XX).", "Operations should define validation error responses (400, 422, or 4XX) to indicate request data problems. Validation error responses help clients understand when and why their request data is invalid or malformed.", "Add a 400, 422, or 4XX response with a schema to each operation to describe validation errors."};
}  // namespace

OwaspDefineErrorValidationRule::OwaspDefineErrorValidationRule() : FixingRule(kOwaspDefineErrorValidationRuleTexts) {}

std::vector<support::Error> OwaspDefineErrorValidationRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  if (!info.Index) return out;
  ForEachOperationAt(*info.Index, [&](const Operation& op, const std::string& method, const std::string& path) {
    const auto& map = op.Responses.Map;
    // One key with a non-null entry is enough: an operation with just 422 passes, while one with
    // just 404 is reported. The return ends the callback for this operation, not Run, so the walk
    // goes on.
    for (const char* key : {"400", "422", "4XX"})
      if (map && map->Has(key) && map->GetOrZero(key)) return;
    const NodePtr responses = op.Responses.GetRootNode();
    if (!responses) return;
    // The fix is given 400, the first of the keys tested above, though 422 or 4XX would satisfy
    // the check as well.
    out.push_back(Finding(cfg,
                          "operation " + method + " " + path +
                              " is missing validation error response (should have 400, 422, or 4XX)",
                          responses, std::make_shared<addErrorResponseFix>(responses, "400", "Bad Request")));
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
