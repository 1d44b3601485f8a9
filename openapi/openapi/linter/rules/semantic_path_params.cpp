/*
 * Compares the variables in each path template with the path parameters declared for each
 * operation under it, in both directions. Path-level names are gathered once per path item and
 * then merged with the names of each operation, so a finding is always tied to one operation. A
 * variable without a declaration carries a fix that can add the parameter, while a declaration
 * without a variable is only reported.
 */
#include <algorithm>
#include <set>

#include "openapi/openapi/index.h"
#include "openapi/openapi/linter/rules/fixes.h"
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/paths_common.h"
#include "openapi/openapi/linter/rules/rules.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/reference.h"

namespace openapi::openapi::linter::rules {

namespace {
constexpr RuleTexts kPathParamsRuleTexts{
    "semantic-path-params", "semantic", validation::SeverityError,
    "Path template variables must have matching path parameters and vice versa.",
    "Path template variables like {userId} must have corresponding parameter definitions with in='path', and declared "
    "path parameters must be used in the URL template. This ensures request routing works correctly and all path "
    "variables are properly documented. Parameters can be defined at PathItem level (inherited by all operations) or "
    "Operation level (can override PathItem parameters).",
    "Ensure every {param} in the path has an in: path parameter and remove any unused path parameters."};
}  // namespace

namespace {
// Keeps the names of parameters whose `in` is `path`, in list order and with duplicates. A null
// entry, or one whose object is null, adds no name.
std::vector<std::string> pathParameterNames(const std::vector<std::shared_ptr<ReferencedParameter>>& params) {
  std::vector<std::string> out;
  for (const auto& ref : params) {
    auto p = ref ? ref->GetObject() : nullptr;
    if (p && p->In.str() == "path") out.push_back(p->Name);
  }
  return out;
}
}  // namespace

PathParamsRule::PathParamsRule() : FixingRule(kPathParamsRuleTexts) {}

std::vector<support::Error> PathParamsRule::Run(const support::Context&, const DocumentInfo& info,
                                                const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  for (const auto* entry : info.Index->InlinePathItems) {
    // The path template is read from the location, so an entry without one cannot be checked.
    if (!entry || !entry->Node || entry->Location.empty()) continue;
    const std::string key = entry->Location.ParentKey();
    if (key.empty()) continue;
    auto item = entry->Node->GetObject();
    if (!item || !item->Map) continue;
    const std::vector<std::string> names = extractParamsFromPath(key);
    const std::vector<std::string> pathLevel = pathParameterNames(item->Parameters);
    // Returning true keeps the walk going, also for a null operation. For `/users/{id}` with `id`
    // declared at path level and `team` on the `get` operation, order becomes id, team: id
    // matches, and team is reported as unused.
    item->Map->All()([&](const HTTPMethod&, const std::shared_ptr<Operation>& op) {
      if (!op) return true;
      // Declared names in declaration order (path level first), each once.
      std::vector<std::string> order = pathLevel;
      for (std::string& n : pathParameterNames(op->Parameters)) order.push_back(std::move(n));
      std::set<std::string> declared;
      // insert reports false for a name already seen, so a parameter that an operation redeclares
      // from the path level is kept once and cannot be reported twice. This call also fills
      // declared, which the loop below reads, so it has to come first.
      std::erase_if(order, [&](const std::string& n) { return !declared.insert(n).second; });
      const NodePtr node = op->GetRootNode();
      for (const std::string& name : names) {
        if (declared.contains(name)) continue;
        // The type and format are inferred from the variable name alone and go into the fix, not
        // into the message.
        auto [type, format] = inferPathParamType(name);
        out.push_back(Finding(cfg, "path parameter `{" + name + "}` is not defined in operation parameters", node,
                              std::make_shared<addPathParameterFix>(node, name, type, format)));
      }
      // Since order includes the path-level names, an unused path-level parameter is reported once
      // for each operation of the path item.
      for (const std::string& name : order) {
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        out.push_back(Finding(cfg,
                              "parameter `" + name + "` is declared as path parameter but not used in path template `" +
                                  key + "`",
                              node));
      }
      return true;
    });
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
