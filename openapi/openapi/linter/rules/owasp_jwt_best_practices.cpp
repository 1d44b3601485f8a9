/*
 * Checks that OAuth2 and JWT security schemes mention RFC8725 in their description, and supplies
 * the fix that adds the sentence. Run walks the security schemes of the document, without needing
 * the index, and hands the scheme node and the description node, if there is one, to the fix. The
 * fix later edits those stored nodes.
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
#include <re2/re2.h>

#include "openapi/openapi/components.h"
#include "openapi/openapi/linter/rules/owasp_common.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/openapi/walk.h"

namespace openapi::openapi::linter::rules {

// Ignores the node passed in and works on the nodes given at construction. Without a scheme node
// it does nothing and still returns an empty error.
support::Error appendRFC8725Fix::ApplyNode(const NodePtr&) {
  if (!schemeNode) return {};
  if (!descNode) {
    // No description node was found when the finding was made, so the key is added to the scheme
    // mapping.
    SetKey(schemeNode, "description", NewString("This scheme follows RFC8725 best practices."));
  } else if (descNode->Value.find("RFC8725") == std::string::npos) {
    // The leading space separates the sentence from the existing text: "Login." becomes "Login.
    // This scheme follows RFC8725 best practices." The search before it keeps a second run from
    // appending the sentence twice.
    descNode->Value += " This scheme follows RFC8725 best practices.";
  }
  return {};
}

namespace {
constexpr RuleTexts kOwaspJWTBestPracticesRuleTexts{"owasp-jwt-best-practices", "security", validation::SeverityError, "OAuth2/JWT schemes must mention RFC8725 in their description.", "Security schemes using OAuth2 or JWT must explicitly declare support for RFC8725 (JWT Best Current Practices) in the description. RFC8725 compliance ensures JWTs are validated properly and protected against common attacks like algorithm confusion.", "Update OAuth2/JWT security scheme descriptions to mention RFC8725 compliance."};
}  // namespace

OwaspJWTBestPracticesRule::OwaspJWTBestPracticesRule() : FixingRule(kOwaspJWTBestPracticesRuleTexts) {}

std::vector<support::Error> OwaspJWTBestPracticesRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  ForEachSecurityScheme(doc, [&](const std::string& name, const SecurityScheme& s, const NodePtr& root) {
    (void)name;
    (void)root;
    // The type must be exactly oauth2, while the bearer format is lowercased first, so JWT and jwt
    // both count.
    const bool concerned = s.Type.str() == "oauth2" || AsciiLower(s.BearerFormat.value_or("")) == "jwt";
    if (!concerned || s.GetDescription().find("RFC8725") != std::string::npos || !root) return;
    const NodePtr desc = ValueOf(root, "description");
    // A missing description moves the finding to the scheme itself, and the null desc tells the
    // fix to create the key.
    out.push_back(Finding(cfg, "security scheme `" + name + "` must explicitly declare support for RFC8725 in the description",
                          desc ? desc : root, std::make_shared<appendRFC8725Fix>(root, desc)));
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
