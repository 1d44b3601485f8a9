/*
 * Reports operation tags that the global tags list does not define, and supplies the fix that adds
 * them. Run first gathers the defined names into a set, then checks each operation's tags against
 * it. The set is not changed while findings are made, so an undefined tag used by three operations
 * gives three findings, each with its own fix.
 */
#include <re2/re2.h>

#include <set>
#include <string>

#include "openapi/openapi/index.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/linter/rules/fixes.h"
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/linter/rules/operations_common.h"
#include "openapi/openapi/linter/rules/rules.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/responses.h"
#include "openapi/openapi/tag.h"

namespace openapi::openapi::linter::rules {

namespace {
constexpr RuleTexts kOperationTagDefinedRuleTexts{
    "style-operation-tag-defined", "style", validation::SeverityWarning,
    "Operation tags should be defined in the global tags list.",
    "Operation tags should be declared in the global tags array at the specification root. Pre-defining tags ensures "
    "consistency, enables tag-level documentation, and helps maintain a well-organized API structure.",
    "Add each operation tag to the top-level tags array."};
}  // namespace

support::Error addGlobalTagFix::Apply(const support::reflect::AnyRef& target) {
  OpenAPI* doc = target.As<OpenAPI>();
  if (!doc) return NotADocument(target);
  // Several findings can carry the same tag name, so a later fix may meet the tag an earlier one
  // added; it then returns without adding a duplicate.
  for (const auto& t : doc->Tags)
    if (t && t->Name == tagName) return {};
  auto tag = std::make_shared<Tag>();
  tag->Name = tagName;
  doc->Tags.push_back(std::move(tag));
  return {};
}

OperationTagDefinedRule::OperationTagDefinedRule() : FixingRule(kOperationTagDefinedRuleTexts) {}

std::vector<support::Error> OperationTagDefinedRule::Run(const support::Context&, const DocumentInfo& info,
                                                         const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  std::set<std::string> defined;
  for (const auto* t : info.Index->Tags)
    if (t && t->Node && !t->Node->Name.empty()) defined.insert(t->Node->Name);
  ForEachOperation(*info.Index, [&](const OperationSite& site) {
    const std::string label = OperationLabel(site);
    if (label.empty()) return;
    const auto& tags = site.op->GetTags();
    const NodePtr root = site.op->GetRootNode();
    const NodePtr seq = ValueOf(root, "tags");
    for (std::size_t k = 0; k < tags.size(); ++k) {
      // Empty names are left out on both sides: they are not put into the set above and not
      // reported here.
      if (tags[k].empty() || defined.contains(tags[k])) continue;
      NodePtr node = seq ? seq : root;
      // The finding points at the tag's own entry when the YAML sequence has one at the same
      // index. Otherwise it falls back to the tags value, or to the operation's root when there is
      // no such value.
      if (IsSequence(seq) && k < seq->Content.size()) node = seq->Content[k];
      out.push_back(Finding(cfg, "tag `" + tags[k] + "` for " + label + " operation is not defined as a global tag", node,
                            std::make_shared<addGlobalTagFix>(tags[k])));
    }
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
