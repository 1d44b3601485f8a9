/*
 * Reports objects whose summary and description hold the same text. It walks the index's list of
 * nodes that can carry both fields, reads them through the View helpers, and places the finding on
 * the summary node with the object's JSON pointer in the message.
 */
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
constexpr RuleTexts kDescriptionDuplicationRuleTexts{
    "style-description-duplication", "style", validation::SeverityWarning,
    "Description and summary fields should not contain identical text within the same object.",
    "Description and summary fields should not contain identical text within the same object. These fields serve "
    "different purposes: summaries provide brief overviews while descriptions offer detailed explanations, so "
    "duplicating content provides no additional value to API consumers.",
    "Use distinct summary and description text; keep the summary concise and expand details in the description."};
}  // namespace

DescriptionDuplicationRule::DescriptionDuplicationRule() : BuiltinRule(kDescriptionDuplicationRuleTexts) {}

// Each object compares its own two texts: linear in the number of objects.
std::vector<support::Error> DescriptionDuplicationRule::Run(const support::Context&, const DocumentInfo& info,
                                                            const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  for (const auto* entry : info.Index->DescriptionAndSummaryNodes) {
    if (!entry || !entry->Node) continue;
    const std::string description = ViewDescription(entry->Node);
    // The empty check comes first because two absent texts would otherwise compare equal and be
    // reported. The comparison is exact: `List pets` twice is reported, but `List pets` against
    // `List pets.` or `list pets` is not.
    if (description.empty() || description != ViewSummary(entry->Node)) continue;
    const NodePtr summary = ValueOf(ViewRootNode(entry->Node), "summary");
    // Without a summary node in the YAML there is no place to report at, so the match is dropped
    // instead of being moved to the parent object.
    if (!summary) continue;
    // The pointer tells equal findings apart when several objects repeat the same text.
    out.push_back(Finding(cfg, "summary is identical to description in " + entry->Location.ToJSONPointer(), summary));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
