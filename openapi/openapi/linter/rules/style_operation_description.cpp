/*
 * Reports operations that have neither a description nor a summary. ForEachOperation takes the
 * operations from the index and runs a callback for each, which appends to the result list in Run.
 * Each finding carries a fix built from the operation's node and label.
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
constexpr RuleTexts kOperationDescriptionRuleTexts{
    "style-operation-description", "style", validation::SeverityWarning,
    "Operations must include a description or summary.",
    "Operations should include either a description or summary field to explain their purpose and behavior. Clear "
    "operation documentation helps developers understand what each endpoint does and how to use it effectively.",
    "Add a summary or description to each operation."};
}  // namespace

OperationDescriptionRule::OperationDescriptionRule() : FixingRule(kOperationDescriptionRuleTexts) {}

std::vector<support::Error> OperationDescriptionRule::Run(const support::Context&, const DocumentInfo& info,
                                                          const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  // Operations are reached through the index, which is dereferenced below, so a missing index ends
  // the run with no findings.
  if (!info.Document || !info.Index) return out;
  ForEachOperation(*info.Index, [&](const OperationSite& site) {
    // Either field is enough: an operation with just the summary "List users" passes. The return
    // leaves the callback for this operation and not Run, so the remaining operations are still
    // checked.
    if (!site.op->GetDescription().empty() || !site.op->GetSummary().empty()) return;
    const std::string label = OperationLabel(site);
    const NodePtr node = site.op->GetRootNode();
    out.push_back(Finding(cfg, "the " + label + " is missing a description or summary", node,
                          std::make_shared<addDescriptionFix>(node, "operation " + label)));
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
