/*
 * Reports a document whose top-level tags array is absent or empty. Run reads the parsed document
 * directly, without the index, and returns at most one finding, which carries no fix.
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

namespace openapi::openapi::linter::rules {

namespace {
constexpr RuleTexts kOpenAPITagsRuleTexts{"style-openapi-tags", "style", validation::SeverityWarning, "The OpenAPI object should define a non-empty tags array.", "The OpenAPI specification should define a non-empty tags array at the root level to organize and categorize API operations. Tags help structure API documentation and enable logical grouping of related endpoints.", "Define at least one tag in the top-level tags array."};
}  // namespace

OpenAPITagsRule::OpenAPITagsRule() : BuiltinRule(kOpenAPITagsRuleTexts) {}

std::vector<support::Error> OpenAPITagsRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  // The number of entries decides, and their names are not looked at. Tags used by operations do
  // not satisfy the rule, because just the root list is read. The array may not exist at all, so
  // the finding sits on the document root.
  if (doc.Tags.empty()) out.push_back(Finding(cfg, "OpenAPI object must have a non-empty tags array", doc.GetRootNode()));
  return out;
}

}  // namespace openapi::openapi::linter::rules
