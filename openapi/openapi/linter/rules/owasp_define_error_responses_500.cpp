/*
 * Reports operations that lack a 500 response. The detection is delegated to the shared
 * CheckErrorResponse helper, which calls back with a message, a node and a fix; the callback turns
 * each set into a finding, and Run returns them in the order of the callbacks. With no document or
 * no index the result is an empty list.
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
constexpr RuleTexts kOwaspDefineErrorResponses500RuleTexts{"owasp-define-error-responses-500", "security", validation::SeverityWarning, "Operations should define a 500 Internal Server Error response with a schema.", "Operations should define a 500 Internal Server Error response with a proper schema to handle unexpected failures. Documenting server error responses helps clients distinguish between client-side and server-side problems.", "Add a 500 response with a response body schema to each operation."};
}  // namespace

OwaspDefineErrorResponses500Rule::OwaspDefineErrorResponses500Rule() : FixingRule(kOwaspDefineErrorResponses500RuleTexts) {}

std::vector<support::Error> OwaspDefineErrorResponses500Rule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  if (!info.Index) return out;
  // The helper supplies the wording, the location and the fix, so this lambda adds just the rule
  // config. It captures out and cfg by reference, which holds because both outlive this call.
  CheckErrorResponse(*info.Index, "500", "Internal Server Error", "is missing 500 Internal Server Error response", [&](std::string message, NodePtr node, std::shared_ptr<validation::Fix> fix) {
    out.push_back(Finding(cfg, std::move(message), std::move(node), std::move(fix)));
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
