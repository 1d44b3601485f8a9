/*
 * Reports operations that have more than one tag. A callback run for each operation in the index
 * counts the tags, builds a name for the message and places the finding on the operation's tags
 * value. An operation gives at most one finding however many tags it has, and no fix is attached.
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
constexpr RuleTexts kOperationSingularTagRuleTexts{
    "style-operation-singular-tag", "style", validation::SeverityWarning, "Operations should have no more than one tag.",
    "Operations should be associated with only a single tag to maintain clear organizational boundaries. Multiple tags "
    "can create ambiguity about where an operation belongs in the API structure and complicate documentation "
    "organization.",
    "Limit each operation to a single tag."};
}  // namespace

OperationSingularTagRule::OperationSingularTagRule() : BuiltinRule(kOperationSingularTagRuleTexts) {}

std::vector<support::Error> OperationSingularTagRule::Run(const support::Context&, const DocumentInfo& info,
                                                          const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  ForEachOperation(*info.Index, [&](const OperationSite& site) {
    const auto& tags = site.op->GetTags();
    // An operation with no tags passes as well, since this rule sets just an upper limit.
    if (tags.size() <= 1) return;
    std::string name;
    // The operationId is preferred, with method and path as the fallback, so the text starts with
    // "the `listUsers` operation" or "the `get` operation at path `/users`". An operation with
    // neither an operationId nor a method is left out of the results.
    if (!site.op->GetOperationID().empty()) name = "`" + site.op->GetOperationID() + "` operation";
    else if (!site.method.empty()) name = "`" + site.method + "` operation at path `" + site.path + "`";
    else return;
    out.push_back(Finding(cfg,
                          "the " + name + " contains more than one tag (" + std::to_string(tags.size()) + " is too many)",
                          ValueOf(site.op->GetRootNode(), "tags")));
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
