/*
 * Checks that the document lists servers and that their URLs are usable. With no servers at all,
 * Run returns a single finding that carries a fix to add one. Otherwise it tests the servers one
 * by one, and each gets at most one finding: for an empty URL, one that does not parse, or one
 * with neither host nor path.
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
constexpr RuleTexts kOAS3APIServersRuleTexts{"style-oas3-api-servers", "style", validation::SeverityWarning, "OpenAPI 3.x specs should define at least one valid server URL.", "OpenAPI 3.x specifications should define at least one server with a valid URL where the API can be accessed. Server definitions help API consumers understand where to send requests and support multiple environments like production, staging, and development.", "Define at least one valid server URL in the servers list."};
}  // namespace

OAS3APIServersRule::OAS3APIServersRule() : FixingRule(kOAS3APIServersRuleTexts) {}

std::vector<support::Error> OAS3APIServersRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  // There is no server node to point to in this case, so the finding sits on the document root and
  // the fix receives the whole document.
  if (doc.Servers.empty()) {
    out.push_back(Finding(cfg, "no servers defined for the specification", doc.GetRootNode(),
                          std::make_shared<addServerFix>(info.Document)));
    return out;
  }
  for (const auto& s : doc.Servers) {
    if (!s) continue;
    const std::string& url = s->URL;
    const NodePtr node = GetFieldValueNode(s->GetRootNode(), "url", &doc);
    if (url.empty()) {
      out.push_back(Finding(cfg, "server definition is missing a URL", node));
      continue;
    }
    // A templated URL such as {host}/v1 is skipped before parsing, because its braces mark
    // placeholders and not literal text. Both braces must be present; a URL with just one goes on
    // to the parser.
    if (url.find('{') != std::string::npos && url.find('}') != std::string::npos) continue;
    auto parsed = support::url::Parse(url);
    if (!parsed) {
      out.push_back(Finding(cfg, "server URL " + Q(url) + " cannot be parsed: " + parsed.error().Message(), node));
      continue;
    }
    // A relative URL such as /v1 passes, as it has a path even though its host is empty.
    if (parsed->Host.empty() && parsed->Path.empty())
      out.push_back(Finding(cfg, "server URL " + Q(url) + " is not valid: no hostname or path provided", node));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
