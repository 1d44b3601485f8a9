/*
 * Reports servers whose URL points at example.com. Run reads the servers from the index rather
 * than from the document's root list, and returns one finding per match, placed on the url value
 * and carrying a fix for that same node.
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
constexpr RuleTexts kOAS3HostNotExampleRuleTexts{"style-oas3-host-not-example", "style", validation::SeverityWarning, "Server URLs should not point to example.com domains.", "Server URLs should not point to example.com domains, which are reserved for documentation purposes. Production API specifications should reference actual server endpoints where the API is hosted.", "Replace example.com server URLs with real API endpoints."};
}  // namespace

OAS3HostNotExampleRule::OAS3HostNotExampleRule() : FixingRule(kOAS3HostNotExampleRuleTexts) {}

std::vector<support::Error> OAS3HostNotExampleRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  // The index supplies the servers and the document is needed to look up their url nodes, so with
  // either one missing the result is empty.
  if (!info.Index) return out;
  for (const auto* e : info.Index->Servers) {
    if (!e || !e->Node) continue;
    // Lowercasing first makes the match independent of case, and the substring search also catches
    // subdomains: API.Example.com/v1 is compared as api.example.com/v1 and reported.
    if (AsciiLower(e->Node->URL).find("example.com") == std::string::npos) continue;
    const NodePtr node = GetFieldValueNode(e->Node->GetRootNode(), "url", &doc);
    out.push_back(Finding(cfg, "server url " + Q(e->Node->URL) + " must not point at example.com", node,
                          std::make_shared<replaceServerURLFix>(node)));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
