/*
 * Reports HTTP security schemes whose `scheme` is `negotiate` or `oauth`. Run hands these two
 * names to ForEachHTTPSchemeOf, which walks the document's components and calls back for each
 * match, and the callback adds one finding. It needs the document but not the index, and its
 * findings carry no fix.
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

namespace {
// The id and the severity appear in the rendered findings, as in `error
// owasp-auth-insecure-schemes`, so a change to either also changes the lines the auth tests
// expect.
constexpr RuleTexts kOwaspAuthInsecureSchemesRuleTexts{"owasp-auth-insecure-schemes", "security", validation::SeverityError, "Security schemes must not use outdated or insecure HTTP schemes.", "Authentication schemes using outdated or insecure methods must be avoided or upgraded. Insecure authentication schemes like API keys in query parameters or `HTTP Basic` over `HTTP` expose credentials and create security vulnerabilities.", "Replace insecure `HTTP` schemes (`negotiate`/`oauth`) with modern authentication like `OAuth 2.0` or `bearer` tokens."};
}  // namespace

OwaspAuthInsecureSchemesRule::OwaspAuthInsecureSchemesRule() : BuiltinRule(kOwaspAuthInsecureSchemesRuleTexts) {}

std::vector<support::Error> OwaspAuthInsecureSchemesRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  // The names must be lower case, because only the document's value is lowered before the
  // comparison. `scheme` arrives as written, so `Negotiate` matches and is quoted in the message
  // with its capital.
  ForEachHTTPSchemeOf(*info.Document, {"negotiate", "oauth"}, [&](const std::string& name, const std::string& scheme, const NodePtr& node) {
    out.push_back(Finding(cfg, "security scheme `" + name + "` uses `" + scheme +
                                     "` which is outdated or insecure - use modern authentication like `OAuth 2.0` or `bearer` tokens", node));
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
