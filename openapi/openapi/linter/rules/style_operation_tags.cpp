/*
 * Reports operations that have no tags. ForEachOperation runs a callback for each operation in the
 * index, and the finding sits on the operation's root node, which is also handed to the fix that
 * adds a tag.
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
constexpr RuleTexts kOperationTagsRuleTexts{
    "style-operation-tags", "style", validation::SeverityWarning, "Operations should have at least one tag.",
    "Operations should have at least one tag to enable logical grouping and organization in documentation. Tags help "
    "developers navigate the API by categorizing related operations together.",
    "Add at least one tag to each operation."};
}  // namespace

OperationTagsRule::OperationTagsRule() : FixingRule(kOperationTagsRuleTexts) {}

std::vector<support::Error> OperationTagsRule::Run(const support::Context&, const DocumentInfo& info,
                                                   const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  // The index is dereferenced in the next statement, so this check has to come before it; without
  // an index the result is empty.
  if (!info.Document || !info.Index) return out;
  ForEachOperation(*info.Index, [&](const OperationSite& site) {
    // One tag of any name is enough. Whether that tag is defined in the global list plays no part
    // here.
    if (!site.op->GetTags().empty()) return;
    const NodePtr node = site.op->GetRootNode();
    out.push_back(Finding(cfg, "the " + OperationLabel(site) + " is missing tags", node,
                          std::make_shared<addOperationTagFix>(node)));
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
