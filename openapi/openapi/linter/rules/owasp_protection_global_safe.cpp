/*
 * Reports GET and HEAD operations that have no security setting of their own in a document that
 * has no global one. Run stops early when the document declares global requirements, and otherwise
 * visits the indexed operations and looks for the security key on each operation's node. Findings
 * carry no fix.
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
constexpr RuleTexts kOwaspProtectionGlobalSafeRuleTexts{"owasp-protection-global-safe", "security", validation::SeverityHint, "Safe operations should be protected or explicitly marked public.", "Safe operations (GET, HEAD) should be protected by security schemes or explicitly marked as public. Unprotected read operations may expose sensitive data to unauthorized users.", "Add global security requirements or set operation-level security (empty array for public endpoints)."};
}  // namespace

OwaspProtectionGlobalSafeRule::OwaspProtectionGlobalSafeRule() : BuiltinRule(kOwaspProtectionGlobalSafeRuleTexts) {}

std::vector<support::Error> OwaspProtectionGlobalSafeRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  // A non-empty global list applies to operations that do not override it, so there is nothing to
  // report. An empty list does not count as protection, and the walk goes ahead.
  if (!info.Index || !doc.Security.empty()) return out;
  ForEachOperationAt(*info.Index, [&](const Operation& op, const std::string& method, const std::string& path) {
    const std::string lower = AsciiLower(method);
    if (!(lower == "get" || lower == "head")) return;
    const NodePtr node = op.GetRootNode();
    // Reads as: go on only if the node exists and has no security key. Presence is what counts, so
    // security: [] marks a public operation and is not reported.
    if (!node || !(!HasKey(node, "security"))) return;
    out.push_back(Finding(cfg, "operation " + method + " " + path + " is not protected by any security scheme", node));
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
