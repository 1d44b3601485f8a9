/*
 * Reports operations that declare no 401 response, or declare one without content. The work is
 * done by CheckErrorResponse, which walks the index's operations and calls back with a message, a
 * node and possibly a fix; Run wraps these into findings. Both the document and the index must be
 * present, or the list is empty.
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
constexpr RuleTexts kOwaspDefineErrorResponses401RuleTexts{"owasp-define-error-responses-401", "security", validation::SeverityWarning, "Operations should define a 401 Unauthorized response with a schema.", "Operations should define a 401 Unauthorized response with a proper schema to handle authentication failures. Documenting authentication error responses helps clients implement proper error handling and understand when credentials are invalid or missing.", "Add a 401 response with a response body schema to each secured operation."};
}  // namespace

OwaspDefineErrorResponses401Rule::OwaspDefineErrorResponses401Rule() : FixingRule(kOwaspDefineErrorResponses401RuleTexts) {}

std::vector<support::Error> OwaspDefineErrorResponses401Rule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  if (!info.Index) return out;
  // The third text is the tail of a message that starts with the operation, giving for example
  // `operation get /a is missing 401 Unauthorized error response`. The second becomes the
  // description handed to the fix.
  CheckErrorResponse(*info.Index, "401", "Unauthorized", "is missing 401 Unauthorized error response", [&](std::string message, NodePtr node, std::shared_ptr<validation::Fix> fix) {
    // `fix` is null when the response exists but has no content.
    out.push_back(Finding(cfg, std::move(message), std::move(node), std::move(fix)));
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
