/*
 * Checks the operationId of each operation in the index against one character pattern and reports
 * those that fall outside it. The pattern is compiled once and shared by all runs, and a finding
 * points at the operationId value where that node can be found.
 */
#include <re2/re2.h>

#include <set>
#include <string>

#include "openapi/openapi/index.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/linter/rules/fixes.h"
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/linter/rules/operations_common.h"
#include "openapi/openapi/linter/rules/rules.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/responses.h"
#include "openapi/openapi/tag.h"

namespace openapi::openapi::linter::rules {

namespace {
constexpr RuleTexts kOperationIDValidInURLRuleTexts{
    "semantic-operation-id-valid-in-url", "semantic", validation::SeverityError,
    "Operation IDs must contain only URL-friendly characters.",
    "Operation IDs must use URL-friendly characters (alphanumeric, hyphens, and underscores only). URL-safe operation "
    "IDs ensure compatibility with code generators and tooling that may use them in URLs or file paths.",
    "Update operationId values to use only URL-friendly characters."};

// Compiled on the first call and reused from then on. The object is deliberately left on the heap
// with no destructor run, so the reference stays valid even during program shutdown.
const re2::RE2& operationIDURLPattern() {
  // Letters, digits and the listed URL punctuation pass: `users/list` matches, while `list users`
  // fails on the space and `caf%C3%A9` fails on the percent sign.
  static const re2::RE2& p = *new re2::RE2(R"(^[A-Za-z0-9\-._~:/?#\[\]@!$&'()*+,;=]*$)");
  return p;
}
}  // namespace

OperationIDValidInURLRule::OperationIDValidInURLRule() : BuiltinRule(kOperationIDValidInURLRuleTexts) {}

std::vector<support::Error> OperationIDValidInURLRule::Run(const support::Context&, const DocumentInfo& info,
                                                           const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  ForEachOperation(*info.Index, [&](const OperationSite& site) {
    const std::string id = site.op->GetOperationID();
    // An absent id is not reported here; OperationIdRule covers that case.
    if (id.empty() || re2::RE2::FullMatch(id, operationIDURLPattern())) return;
    // Prefer the value node so the finding lands on the id itself, and fall back to the whole
    // operation when the lookup gives null.
    NodePtr node = GetFieldValueNode(site.op->GetRootNode(), "operationId", info.Document.get());
    if (!node) node = site.op->GetRootNode();
    out.push_back(Finding(cfg, "operationId `" + id + "` contains characters that are not URL-friendly", node));
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
