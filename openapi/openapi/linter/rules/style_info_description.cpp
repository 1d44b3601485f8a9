/*
 * Reports an info section without a description and supplies an interactive fix for it. The fix
 * asks for a text, keeps the answer and later writes it to the document model, so Prompts, Store
 * and Apply belong together in that order.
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

// One prompt is returned, and Store relies on that count when it reads the answers.
std::vector<validation::Prompt> addInfoDescriptionFix::Prompts() const {
  return {validation::Prompt{PromptTypeFreeText, "Enter an API description", {}, {}}};
}
// Needs at least one answer, and takes the first. Nothing is written to the document until Apply.
support::Error addInfoDescriptionFix::Store(std::span<const std::string> answers) {
  description = answers[0];
  return {};
}
// Works on the whole document rather than on a node, so the target must refer to an OpenAPI
// object; an invalid target or another type gives an error and changes nothing. The stored text
// replaces whatever description the model holds, hence Store has to run first.
support::Error addInfoDescriptionFix::Apply(const support::reflect::AnyRef& target) {
  if (!target.Valid()) return support::New("document has no info section");
  OpenAPI* doc = target.As<OpenAPI>();
  if (!doc) return NotADocument(target);
  doc->Info.Description = description;
  return {};
}

namespace {
constexpr RuleTexts kInfoDescriptionRuleTexts{"style-info-description", "style", validation::SeverityWarning, "The info section should include a description field for the API.", "The info section should include a description field that explains the purpose and capabilities of the API. A well-written description helps developers quickly understand what the API does and whether it meets their needs.", "Add a concise info.description that explains the API's purpose."};
}  // namespace

InfoDescriptionRule::InfoDescriptionRule() : FixingRule(kInfoDescriptionRuleTexts) {}

std::vector<support::Error> InfoDescriptionRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  // A missing description and an empty one are treated alike. The fix takes no node, since Apply
  // receives the document as its target.
  if (doc.Info.GetDescription().empty())
    out.push_back(Finding(cfg, "info section is missing a description", doc.Info.GetRootNode(),
                          std::make_shared<addInfoDescriptionFix>()));
  return out;
}

}  // namespace openapi::openapi::linter::rules
