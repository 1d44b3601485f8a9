/*
 * Reports path keys that end in a slash and supplies the fix that renames them. Run gives each fix
 * the key's node and the root node of the paths object, which the fix searches to see whether the
 * shorter key is already taken.
 */
#include "openapi/openapi/linter/rules/fixes.h"
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/linter/rules/rules.h"

namespace openapi::openapi::linter::rules {

namespace {
constexpr RuleTexts kPathTrailingSlashRuleTexts{
    "style-path-trailing-slash", "style", validation::SeverityWarning, "Paths should not end with a trailing slash.",
    "Path definitions should not end with a trailing slash to maintain consistency and avoid routing ambiguity. "
    "Trailing slashes in paths can cause mismatches with server routing rules and create duplicate endpoint "
    "definitions.",
    "Remove trailing slashes from path keys (except the root '/')."};

// Stops at one character, so the root path survives: /users// becomes /users, while // becomes /
// and not an empty key.
std::string WithoutTrailingSlashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}
}  // namespace

std::pair<std::string, std::string> removeTrailingSlashFix::DescribeChange() const {
  if (!node) return {};
  std::string to = WithoutTrailingSlashes(node->Value);
  // A key that would collide with another path's is left alone: nothing changes.
  if (to == node->Value || KeyNodeOrRoot(pathsNode, to, nullptr)) return {};
  return {node->Value, std::move(to)};
}

support::Error removeTrailingSlashFix::ApplyNode(const NodePtr&) {
  if (!node) return {};
  std::string to = WithoutTrailingSlashes(node->Value);
  // This test must stay the same as the one in DescribeChange, or the described change and the
  // edit would differ. With both /users/ and /users present, the first keeps its slash, because
  // renaming it would give the mapping two equal keys.
  if (to == node->Value || KeyNodeOrRoot(pathsNode, to, nullptr)) return {};
  node->Value = std::move(to);
  return {};
}

PathTrailingSlashRule::PathTrailingSlashRule() : FixingRule(kPathTrailingSlashRuleTexts) {}

std::vector<support::Error> PathTrailingSlashRule::Run(const support::Context&, const DocumentInfo& info,
                                                       const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  // The callback dereferences Document and Paths unchecked, so it depends on being run just for
  // paths of an existing document.
  ForEachPath(info.Document.get(), [&](const std::string& key, const ReferencedPathItem*, const NodePtr& node) {
    if (key.size() > 1 && key.back() == '/')
      out.push_back(Finding(cfg, "path `" + key + "` must not end with a trailing slash", node,
                            std::make_shared<removeTrailingSlashFix>(node, info.Document->Paths->GetRootNode())));
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
