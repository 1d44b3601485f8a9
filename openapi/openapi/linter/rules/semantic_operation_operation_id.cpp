/*
 * Reports operations that have no operationId, one finding per operation visited. It works only
 * from the index and the model, and an operationId that is present but empty counts as missing,
 * since both read as an empty string.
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
constexpr RuleTexts kOperationIdRuleTexts{
    "semantic-operation-operation-id", "semantic", validation::SeverityWarning, "Operations should define an operationId.",
    "Operations should define an operationId for consistent referencing across the specification and in generated code. "
    "Operation IDs enable tooling to generate meaningful function names and provide stable identifiers for API "
    "operations.",
    "Add an operationId to each operation."};
}  // namespace

OperationIdRule::OperationIdRule() : BuiltinRule(kOperationIdRuleTexts) {}

std::vector<support::Error> OperationIdRule::Run(const support::Context&, const DocumentInfo& info,
                                                 const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  // Both are needed below: the index supplies the operations and the document supplies the
  // fallback node.
  if (!info.Document || !info.Index) return out;
  ForEachOperation(*info.Index, [&](const OperationSite& site) {
    // A site without a method or a path is passed over, since the rule speaks only of operations
    // that sit under a path and method. The message also needs the method name, as in "the `get`
    // operation does not contain an `operationId`".
    if (site.method.empty() || site.path.empty() || !site.op->GetOperationID().empty()) return;
    NodePtr node = site.op->GetRootNode();
    // An operation with no node of its own is reported at the document root, so the finding is
    // kept rather than dropped.
    if (!node) node = info.Document->GetRootNode();
    out.push_back(Finding(cfg, "the `" + site.method + "` operation does not contain an `operationId`", node));
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
