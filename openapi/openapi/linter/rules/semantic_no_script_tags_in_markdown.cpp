/*
 * Turns every node that DescriptionsContaining returns for the text `<script` into one finding, in
 * the order the helper yields them.
 */
#include <string>
#include <utility>
#include <vector>

#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/rules.h"

namespace openapi::openapi::linter::rules {

namespace {
constexpr RuleTexts kNoScriptTagsInMarkdownRuleTexts{"semantic-no-script-tags-in-markdown", "semantic", validation::SeverityError, "Markdown descriptions must not include <script> tags.", "Markdown descriptions must not contain <script> tags, which pose serious security risks. Including script tags in documentation could enable cross-site scripting (XSS) attacks if the documentation is rendered in web contexts.", "Remove <script> tags from markdown descriptions."};
}  // namespace

NoScriptTagsInMarkdownRule::NoScriptTagsInMarkdownRule() : BuiltinRule(kNoScriptTagsInMarkdownRuleTexts) {}

// The pattern holds no operator, so a substring search finds what it matches.
std::vector<support::Error> NoScriptTagsInMarkdownRule::Run(const support::Context&, const DocumentInfo& info,
                                       const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  // The search text stops before the closing bracket, so `<script src="a.js">` is looked for as
  // well as a bare `<script>`. The loop variable is a non-const reference so that the node can be
  // moved into its finding, which is its last use.
  for (NodePtr& node : DescriptionsContaining(info.Document.get(), info.Index.get(), "<script"))
    out.push_back(Finding(cfg, "description contains content with `<script`, forbidden", std::move(node)));
  return out;
}

}  // namespace openapi::openapi::linter::rules
