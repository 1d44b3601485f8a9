/*
 * Reports a document whose info section has no license object, at most once per document and as a
 * hint, with a fix built on the info node.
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
constexpr RuleTexts kInfoLicenseRuleTexts{"style-info-license", "style", validation::SeverityHint, "The info section should include a license object.", "The info section should include a license object that specifies the terms under which the API can be used. Clearly stating the license helps API consumers understand their rights and obligations when integrating with your API.", "Add an info.license object describing the API license."};
}  // namespace

InfoLicenseRule::InfoLicenseRule() : FixingRule(kInfoLicenseRuleTexts) {}

std::vector<support::Error> InfoLicenseRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  // Only the presence of the object is tested, so a license that exists gives no finding here,
  // whatever its fields hold.
  if (!doc.Info.License) {
    // With no license there is no node for it either, so the enclosing info section serves both as
    // the reported position and as the node handed to the fix.
    const NodePtr node = doc.Info.GetRootNode();
    out.push_back(Finding(cfg, "info section should contain a license", node, std::make_shared<addLicenseFix>(node)));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
