/*
 * Reports operations that document no 4xx response. For each operation in the index, a callback
 * goes through the response keys until one covers a client error, and adds a finding when none
 * does. The findings carry no fix.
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
constexpr RuleTexts kOperationErrorResponseRuleTexts{
    "style-operation-error-response", "style", validation::SeverityWarning,
    "Operations must define at least one 4xx error response.",
    "Operations should define at least one 4xx error response to document potential client errors. Documenting error "
    "responses helps API consumers handle failures gracefully and understand what went wrong when requests fail.",
    "Add at least one 4xx response definition for each operation."};
}  // namespace

OperationErrorResponseRule::OperationErrorResponseRule() : BuiltinRule(kOperationErrorResponseRuleTexts) {}

std::vector<support::Error> OperationErrorResponseRule::Run(const support::Context&, const DocumentInfo& info,
                                                            const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  ForEachOperation(*info.Index, [&](const OperationSite& site) {
    bool found = false;
    // An operation without a response map leaves found false and is therefore reported.
    if (site.op->Responses.Map)
      site.op->Responses.Map->Keys()([&](const std::string& key) {
        // 4XX stands for every client error code.
        found = ResponseKeyCovers(key, 400, 499);
        // found is overwritten for each key visited, so the walk has to end at the first match.
        // With the keys 200, 404 and 500 it stops at 404; going on to 500 would set found back to
        // false.
        return !found;
      });
    // The finding is placed on the responses value rather than on the whole operation.
    if (!found)
      out.push_back(Finding(cfg, "operation must define at least one 4xx error response",
                            ValueOf(site.op->GetRootNode(), "responses")));
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
