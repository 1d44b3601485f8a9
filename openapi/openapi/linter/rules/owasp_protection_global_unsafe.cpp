/*
 * Reports POST, PUT, PATCH and DELETE operations that are covered by neither a global nor an
 * operation-level security setting. Run first rules out documents with global requirements, then
 * filters the indexed operations by method and inspects the node of each one. Findings are placed
 * on the operation and carry no fix.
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
constexpr RuleTexts kOwaspProtectionGlobalUnsafeRuleTexts{"owasp-protection-global-unsafe", "security", validation::SeverityError, "Unsafe operations must be protected by security schemes.", "Unsafe operations (POST, PUT, PATCH, DELETE) must be protected by security schemes to prevent unauthorized modifications. Write operations without authentication create serious security vulnerabilities allowing data tampering.", "Define security requirements globally or per operation for POST/PUT/PATCH/DELETE endpoints."};
}  // namespace

OwaspProtectionGlobalUnsafeRule::OwaspProtectionGlobalUnsafeRule() : BuiltinRule(kOwaspProtectionGlobalUnsafeRuleTexts) {}

std::vector<support::Error> OwaspProtectionGlobalUnsafeRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  // One global requirement turns the whole rule off for the document; the operations are then not
  // examined one by one.
  if (!info.Index || !doc.Security.empty()) return out;
  ForEachOperationAt(*info.Index, [&](const Operation& op, const std::string& method, const std::string& path) {
    const std::string lower = AsciiLower(method);
    // The method is lowercased for this test only, and the message below keeps the spelling it
    // came with. Other methods, such as GET or OPTIONS, are left out.
    if (!(lower == "post" || lower == "put" || lower == "patch" || lower == "delete")) return;
    const NodePtr node = op.GetRootNode();
    // The key is looked up on the node, where an absent security and an empty one can be told
    // apart. An operation with security: [] therefore passes, as an explicit choice.
    if (!node || !(!HasKey(node, "security"))) return;
    out.push_back(Finding(cfg, "operation " + method + " " + path + " is not protected by any security scheme", node));
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
