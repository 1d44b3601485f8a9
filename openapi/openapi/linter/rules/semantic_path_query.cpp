/*
 * Reports each path key that contains a question mark, with ForEachPath supplying the keys and the
 * nodes to report at.
 */
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/rules.h"

namespace openapi::openapi::linter::rules {

namespace {
constexpr RuleTexts kPathQueryRuleTexts{
    "semantic-path-query", "semantic", validation::SeverityError, "Paths must not include query strings.",
    "Paths must not include query strings - query parameters should be defined in the parameters array instead. "
    "Including query strings in paths creates ambiguity, breaks code generation, and violates OpenAPI specification "
    "structure.",
    "Remove query strings from path keys and define them as query parameters instead."};
}  // namespace

PathQueryRule::PathQueryRule() : BuiltinRule(kPathQueryRuleTexts) {}

std::vector<support::Error> PathQueryRule::Run(const support::Context&, const DocumentInfo& info,
                                               const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  ForEachPath(info.Document.get(), [&](const std::string& key, const ReferencedPathItem*, const NodePtr& node) {
    // One question mark anywhere is enough, with or without text after it: `/pets?limit=10` and
    // `/pets?` are both reported, `/pets/{limit}` is not. However many query parameters the key
    // holds, it gives a single finding, because only the presence of the character is tested.
    if (key.find('?') != std::string::npos)
      out.push_back(Finding(cfg, "path " + Q(key) + " contains query string - use parameters array instead", node));
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
