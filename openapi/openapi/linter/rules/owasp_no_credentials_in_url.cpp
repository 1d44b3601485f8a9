/*
 * Reports query and path parameters whose names look like credentials. Run goes through the
 * parameters gathered from the index, filters them by location, and matches the name against one
 * shared pattern. Findings point at the name value and carry no fix, since the rule judges by name
 * alone.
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
constexpr RuleTexts kOwaspNoCredentialsInURLRuleTexts{"owasp-no-credentials-in-url", "security", validation::SeverityError, "URL parameters must not contain credentials.", "URL parameters must not contain credentials like API keys, passwords, or secrets. Credentials in URLs are logged by servers, proxies, and browsers, creating significant security risks.", "Remove credentials from URL parameters; use headers or request bodies instead."};
}  // namespace

OwaspNoCredentialsInURLRule::OwaspNoCredentialsInURLRule() : BuiltinRule(kOwaspNoCredentialsInURLRuleTexts) {}

std::vector<support::Error> OwaspNoCredentialsInURLRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  if (!info.Index) return out;
  // Built on the first call and reused afterwards, as compiling a pattern is costly. The
  // initialization of a function-local static is thread-safe, and the object is never deleted, so
  // no destructor runs at exit.
  static const re2::RE2& credentials =
      *new re2::RE2("(?i)^.*(client_?secret|token|access_?token|refresh_?token|id_?token|password|secret|api-?key).*$");
  for (const auto* e : GetAllParameters(info.Index.get())) {
    // A null entry, or a reference that yields no object, gives a null p and is skipped.
    auto p = e && e->Node ? e->Node->GetObject() : nullptr;
    if (!p || (p->In.str() != "query" && p->In.str() != "path")) continue;
    // FullMatch requires the whole name to match, but the leading and trailing .* make it a
    // substring search, and (?i) ignores case. So resetTokenValue matches through token, and
    // X-Api-Key through api-?key.
    if (!re2::RE2::FullMatch(p->Name, credentials)) continue;
    if (const NodePtr node = ValueOf(p->GetRootNode(), "name"))
      out.push_back(Finding(cfg, "URL parameter `" + p->Name +
                                     "` appears to contain credentials - avoid passing sensitive data in URLs",
                            node));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
