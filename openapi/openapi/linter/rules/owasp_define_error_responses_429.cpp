/*
 * Reports operations that declare no 429 response, or declare one without content. Run passes the
 * status, its description and the message tail to CheckErrorResponse and collects what comes back,
 * in the order of the index's operations. No document or no index means no findings.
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
constexpr RuleTexts kOwaspDefineErrorResponses429RuleTexts{"owasp-define-error-responses-429", "security", validation::SeverityWarning, "Operations should define a 429 Too Many Requests response with a schema.", "Operations should define a 429 Too Many Requests response with a proper schema to indicate rate limiting. Rate limit responses help clients understand when they've exceeded usage thresholds and need to slow down requests.", "Add a 429 response with a response body schema to operations that may be rate limited."};
}  // namespace

OwaspDefineErrorResponses429Rule::OwaspDefineErrorResponses429Rule() : FixingRule(kOwaspDefineErrorResponses429RuleTexts) {}

std::vector<support::Error> OwaspDefineErrorResponses429Rule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  if (!info.Index) return out;
  // The code is a string because it is looked up as a key of the responses map and reused as the
  // key the fix adds. The callback may hold `out` and `cfg` by reference, since it is called only
  // while this call runs.
  CheckErrorResponse(*info.Index, "429", "Too Many Requests", "is missing 429 Too Many Requests response", [&](std::string message, NodePtr node, std::shared_ptr<validation::Fix> fix) {
    // The arguments are the callback's own copies, so they can be moved; an empty `fix` marks a
    // finding without an automatic repair.
    out.push_back(Finding(cfg, std::move(message), std::move(node), std::move(fix)));
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
