/*
 * Reports paths whose segments are not kebab-case. Run visits the document's paths, has
 * checkPathKebabCase pick out the offending segments of each key, and folds them into a single
 * finding placed on that path's node, so a path with three bad segments still counts once.
 */
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/paths_common.h"
#include "openapi/openapi/linter/rules/rules.h"

namespace openapi::openapi::linter::rules {

namespace {
constexpr RuleTexts kPathsKebabCaseRuleTexts{
    "style-paths-kebab-case", "style", validation::SeverityWarning, "Path segments should use kebab-case.",
    "Path segments should use kebab-case (lowercase with hyphens) for consistency and readability. Kebab-case paths "
    "are easier to read, follow REST conventions, and avoid case-sensitivity issues across different systems.",
    "Rename non-kebab-case path segments to lowercase with hyphens."};
}  // namespace

PathsKebabCaseRule::PathsKebabCaseRule() : BuiltinRule(kPathsKebabCaseRuleTexts) {}

std::vector<support::Error> PathsKebabCaseRule::Run(const support::Context&, const DocumentInfo& info,
                                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  ForEachPath(info.Document.get(), [&](const std::string& key, const ReferencedPathItem*, const NodePtr& node) {
    const std::vector<std::string> bad = checkPathKebabCase(key);
    if (bad.empty()) return;
    std::string joined;
    // The separator closes one backtick and opens the next, while the message supplies the outer
    // pair: segments userProfiles and Order_Items come out as `userProfiles`, `Order_Items`.
    for (std::size_t i = 0; i < bad.size(); ++i) joined += (i ? "`, `" : "") + bad[i];
    out.push_back(Finding(cfg, "path segments `" + joined + "` are not kebab-case", node));
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
