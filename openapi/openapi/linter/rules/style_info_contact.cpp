/*
 * Reports a document whose info section has no contact object, at most once per document, and
 * attaches a fix built on the info node.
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
constexpr RuleTexts kInfoContactRuleTexts{"style-info-contact", "style", validation::SeverityWarning, "The info section should include a contact object for API support.", "The info section should include a contact object with details for reaching the API team. Providing contact information helps API consumers get support, report issues, and connect with maintainers when needed.", "Add an info.contact object with support details."};
}  // namespace

InfoContactRule::InfoContactRule() : FixingRule(kInfoContactRuleTexts) {}

std::vector<support::Error> InfoContactRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  // Only the presence of the object is tested. Whether its name, url and email are filled in is
  // left to ContactPropertiesRule, so the two rules do not overlap.
  if (!doc.Info.Contact) {
    // The finding points at the info section because the missing object has no node of its own,
    // and the fix gets the same node as the place to work on.
    const NodePtr node = doc.Info.GetRootNode();
    out.push_back(Finding(cfg, "info section is missing contact details", node, std::make_shared<addContactFix>(node)));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
