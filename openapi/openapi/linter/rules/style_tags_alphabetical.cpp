/*
 * Reports a tag list that is out of alphabetical order and offers a fix that sorts it. The check
 * reads the parsed tags, while the fix reorders the YAML nodes behind them. Both compare names
 * through AsciiLower and must keep doing so, or a sorted list could be reported again.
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
#include "openapi/yml/nodes.h"

namespace openapi::openapi::linter::rules {

// Anything that is not a mapping, or has no name, yields an empty string and so sorts to the
// front.
std::string getTagName(const NodePtr& n) {
  if (!IsMapping(n)) return {};
  const NodePtr name = yml::ResolveAlias(ValueOf(n, "name"));
  return name ? name->Value : std::string();
}

support::Error sortTagsFix::ApplyNode(const NodePtr&) {
  if (!IsSequence(tagsNode) || tagsNode->Content.size() < 2) return {};
  // Stable, so names differing only in case, such as Pets and pets, keep their written order.
  std::stable_sort(tagsNode->Content.begin(), tagsNode->Content.end(), [](const NodePtr& a, const NodePtr& b) {
    return AsciiLower(getTagName(a)) < AsciiLower(getTagName(b));
  });
  return {};
}

namespace {
constexpr RuleTexts kTagsAlphabeticalRuleTexts{"style-tags-alphabetical", "style", validation::SeverityWarning, "Tags should be listed in alphabetical order.", "Tags should be listed in alphabetical order to improve documentation organization and navigation. Alphabetical ordering makes it easier for developers to find specific tag groups in API documentation.", "Sort the tags array alphabetically by tag name."};
}  // namespace

TagsAlphabeticalRule::TagsAlphabeticalRule() : FixingRule(kTagsAlphabeticalRuleTexts) {}

std::vector<support::Error> TagsAlphabeticalRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  const auto& tags = doc.Tags;
  // Writing i + 1 < size, not i < size - 1, keeps an empty list from wrapping around.
  for (std::size_t i = 0; i + 1 < tags.size(); ++i) {
    if (!tags[i] || !tags[i + 1]) continue;
    if (AsciiLower(tags[i]->Name) <= AsciiLower(tags[i + 1]->Name)) continue;
    NodePtr node = ValueOf(doc.GetRootNode(), "tags");
    if (!node) node = doc.GetRootNode();
    out.push_back(Finding(cfg, "tag `" + tags[i + 1]->Name + "` must be placed before `" + tags[i]->Name + "` (alphabetical)",
                          node, std::make_shared<sortTagsFix>(node)));
    // One finding is enough because its fix sorts the whole list. For Pets, admin, Zoo, the first
    // pair already fails and admin is reported as belonging before Pets.
    break;
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
