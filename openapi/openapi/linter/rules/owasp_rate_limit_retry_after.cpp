/*
 * Reports 429 responses that lack a Retry-After header. Run visits the indexed operations, fetches
 * the 429 entry of each, resolves it to a response and looks the header up. The finding and its
 * fix share the response node, and operations without a 429 response are not reported.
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
#include "openapi/openapi/response.h"
#include "openapi/openapi/responses.h"

namespace openapi::openapi::linter::rules {

namespace {
constexpr RuleTexts kOwaspRateLimitRetryAfterRuleTexts{"owasp-rate-limit-retry-after", "security", validation::SeverityError, "429 responses must include a Retry-After header.", "429 Too Many Requests responses must include a Retry-After header indicating when clients can retry. Retry-After headers prevent thundering herd problems by telling clients exactly when to resume requests.", "Add a Retry-After header to 429 responses to indicate when clients can retry."};
}  // namespace

OwaspRateLimitRetryAfterRule::OwaspRateLimitRetryAfterRule() : FixingRule(kOwaspRateLimitRetryAfterRuleTexts) {}

std::vector<support::Error> OwaspRateLimitRetryAfterRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  if (!info.Index) return out;
  ForEachOperationAt(*info.Index, [&](const Operation& op, const std::string& method, const std::string& path) {
    const auto& map = op.Responses.Map;
    // Looks for the exact key 429, so a response declared as 4XX is not considered. Each step
    // passes null on to the next, and the single node test below then covers a missing map, entry,
    // object or node.
    auto ref = map ? map->GetOrZero("429") : nullptr;
    auto response = ref ? ref->GetObject() : nullptr;
    const NodePtr node = response ? response->GetRootNode() : nullptr;
    if (!node) return;
    const auto& headers = response->Headers;
    // Two spellings of the name are accepted. GetOrZero is tested for a value, so a header key
    // with a null entry counts as missing, and a response with no header map goes on to be
    // reported.
    if (headers && (headers->GetOrZero("Retry-After") || headers->GetOrZero("retry-after"))) return;
    out.push_back(Finding(cfg, "429 response for operation " + method + " " + path + " is missing Retry-After header",
                          node, std::make_shared<addRetryAfterHeaderFix>(node)));
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
