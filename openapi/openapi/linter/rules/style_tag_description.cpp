/*
 * Reports tags that have no description and attaches a fix to each finding. Run goes through the
 * document's tag list in order and gives every undescribed tag its own finding, so fixes can be
 * applied one by one. The finding and its fix share the tag's root node, which ties the reported
 * place to the place that gets edited.
 */
#include <algorithm>
#include <string>

#include "openapi/openapi/index.h"
#include "openapi/openapi/info.h"
#include "openapi/openapi/linter/rules/fixes.h"
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/linter/rules/rules.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/server.h"
#include "openapi/openapi/tag.h"
#include "support/url/url.h"

namespace openapi::openapi::linter::rules {

namespace {
constexpr RuleTexts kTagDescriptionRuleTexts{"style-tag-description", "style", validation::SeverityHint, "Tags should include descriptions.", "Tags should include descriptions that explain the purpose and scope of the operations they group. Tag descriptions provide context in documentation and help developers understand the organization of API functionality.", "Add descriptions to each tag to explain the grouped operations."};
}  // namespace

TagDescriptionRule::TagDescriptionRule() : FixingRule(kTagDescriptionRuleTexts) {}

std::vector<support::Error> TagDescriptionRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  for (const auto& t : doc.Tags) {
    // An absent description and an empty one count the same, but one of blanks alone passes. Null
    // entries are skipped.
    if (!t || !t->Description.value_or("").empty()) continue;
    const NodePtr node = t->GetRootNode();
    out.push_back(Finding(cfg, "tag `" + t->Name + "` must have a description", node,
                          std::make_shared<addDescriptionFix>(node, "tag '" + t->Name + "'")));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
