/*
 * Reports HTTP security schemes that use basic or negotiate authentication. The shared
 * ForEachHTTPSchemeOf helper does the selection from the list of scheme names given to it, and the
 * callback turns each hit into a finding without a fix. Only the document is needed, so the rule
 * does not look at the index.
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
constexpr RuleTexts kOwaspNoHttpBasicRuleTexts{"owasp-no-http-basic", "security", validation::SeverityError, "Security schemes must not use `HTTP Basic` authentication.", "Security schemes must not use `HTTP Basic` authentication without additional security layers. `HTTP Basic` sends credentials in easily-decoded base64 encoding, making it vulnerable to interception without `HTTPS`.", "Replace `HTTP Basic` schemes with more secure authentication (e.g., `OAuth 2.0` or `bearer` tokens)."};
}  // namespace

OwaspNoHttpBasicRule::OwaspNoHttpBasicRule() : BuiltinRule(kOwaspNoHttpBasicRuleTexts) {}

std::vector<support::Error> OwaspNoHttpBasicRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  // The rule covers negotiate as well as basic, although its texts speak of basic alone. To cover
  // another HTTP scheme, extend this list; the message takes the scheme name from the callback and
  // needs no change. The lambda holds references to out and cfg, both of which live until Run
  // returns.
  ForEachHTTPSchemeOf(*info.Document, {"basic", "negotiate"}, [&](const std::string& name, const std::string& scheme, const NodePtr& node) {
    out.push_back(Finding(cfg, "security scheme `" + name + "` uses `HTTP` `" + scheme +
                                     "` authentication, which is insecure - use `OAuth 2.0` or another secure method", node));
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
