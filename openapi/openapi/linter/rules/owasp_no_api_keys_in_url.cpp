/*
 * Reports API key security schemes whose key travels in the query or path. Run visits the security
 * schemes of the document and needs no index, so it returns early only when the document is
 * missing. Each finding points at the value of the scheme's in key and carries no fix.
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
constexpr RuleTexts kOwaspNoAPIKeysInURLRuleTexts{"owasp-no-api-keys-in-url", "security", validation::SeverityError, "API keys must not be passed via URL parameters.", "API keys must not be passed via URL parameters (query or path) as they are logged and cached. URL-based API keys appear in browser history, server logs, and proxy caches, creating security exposure.", "Move API keys to header-based authentication instead of query or path parameters."};
}  // namespace

OwaspNoAPIKeysInURLRule::OwaspNoAPIKeysInURLRule() : BuiltinRule(kOwaspNoAPIKeysInURLRuleTexts) {}

std::vector<support::Error> OwaspNoAPIKeysInURLRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  ForEachSecurityScheme(doc, [&](const std::string& name, const SecurityScheme& s, const NodePtr& root) {
    (void)name;
    (void)root;
    // The location is optional on the scheme. An absent one becomes an empty string, which matches
    // neither location below, so such a scheme is not reported.
    const std::string in = s.In ? s.In->str() : std::string();
    // Both conditions must hold: an apiKey scheme in a header or cookie passes, and an http or
    // oauth2 scheme is ignored whatever its location. The comparisons are case-sensitive.
    if (s.Type.str() != "apiKey" || (in != "query" && in != "path")) return;
    // The finding needs the in node as its location; if the lookup gives null, nothing is emitted
    // for this scheme.
    if (const NodePtr node = ValueOf(root, "in"))
      out.push_back(Finding(cfg, "security scheme `" + name + "` passes API key via URL `" + in +
                                     "` parameter - use header instead for security",
                            node));
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
