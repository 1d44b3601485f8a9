/*
 * Reports each description node that the shared description search returns for the text eval(. The
 * rule only turns those nodes into findings, without a fix.
 */
#include <string>
#include <utility>
#include <vector>

#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/rules.h"

namespace openapi::openapi::linter::rules {

namespace {
constexpr RuleTexts kNoEvalInMarkdownRuleTexts{"semantic-no-eval-in-markdown", "semantic", validation::SeverityError, "Markdown descriptions must not include eval() statements.", "Markdown descriptions must not contain eval() statements, which pose serious security risks. Including eval() in documentation could enable code injection attacks if the documentation is rendered in contexts that execute JavaScript.", "Remove eval() from markdown descriptions."};
}  // namespace

NoEvalInMarkdownRule::NoEvalInMarkdownRule() : BuiltinRule(kNoEvalInMarkdownRuleTexts) {}

// The pattern holds no operator, so a substring search finds what it matches.
std::vector<support::Error> NoEvalInMarkdownRule::Run(const support::Context&, const DocumentInfo& info,
                                       const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  // The search text is literal, while the message shows the pattern in its escaped form, eval\(.
  // The returned vector lives until the loop ends, so its nodes can be moved into the findings.
  for (NodePtr& node : DescriptionsContaining(info.Document.get(), info.Index.get(), "eval("))
    out.push_back(Finding(cfg, "description contains content with `eval\\(`, forbidden", std::move(node)));
  return out;
}

}  // namespace openapi::openapi::linter::rules
