/*
 * Checks two things about each operation's responses: that a 2xx or 3xx code exists and, for 3.x
 * documents, that codes are written as strings and not as integers. The first check uses the
 * parsed response map. The second reads the YAML nodes, since the map's keys are strings and do
 * not show how they were written. An operation gets either one finding about a missing success
 * code or one per integer code, not both.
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
constexpr RuleTexts kOperationSuccessResponseRuleTexts{
    "style-operation-success-response", "style", validation::SeverityWarning,
    "Operations must define at least one 2xx or 3xx response.",
    "Operations should define at least one 2xx or 3xx response code to indicate successful execution. Success responses "
    "are essential for API consumers to understand what data they'll receive when requests complete successfully.",
    "Add at least one 2xx or 3xx response code definition per operation."};
}  // namespace

std::vector<long long> findIntegerResponseCodes(const Operation& op) {
  std::vector<long long> codes;
  const NodePtr responses = ValueOf(op.GetRootNode(), "responses");
  if (!IsMapping(responses)) return codes;
  // A mapping's Content holds keys and values in turn, so the loop moves by two and looks at the
  // even slots. Comparing i + 1 avoids subtracting from an unsigned size, which would wrap around
  // on an empty mapping.
  for (std::size_t i = 0; i + 1 < responses->Content.size(); i += 2) {
    const NodePtr& k = responses->Content[i];
    long long v = 0;
    // The tag separates a plain 200 (!!int) from a quoted "200" (!!str), although both have the
    // same Value.
    if (k && k->Kind == support::yaml::Kind::Scalar && k->Tag == "!!int" && ResponseCodeValue(k->Value, v))
      codes.push_back(v);
  }
  return codes;
}

// Falls back from the responses key to the operation's root and then to the document root, so an
// operation with no responses still has a place to report. The lookup gets nullptr as its own
// fallback so that a missing key can be noticed here.
NodePtr getOperationResponsesKeyNode(const Operation& op, const OpenAPI* doc) {
  if (!doc) return nullptr;
  const NodePtr root = op.GetRootNode();
  if (NodePtr key = KeyNodeOrRoot(root, "responses", nullptr)) return key;
  return root ? root : doc->GetRootNode();
}

OperationSuccessResponseRule::OperationSuccessResponseRule() : BuiltinRule(kOperationSuccessResponseRuleTexts) {}

std::vector<support::Error> OperationSuccessResponseRule::Run(const support::Context&, const DocumentInfo& info,
                                                              const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  const bool v3 = info.Document->OpenAPI.starts_with("3.");
  ForEachOperation(*info.Index, [&](const OperationSite& site) {
    bool success = false;
    if (site.op->Responses.Map)
      site.op->Responses.Map->Keys()([&](const std::string& key) {
        // A range code (2XX, 3XX) stands for every code of its class.
        success = ResponseKeyCovers(key, 200, 399);
        // Stopping at the first match keeps a later key such as 404 from setting success back to
        // false.
        return !success;
      });
    const std::vector<long long> ints = v3 ? findIntegerResponseCodes(*site.op) : std::vector<long long>{};
    // For documents whose version does not begin with "3.", ints is empty and success alone
    // decides.
    if (success && ints.empty()) return;
    const std::string name =
        site.op->GetOperationID().empty() ? "undefined operation (no operationId)" : site.op->GetOperationID();
    const NodePtr node = getOperationResponsesKeyNode(*site.op, info.Document.get());
    if (ints.empty()) {
      out.push_back(Finding(cfg, "operation `" + name + "` must define at least a single `2xx` or `3xx` response", node));
      return;
    }
    for (long long code : ints)
      out.push_back(Finding(cfg,
                            "operation `" + name + "` uses an `integer` instead of a `string` for response code `" +
                                std::to_string(code) + "`",
                            node));
  });
  return out;
}

}  // namespace openapi::openapi::linter::rules
