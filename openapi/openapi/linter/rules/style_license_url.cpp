/*
 * Reports a document whose license object is present but has no URL. Run checks the parsed model
 * directly, without the index, and returns at most one finding, with a fix attached that receives
 * the license's own node.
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
constexpr RuleTexts kLicenseURLRuleTexts{"style-license-url", "style", validation::SeverityHint, "The license object should include a URL to the full license text.", "The license object should include a URL that points to the full license text. Providing a license URL allows API consumers to review the complete terms and conditions governing API usage.", "Add a license.url pointing to the full license text."};
}  // namespace

LicenseURLRule::LicenseURLRule() : FixingRule(kLicenseURLRuleTexts) {}

std::vector<support::Error> LicenseURLRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  // A document without any license object passes here; what counts is a license that exists and
  // lacks a URL. For example, a license with the name MIT and no url gives one finding, while an
  // info block with no license gives none.
  if (doc.Info.License && doc.Info.License->GetURL().empty()) {
    const NodePtr node = doc.Info.License->GetRootNode();
    out.push_back(Finding(cfg, "license should contain a URL", node, std::make_shared<addLicenseURLFix>(node)));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
