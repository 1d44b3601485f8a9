/*
 * Reports 2XX and 4XX responses that declare none of the known rate limit headers. Run nests two
 * walks, over the indexed operations and over the responses of each one, and checks the header map
 * of each resolved response. There is one finding per response, so an operation can produce
 * several, and none carries a fix.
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
constexpr RuleTexts kOwaspRateLimitRuleTexts{"owasp-rate-limit", "security", validation::SeverityError, "2XX and 4XX responses should include rate limit headers.", "2XX and 4XX responses must define rate limiting headers (X-RateLimit-Limit, X-RateLimit-Remaining) to prevent API overload. Rate limit headers help clients manage their usage and avoid hitting limits.", "Add rate limit headers (e.g., X-RateLimit-Limit, X-RateLimit-Remaining) to 2XX and 4XX responses."};
}  // namespace

OwaspRateLimitRule::OwaspRateLimitRule() : BuiltinRule(kOwaspRateLimitRuleTexts) {}

std::vector<support::Error> OwaspRateLimitRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  if (!info.Index) return out;
  // One of these names is enough to pass. X-RateLimit-Remaining is not among them, so a response
  // with that header alone is reported. The message further down spells out the same names by
  // hand, so change both together.
  static constexpr std::string_view kNames[] = {"X-RateLimit-Limit", "X-Rate-Limit-Limit", "RateLimit-Limit",
                                                "RateLimit-Reset", "RateLimit"};
  ForEachOperationAt(*info.Index, [&](const Operation& op, const std::string& method, const std::string& path) {
    if (!op.Responses.Map) return;
    op.Responses.Map->All()([&](const std::string& code, const std::shared_ptr<ReferencedResponse>& ref) {
      // Looks at the first character only, which covers exact codes and ranges alike: 200, 2XX and
      // 429 are checked, while 302, 500 and default are skipped. The callback returns true on each
      // path, skips included, so that the walk reaches the remaining responses.
      if (code.empty() || (code[0] != '2' && code[0] != '4')) return true;
      auto response = ref ? ref->GetObject() : nullptr;
      const NodePtr node = response ? response->GetRootNode() : nullptr;
      if (!node) return true;
      const std::string where = "response " + code + " for operation " + method + " " + path;
      // No headers at all gets a shorter message. This test also ensures that the map exists
      // before the loop below uses it.
      if (!response->Headers || response->Headers->Len() == 0) {
        out.push_back(Finding(cfg, where + " is missing rate limiting headers", node));
        return true;
      }
      for (std::string_view name : kNames)
        if (response->Headers->Has(std::string(name))) return true;
      out.push_back(Finding(cfg,
                            where + " is missing rate limiting headers (expected one of: X-RateLimit-Limit, "
                                    "X-Rate-Limit-Limit, RateLimit-Limit, RateLimit-Reset, RateLimit)",
                            node));
      return true;
    });
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
