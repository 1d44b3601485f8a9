/*
 * Reports inline parameters that have no description. Run takes them from the index, uses each
 * entry's location to find the path and method for the message, and attaches a fix that works on
 * the parameter's root node.
 */
#include <string>

#include "openapi/openapi/index.h"
#include "openapi/openapi/linter/rules/fixes.h"
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/linter/rules/rules.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/walk.h"

namespace openapi::openapi::linter::rules {

namespace {
constexpr RuleTexts kOAS3ParameterDescriptionRuleTexts{
    "style-oas3-parameter-description", "style", validation::SeverityWarning, "Parameters should include descriptions.",
    "Parameters should include descriptions that explain their purpose and expected values. Clear parameter "
    "documentation helps developers understand how to construct valid requests and what each parameter controls.",
    "Add descriptions to parameters that explain their purpose and expected values."};
}  // namespace

OAS3ParameterDescriptionRule::OAS3ParameterDescriptionRule() : FixingRule(kOAS3ParameterDescriptionRuleTexts) {}

std::vector<support::Error> OAS3ParameterDescriptionRule::Run(const support::Context&, const DocumentInfo& info,
                                                              const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  for (const auto* entry : info.Index->InlineParameters) {
    if (!entry || !entry->Node) continue;
    auto param = entry->Node->GetObject();
    if (!param || !param->GetDescription().empty()) continue;
    std::string path, method;
    // The location is a chain of steps, and the type of a step's parent tells what its key stands
    // for: a key under Paths is the path, a key under PathItem is the method. Later steps
    // overwrite earlier ones, so the last match of each kind wins.
    for (const auto& step : entry->Location.Contexts()) {
      if (!step.ParentKey) continue;
      const std::string parent = GetParentType(step);
      if (parent == "Paths") path = std::string(*step.ParentKey);
      else if (parent == "PathItem") method = std::string(*step.ParentKey);
    }
    std::string message = "parameter `" + param->Name;
    // The place is added just when both parts are known. With limit, get and /users the text
    // becomes "parameter `limit` in `get /users` is missing a description"; otherwise the middle
    // part is left out. The backtick that closes the name comes from whichever piece follows it,
    // so the pieces must be changed together.
    if (!method.empty() && !path.empty()) message += "` in `" + method + " " + path;
    message += "` is missing a description";
    const NodePtr root = param->GetRootNode();
    out.push_back(Finding(cfg, std::move(message), GetFieldValueNode(root, "description", info.Document.get()),
                          std::make_shared<addDescriptionFix>(root, "parameter '" + param->Name + "'")));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
