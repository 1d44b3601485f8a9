/*
 * Reports each path key that contains the literal text `{}`, using ForEachPath to supply the keys
 * and the nodes to report at.
 */
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/rules.h"

namespace openapi::openapi::linter::rules {

namespace {
constexpr RuleTexts kPathDeclarationsRuleTexts{
    "semantic-path-declarations", "semantic", validation::SeverityError,
    "Path parameter declarations must not be empty.",
    "Path parameter declarations must not be empty - declarations like /api/{} are invalid. Empty path parameters "
    "create ambiguous routes and will cause runtime errors in most API frameworks.",
    "Replace empty path parameters with named ones (e.g., /items/{itemId})."};
}  // namespace

PathDeclarationsRule::PathDeclarationsRule() : BuiltinRule(kPathDeclarationsRuleTexts) {}

std::vector<support::Error> PathDeclarationsRule::Run(const support::Context&, const DocumentInfo& info,
                                                      const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  ForEachPath(info.Document.get(), [&](const std::string& key, const ReferencedPathItem*, const NodePtr& node) {
    // Only an opening brace directly followed by a closing one counts: `/api/{}` is reported,
    // `/api/{id}` and `/api/{ }` are not. The search stops at the first hit, so `/a/{}/b/{}` gives
    // one finding, not two. The path item itself is not needed, hence the unnamed argument.
    if (key.find("{}") != std::string::npos)
      out.push_back(Finding(cfg, "path " + Q(key) + " contains empty parameter declaration `{}`", node));
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
