/*
 * Supplies the OWASP rules with walks over operations and security schemes, and with the shared
 * check for one error status. Operations come from the index and schemes from the document's
 * components; both are handed to callbacks that run before the walk returns. CheckErrorResponse
 * builds on the operation walk, and ForEachHTTPSchemeOf filters the scheme walk.
 */
#include "openapi/openapi/linter/rules/owasp_common.h"

#include <algorithm>

#include "openapi/openapi/components.h"
#include "openapi/openapi/linter/rules/fixes.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/responses.h"
#include "openapi/openapi/walk.h"

namespace openapi::openapi::linter::rules {

std::pair<std::string, std::string> MethodAndPathOf(const Locations& location) {
  std::string method, path;
  // Later steps overwrite earlier ones. A deeper path item replaces the method but leaves the
  // path, which only a `Paths` step sets.
  for (const auto& step : location.Contexts()) {
    if (!step.ParentKey) continue;
    const std::string parent = GetParentType(step);
    if (parent == "Paths") path = std::string(*step.ParentKey);
    else if (parent == "PathItem") method = std::string(*step.ParentKey);
  }
  return {method, path};
}

void ForEachOperationAt(const Index& index,
                        const std::function<void(const Operation&, const std::string&, const std::string&)>& fn) {
  for (const auto* entry : index.Operations) {
    if (!entry || !entry->Node) continue;
    auto [method, path] = MethodAndPathOf(entry->Location);
    fn(*entry->Node, method, path);
  }
}

void ForEachSecurityScheme(
    const OpenAPI& doc,
    const std::function<void(const std::string&, const SecurityScheme&, const support::yaml::NodePtr&)>& fn) {
  if (!doc.Components || !doc.Components->SecuritySchemes) return;
  doc.Components->SecuritySchemes->All()([&](const std::string& name, const std::shared_ptr<ReferencedSecurityScheme>& ref) {
    auto s = ref ? ref->GetObject() : nullptr;
    if (s) fn(name, *s, s->GetRootNode());
    // True keeps the iteration going, also after a scheme that was passed over.
    return true;
  });
}

void ForEachHTTPSchemeOf(
    const OpenAPI& doc, std::initializer_list<std::string_view> schemes,
    const std::function<void(const std::string&, const std::string&, const support::yaml::NodePtr&)>& fn) {
  ForEachSecurityScheme(doc, [&](const std::string& name, const SecurityScheme& s, const support::yaml::NodePtr& root) {
    // The comparison is exact, so a type written `HTTP` is passed over.
    if (s.Type.str() != "http") return;
    // An absent `scheme` becomes an empty string, which matches none of the names a rule lists.
    const std::string scheme = s.Scheme.value_or("");
    if (std::find(schemes.begin(), schemes.end(), AsciiLower(scheme)) == schemes.end()) return;
    if (const support::yaml::NodePtr node = ValueOf(root, "scheme")) fn(name, scheme, node);
  });
}

void CheckErrorResponse(const Index& index, std::string_view code, std::string_view description,
                        std::string_view missing, const ReportFn& report) {
  const std::string key(code);
  ForEachOperationAt(index, [&](const Operation& op, const std::string& method, const std::string& path) {
    const auto& map = op.Responses.Map;
    const std::string where = "operation " + method + " " + path + " ";
    // The lookup uses the code itself, so a `4XX` or `default` entry does not stand in for `401`.
    if (!map || !map->Has(key)) {
      const NodePtr responses = op.Responses.GetRootNode();
      // Without a `responses` node there is nothing to point at or add to, so such an operation
      // gives no finding.
      if (responses)
        report(where + std::string(missing), responses,
               std::make_shared<addErrorResponseFix>(responses, key, std::string(description)));
      return;
    }
    auto ref = map->GetOrZero(key);
    auto response = ref ? ref->GetObject() : nullptr;
    // An unresolved response is passed over. One `content` entry is enough; what it holds is not
    // examined.
    if (!response || (response->Content && response->Content->Len() > 0)) return;
    const NodePtr root = response->GetRootNode();
    if (!root) return;
    NodePtr node = ValueOf(root, "description");
    // Points at the description when there is one, else at the response, and passes no fix.
    report(where + "has " + key + " response but missing content schema", node ? node : root, nullptr);
  });
}

}  // namespace openapi::openapi::linter::rules
