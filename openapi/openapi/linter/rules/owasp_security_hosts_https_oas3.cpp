/*
 * Reports server URLs that do not start with https and offers a fix that swaps the scheme. The
 * rule walks the servers of the document and attaches to each finding a fix bound to the YAML node
 * of the url. That fix decides for itself whether the text can be upgraded, so a finding can carry
 * a fix that changes nothing.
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
// The match is case-sensitive and needs the full seven-character prefix, which is what makes the
// substr(7) in the callers valid.
bool httpsUpgradable(const NodePtr& n) { return n && n->Value.size() >= 7 && n->Value.starts_with("http://"); }
}  // namespace

std::pair<std::string, std::string> upgradeToHTTPSFix::DescribeChange() const {
  if (!httpsUpgradable(node)) return {};
  return {node->Value, "https://" + node->Value.substr(7)};
}

support::Error upgradeToHTTPSFix::ApplyNode(const NodePtr&) {
  if (httpsUpgradable(node)) node->Value = "https://" + node->Value.substr(7);
  return {};
}

namespace {
constexpr RuleTexts kOwaspSecurityHostsHttpsOAS3RuleTexts{"owasp-security-hosts-https-oas3", "security", validation::SeverityError, "Server URLs must use HTTPS.", "Server URLs must begin with https:// as the only permitted protocol. Using HTTPS is essential for protecting API traffic from interception, tampering, and eavesdropping attacks.", "Update server URLs to use https:// instead of http://."};
}  // namespace

OwaspSecurityHostsHttpsOAS3Rule::OwaspSecurityHostsHttpsOAS3Rule() : FixingRule(kOwaspSecurityHostsHttpsOAS3RuleTexts) {}

std::vector<support::Error> OwaspSecurityHostsHttpsOAS3Rule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  for (const auto& s : doc.Servers) {
    // A relative URL such as /v1 gets past this test and is reported, though its fix leaves it
    // alone.
    if (!s || s->URL.empty() || s->URL.starts_with("https")) continue;
    if (const NodePtr node = ValueOf(s->GetRootNode(), "url"))
      out.push_back(Finding(cfg, "server URL `" + s->URL + "` must use HTTPS protocol for security", node,
                            std::make_shared<upgradeToHTTPSFix>(node)));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
