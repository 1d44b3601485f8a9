/*
 * Reports links whose operationId names no operation known to the index. It first gathers the ids
 * of all operations the index walk yields, then checks each link against that set, so the order of
 * links and operations in the document does not matter. Findings are built by hand and carry no
 * fix.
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
constexpr RuleTexts kLinkOperationRuleTexts{
    "semantic-link-operation", "semantic", validation::SeverityError, "Link operationIds must reference existing operations.",
    "Link operationId must reference an existing operation in the API specification. This ensures that links point to "
    "valid operations, including those defined in external documents that the API description references.",
    "Update link.operationId values to reference defined operations."};
}  // namespace

LinkOperationRule::LinkOperationRule() : BuiltinRule(kLinkOperationRuleTexts) {}

std::vector<support::Error> LinkOperationRule::Run(const support::Context&, const DocumentInfo& info,
                                                   const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  std::set<std::string> ids;
  // The set must be complete before the first link is checked, or a link to an operation visited
  // later would be reported.
  ForEachOperation(*info.Index, [&](const OperationSite& site) {
    if (!site.op->GetOperationID().empty()) ids.insert(site.op->GetOperationID());
  });
  for (const auto* entry : GetAllLinks(info.Index.get())) {
    if (!entry || !entry->Node || !entry->Node->Object) continue;
    const ::openapi::openapi::Link& link = *entry->Node->Object;
    const std::string id = link.OperationID.value_or("");
    // A link without an operationId, or with an empty one, has nothing to look up and is skipped.
    if (id.empty() || ids.contains(id)) continue;
    NodePtr node = GetFieldValueNode(link.GetRootNode(), "operationId", info.Document.get());
    // If the field's value node cannot be found, the finding falls back to the document root.
    if (!node) node = info.Document->GetRootNode();
    // These findings carry the validation rule id of a missing operation.
    validation::Error f;
    // The base helper Finding is not used because it would write this rule's own id into Rule;
    // severity still goes through the configuration with the rule's default.
    f.UnderlyingError = support::New("link.operationId value `" + id + "` does not exist in document");
    f.Node = node;
    f.Severity = cfg.GetSeverity(DefaultSeverity());
    f.Rule = std::string(validation::RuleValidationOperationNotFound);
    out.push_back(validation::MakeError(std::move(f)));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
