/*
 * Checks that an existing info.contact object has a name, a url and an email, and reports each
 * empty one separately with a fix for that property. One local lambda does the test for all three,
 * so their findings share the same node and come out in a fixed order.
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
constexpr RuleTexts kContactPropertiesRuleTexts{"style-contact-properties", "style", validation::SeverityWarning, "The contact object should contain contact details for API support.", "The contact object in the info section should include name, url, and email properties to provide complete contact information. Having comprehensive contact details makes it easier for API consumers to reach out for support, report issues, or ask questions about the API.", "Add name, url, and email fields to the info.contact object."};
}  // namespace

ContactPropertiesRule::ContactPropertiesRule() : FixingRule(kContactPropertiesRuleTexts) {}

std::vector<support::Error> ContactPropertiesRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  const auto& c = doc.Info.Contact;
  // No contact object means no findings here; InfoContactRule reports that case, so a document is
  // not blamed twice for one gap.
  if (!c) return out;
  const NodePtr node = c->GetRootNode();
  // The property name is handed to the fix, so it must be the exact key to add to the contact
  // object. A contact with only a name gives two findings, first for url and then for email.
  auto check = [&](const std::string& value, const char* property, const char* message) {
    if (value.empty())
      out.push_back(Finding(cfg, message, node, std::make_shared<addContactPropertyFix>(node, property)));
  };
  check(c->GetName(), "name", "`contact` section must contain a `name`");
  check(c->GetURL(), "url", "`contact` section must contain a `url`");
  check(c->GetEmail(), "email", "`contact` section must contain an `email`");
  return out;
}

}  // namespace openapi::openapi::linter::rules
