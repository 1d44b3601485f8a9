/*
 * Lists the components that FindUnusedComponents returns for the document tree and reports each
 * with a fix to remove it. The rule itself does no reference tracking: it picks the tree to
 * search, sorts the result into a stable report order and builds a JSON pointer for each entry.
 * The same pointer appears in the message and in the fix.
 */
#include <algorithm>
#include <array>
#include <string>

#include "openapi/extensions/extensions.h"
#include "openapi/openapi/callback.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/linter/rules/fixes.h"
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/linter/rules/rules.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/security_requirement.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/openapi/unused_components.h"
#include "openapi/references/reference.h"

namespace openapi::openapi::linter::rules {

namespace {

constexpr RuleTexts kUnusedComponentRuleTexts{
    "semantic-unused-component", "semantic", validation::SeverityWarning,
    "Components should not be declared if they are never referenced.",
    "Components that are declared but never referenced should be removed to keep the specification clean. Unused "
    "components create maintenance burden, increase specification size, and may confuse developers about which "
    "schemas are actually used.",
    "Remove unused components or reference them where the API description needs them."};

}  // namespace

UnusedComponentRule::UnusedComponentRule() : FixingRule(kUnusedComponentRuleTexts) {}

// What is unused is what the `remove-unused` transform removes (unused_components.h): uses
// are the document's `$ref`s wherever they stand, extensions included, and security
// requirement names; a component used only by unused components is unused too.
std::vector<support::Error> UnusedComponentRule::Run(const support::Context&, const DocumentInfo& info,
                                                     const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  // The search runs on the YAML tree held by the core, not on the typed model, so without a core
  // there is nothing to search.
  const auto* core = info.Document->GetCore();
  if (!core) return out;
  // The document node is preferred, and the root node stands in when there is none.
  const NodePtr tree = core->GetDocumentNode() ? core->GetDocumentNode() : core->GetRootNode();
  // Location and Self go along with the tree so that the search has the document's own identity at
  // hand.
  auto unused = FindUnusedComponents(
      tree, UnusedComponentsOptions{.Location = info.Location, .Self = info.Document->GetSelf()});
  // Grouped by kind, in the order the rule has always listed them, then in document order.
  constexpr std::array<std::string_view, 10> kOrder = {"schemas",  "parameters", "responses", "requestBodies",
                                                       "headers",  "examples",   "links",     "callbacks",
                                                       "pathItems", "securitySchemes"};
  // The rank is the position in kOrder: schemas is 0, parameters 1, securitySchemes 9. A kind not
  // in the list gets 10, the end position, and so sorts last instead of failing.
  auto rank = [&](const UnusedComponent& c) {
    return static_cast<std::size_t>(std::find(kOrder.begin(), kOrder.end(), c.Kind) - kOrder.begin());
  };
  // Kind decides first and Entry only breaks ties, so a parameter is listed before a response even
  // if the responses section stands first in the document.
  std::stable_sort(unused.begin(), unused.end(), [&](const UnusedComponent& a, const UnusedComponent& b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    return a.Entry < b.Entry;
  });
  for (const UnusedComponent& c : unused) {
    // The name is escaped because a slash would otherwise split it into two pointer segments:
    // under JSON Pointer rules a schema named `a/b` becomes `/components/schemas/a~1b`.
    const std::string pointer = "/components/" + c.Kind + "/" + EscapePointerSegment(c.Name);
    // Entry is an index into the Content of this component's own KindMap, so it has no meaning
    // with the map of another kind.
    const NodePtr node = c.KindMap->Content[c.Entry];
    // The fix takes the plain name next to the escaped pointer, as the key in the map is not
    // escaped.
    auto fix = std::make_shared<removeUnusedComponentFix>(c.KindMap, c.Name, "#" + pointer);
    out.push_back(Finding(cfg, "`#" + pointer + "` is potentially unused or has been orphaned", node, std::move(fix)));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
