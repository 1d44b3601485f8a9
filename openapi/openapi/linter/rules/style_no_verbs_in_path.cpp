/*
 * Reports paths that contain an HTTP verb. ForEachPath hands each path key to a callback,
 * checkPathForVerbs returns the verb it finds, and the finding is placed on the node that came
 * with that key.
 */
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/paths_common.h"
#include "openapi/openapi/linter/rules/rules.h"

namespace openapi::openapi::linter::rules {

namespace {
constexpr RuleTexts kNoVerbsInPathRuleTexts{
    "style-no-verbs-in-path", "style", validation::SeverityWarning, "Paths should not include HTTP verbs in segments.",
    "Path segments should not contain HTTP verbs like GET, POST, PUT, DELETE, or QUERY since the HTTP method already "
    "conveys the action. RESTful API design favors resource-oriented paths (e.g., `/users`) over action-oriented paths "
    "(e.g., `/getUsers`).",
    "Rename paths to use resource nouns instead of HTTP verbs."};
}  // namespace

NoVerbsInPathRule::NoVerbsInPathRule() : BuiltinRule(kNoVerbsInPathRuleTexts) {}

std::vector<support::Error> NoVerbsInPathRule::Run(const support::Context&, const DocumentInfo& info,
                                                   const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  // The document goes in as a raw pointer with no null check before it, so ForEachPath has to cope
  // with an absent document.
  ForEachPath(info.Document.get(), [&](const std::string& key, const ReferencedPathItem*, const NodePtr& node) {
    const std::string verb = checkPathForVerbs(key);
    // An empty string means no verb was found. One verb is returned per key, so a path gives at
    // most one finding.
    if (!verb.empty())
      out.push_back(Finding(cfg, "path `" + key + "` must not contain HTTP verb `" + verb + "`", node));
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
