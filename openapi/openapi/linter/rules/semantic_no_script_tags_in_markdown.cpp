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
constexpr RuleTexts kNoScriptTagsInMarkdownRuleTexts{"semantic-no-script-tags-in-markdown", "semantic", validation::SeverityError, "Markdown descriptions must not include <script> tags.", "Markdown descriptions must not contain <script> tags, which pose serious security risks. Including script tags in documentation could enable cross-site scripting (XSS) attacks if the documentation is rendered in web contexts.", "Remove <script> tags from markdown descriptions."};
}  // namespace

NoScriptTagsInMarkdownRule::NoScriptTagsInMarkdownRule() : BuiltinRule(kNoScriptTagsInMarkdownRuleTexts) {}

// The pattern holds no operator, so a substring search finds what it matches.
std::vector<support::Error> NoScriptTagsInMarkdownRule::Run(const support::Context&, const DocumentInfo& info,
                                       const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  for (const auto* entry : info.Index->DescriptionNodes) {
    if (!entry || !entry->Node) continue;
    const std::string description = ViewDescription(entry->Node);
    if (description.find("<script") == std::string::npos) continue;
    out.push_back(Finding(cfg, "description contains content with `<script`, forbidden",
                          GetFieldValueNode(ViewRootNode(entry->Node), "description", info.Document.get())));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
