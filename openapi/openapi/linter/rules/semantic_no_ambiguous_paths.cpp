/*
 * Reports paths that differ only in the names of their template variables. Each path key is
 * reduced to a form with blank variables and compared with the earlier paths of the same form, so
 * a finding names the earlier path first and sits at the later path item.
 */
#include <re2/re2.h>

#include <unordered_map>

#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/paths_common.h"
#include "openapi/openapi/linter/rules/rules.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/reference.h"

namespace openapi::openapi::linter::rules {

namespace {
constexpr RuleTexts kNoAmbiguousPathsRuleTexts{
    "semantic-no-ambiguous-paths", "semantic", validation::SeverityError, "Path definitions must not be ambiguous.",
    "Path definitions must be unambiguous and distinguishable from each other to ensure correct request routing. "
    "Ambiguous paths like `/users/{id}` and `/users/{name}` can cause runtime routing conflicts since both match the "
    "same URL pattern.",
    "Rename conflicting paths so their templates are distinct (avoid ambiguous parameter-only segments)."};

struct normalizedEntry {
  std::string originalPath;
  const PathItem* pathItem = nullptr;
};
}  // namespace

NoAmbiguousPathsRule::NoAmbiguousPathsRule() : BuiltinRule(kNoAmbiguousPathsRuleTexts) {}

// Paths are grouped by their normalised template in a hash map, so the cost is linear in the
// number of paths plus the findings themselves.
std::vector<support::Error> NoAmbiguousPathsRule::Run(const support::Context&, const DocumentInfo& info,
                                                      const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  std::unordered_map<std::string, std::vector<normalizedEntry>> seen;
  ForEachPath(info.Document.get(), [&](const std::string& key, const ReferencedPathItem* ref, const NodePtr&) {
    // Paths without a reference or a resolved object are skipped, so they neither give a finding
    // nor count as a partner for later paths.
    if (!ref) return;
    auto item = ref->GetObject();
    if (!item) return;
    std::string normal = key;
    // /users/{id} becomes /users/{}, whereas /users/me keeps its text and falls into another
    // group.
    re2::RE2::GlobalReplace(&normal, TemplateVariablePattern(), "{}");
    auto& entries = seen[normal];
    // One finding per pair: three paths of the same form give 0 + 1 + 2 = 3 findings. The current
    // path is added only afterwards, so it never meets itself.
    for (const normalizedEntry& e : entries)
      out.push_back(Finding(cfg, "paths are ambiguous with one another: `" + e.originalPath + "` and `" + key + "`",
                            item->GetRootNode()));
    entries.push_back({key, item.get()});
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
