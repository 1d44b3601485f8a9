/*
 * Reports server URLs that end in a slash and supplies the fix that removes it. Run creates one
 * fix per finding and gives it the url value node. The fix computes its preview and its edit with
 * the same helper, so the change described matches the change made.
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
// Strips the whole run of slashes, so host/v1// becomes host/v1. The empty check must come first:
// a value of slashes alone shrinks to nothing, and back() on an empty string is undefined.
std::string hostWithoutTrailingSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}
}  // namespace

std::pair<std::string, std::string> removeHostTrailingSlashFix::DescribeChange() const {
  if (!node) return {};
  return {node->Value, hostWithoutTrailingSlashes(node->Value)};
}

// Edits the node stored in the fix, not the argument. A second run changes nothing, as no trailing
// slash is left to strip.
support::Error removeHostTrailingSlashFix::ApplyNode(const NodePtr&) {
  if (node) node->Value = hostWithoutTrailingSlashes(node->Value);
  return {};
}

namespace {
constexpr RuleTexts kOAS3HostTrailingSlashRuleTexts{"style-oas3-host-trailing-slash", "style", validation::SeverityWarning, "Server URLs should not end with a trailing slash.", "Server URLs should not end with a trailing slash to avoid ambiguity when combining with path templates. Trailing slashes can lead to double slashes in final URLs when paths are appended, potentially causing routing issues.", "Remove trailing slashes from server URLs."};
}  // namespace

OAS3HostTrailingSlashRule::OAS3HostTrailingSlashRule() : FixingRule(kOAS3HostTrailingSlashRuleTexts) {}

std::vector<support::Error> OAS3HostTrailingSlashRule::Run(const support::Context&, const DocumentInfo& info,
                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document) return out;
  const OpenAPI& doc = *info.Document;
  (void)doc;
  if (!info.Index) return out;
  for (const auto* e : info.Index->Servers) {
    // The tests run left to right, so the empty check has to stay ahead of back().
    if (!e || !e->Node || e->Node->URL.empty() || e->Node->URL.back() != '/') continue;
    const NodePtr node = GetFieldValueNode(e->Node->GetRootNode(), "url", &doc);
    out.push_back(Finding(cfg, "server url " + Q(e->Node->URL) + " should not have a trailing slash", node,
                          std::make_shared<removeHostTrailingSlashFix>(node)));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
