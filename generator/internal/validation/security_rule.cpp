/*
 * Checks the security schemes of an OpenAPI document and then the requirements that refer to them.
 * A first walk over the schemes gathers their keys, and a second one records name overrides and
 * reports override collisions and unsupported settings. The requirements of the document, then
 * those of the operations, are looked up in what those walks collected, so the schemes must be
 * handled first. Findings are appended to one list in that order, and a document without
 * components yields none.
 */
#include "generator/internal/validation/security_rule.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "generator/internal/extensions/extensions.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/oauth_flow.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/security_requirement.h"
#include "openapi/openapi/security_scheme.h"
#include "support/format.h"

namespace generator::validation {

namespace {

namespace oas = ::openapi::openapi;
namespace rules = ::openapi::openapi::linter::rules;
namespace ext = ::generator::extensions;
using ::openapi::validation::SeverityError;
using ::openapi::validation::SeverityHint;
using ::openapi::validation::SeverityWarning;

// The severity here is the rule's default. Run passes an explicit severity with each finding, so
// hints and warnings appear beside errors.
constexpr RuleTexts kSecurityTexts{
    .ID = "generator-validate-security",
    .Category = "validation",
    .DefaultSeverity = SeverityError,
    .Summary = "Validate security schemes and security references are supported.",
    .Description = "Validate security schemes have supported types, flows, and required fields. Also ensure every "
                   "referenced scheme is defined in the document.",
    .HowToFix = "Define referenced security schemes in components, and configure supported scheme types, flows, and "
                "required fields.",
};

// One accepted name override: the key of the scheme that asked for it and the model namespace it
// applies in. Two schemes may take the same name as long as their namespaces differ.
struct schemeOverrideInfo {
  std::string originalName;
  std::string ns;
};

}  // namespace

ValidateSecurity::ValidateSecurity() : GenerationRule(kSecurityTexts) {}

std::vector<support::Error> ValidateSecurity::Run(const support::Context&, const DocumentInfo& info,
                                                  const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  // Requirements go unchecked as well when there are no components, so a document with `security`
  // alone gives no findings.
  if (!info.Document || !info.Document->Components) return out;
  const oas::OpenAPI& doc = *info.Document;
  // `keys` holds the scheme names as written in the document. `overrides` maps a new name to the
  // schemes that took it, as a list because different namespaces may share one name.
  std::set<std::string, std::less<>> keys;
  std::map<std::string, std::vector<schemeOverrideInfo>, std::less<>> overrides;

  if (const auto& schemes = doc.Components->GetSecuritySchemes()) {
    // The reader resolves names for the current target. It is given the document-level extensions
    // before any scheme is read, with an empty map in place of a null pointer when the document
    // has none.
    ext::Extensions reader(EffectiveTarget(target_));
    std::shared_ptr<const ext::ExtensionMap> docExt = doc.Extensions;
    if (!docExt) docExt = std::make_shared<ext::ExtensionMap>();
    (void)reader.HandleRewriteExtension({ext::WithDocumentExtensions(docExt)});
    // Gathering the keys needs a pass of its own: an override may collide with a scheme that is
    // declared further down.
    schemes->Keys()([&](const std::string& k) {
      keys.insert(k);
      return true;
    });
    schemes->All()([&](const std::string& k, const std::shared_ptr<oas::ReferencedSecurityScheme>& ref) {
      auto scheme = ref ? ref->GetObject() : nullptr;
      if (!scheme) return true;
      const NodePtr node = scheme->GetRootNode();
      if (scheme->Extensions && scheme->Extensions->Len() > 0) {
        auto name = reader.GetResolvedSchemaName(scheme->Extensions.get(), k);
        // An override that repeats the scheme's own key changes nothing and is ignored, as it
        // would otherwise collide with itself.
        if (name && !name->empty() && *name != k) {
          std::string ns;
          if (auto n = reader.GetModelNamespace(scheme->Extensions.get())) ns = *n;
          const schemeOverrideInfo* taken = nullptr;
          // The first earlier scheme with this name in the same namespace is kept for the message.
          // The pointer into the list stays valid because the list grows only in the branch where
          // nothing was found. Indexing may leave an empty list behind, which `defined` treats as
          // no match.
          for (const auto& r : overrides[*name])
            if (r.ns == ns && r.originalName != k && !taken) taken = &r;
          // An earlier override is tested before the plain keys, and a colliding name is not
          // recorded. If `one` and `two` both ask for `shared`, `one` is recorded and `two` is
          // reported against it. If `three` asks for `bearer`, which is already a key, the second
          // branch reports it whatever its namespace.
          if (taken) {
            out.push_back(Finding(SeverityError,
                                  support::Sprintf("x-vantorel-name-override collision: %q is already used by security scheme %q",
                                                   *name, taken->originalName),
                                  node));
          } else if (keys.contains(*name)) {
            out.push_back(Finding(SeverityError,
                                  support::Sprintf("x-vantorel-name-override collision: %q conflicts with existing security scheme key", *name),
                                  node));
          } else {
            overrides[*name].push_back({k, ns});
          }
        }
      }
      const std::string type = scheme->GetType().str();
      if (type == "http") {
        const std::string s = scheme->GetScheme();
        const std::string lower = rules::AsciiLower(s);
        // The comparison ignores ASCII case, so `Bearer` passes, while the message quotes the
        // spelling in the document. An empty scheme is not reported here.
        if (!s.empty() && lower != "basic" && lower != "bearer" && lower != "custom") {
          const NodePtr v = rules::ValueOf(node, "scheme");
          out.push_back(Finding(SeverityError,
                                support::Sprintf("http security scheme `%s` has invalid scheme `%s` requires `basic`, `bearer`, or `custom`", k, s),
                                v ? v : node));
        }
      } else if (type == "apiKey") {
        // Header names are case-insensitive, so `authorization` and `Authorization` both lead to
        // the hint.
        if (!scheme->GetName().empty() && scheme->GetIn().str() == "header" && rules::AsciiLower(scheme->GetName()) == "authorization")
          out.push_back(Finding(SeverityHint,
                                support::Sprintf("apiKey security scheme `%s` uses header `Authorization`; did you mean `type=http scheme=bearer`?", k),
                                rules::KeyNodeOrRoot(node, "name", node)));
      } else if (type == "oauth2" && scheme->Flows) {
        const NodePtr flowsValue = rules::ValueOf(node, "flows");
        const NodePtr flowsNode = flowsValue ? flowsValue : node;
        const oas::OAuthFlows& flows = *scheme->Flows;
        // `clientCredentials` is left out of this list, so the scopes extension passes there
        // without a warning. The entries point at the shared pointers, which avoids copying them.
        const std::pair<const char*, const std::shared_ptr<oas::OAuthFlow>*> checked[] = {
            {"implicit", &flows.Implicit}, {"password", &flows.Password}, {"authorizationCode", &flows.AuthorizationCode}};
        for (const auto& [name, flow] : checked) {
          if (!*flow || !(*flow)->Extensions || !(*flow)->Extensions->Has("x-vantorel-overridable-scopes")) continue;
          const NodePtr v = rules::ValueOf(flowsValue, name);
          out.push_back(Finding(SeverityWarning,
                                support::Sprintf("security scheme `%s` uses `x-vantorel-overridable-scopes` extension which is "
                                                 "not currently supported for OAuth2 `%s` flow",
                                                 k, name),
                                v ? v : flowsNode));
        }
        // Just these four flows count. A scheme whose `flows` holds nothing but
        // `deviceAuthorization` is reported as missing one.
        if (!flows.Implicit && !flows.Password && !flows.ClientCredentials && !flows.AuthorizationCode)
          out.push_back(Finding(SeverityError,
                                support::Sprintf("oauth2 security scheme `%s` is missing a flow requires `implicit`, `password`, "
                                                 "`clientCredentials` or `authorizationCode`",
                                                 k),
                                flowsNode));
      }
      return true;
    });
  }

  // A requirement may name a scheme by its key or by an accepted override. With `one` renamed to
  // `shared`, both names are found.
  auto defined = [&](const std::string& name) {
    if (keys.contains(name)) return true;
    auto it = overrides.find(name);
    if (it == overrides.end()) return false;
    for (const auto& r : it->second)
      if (keys.contains(r.originalName)) return true;
    return false;
  };
  // `listNode` is the YAML value of `security`, or the owner's root node when that value was not
  // found.
  auto checkRefs = [&](const std::vector<std::shared_ptr<oas::SecurityRequirement>>& reqs, const NodePtr& listNode) {
    for (std::size_t i = 0; i < reqs.size(); ++i) {
      const auto& req = reqs[i];
      // An empty requirement `{}` names no scheme, so there is nothing to look up. The index still
      // advances, which keeps it in step with the YAML list.
      if (!req || !req->Map || req->Map->Len() == 0) continue;
      req->Map->Keys()([&](const std::string& name) {
        if (defined(name)) return true;
        NodePtr node = listNode;
        // The finding moves from the list to the name's own key when the node really is a sequence
        // with an element at this index. The fallback root node is not such a list and is used as
        // it is.
        if (listNode && listNode->Kind == support::yaml::Kind::Sequence && i < listNode->Content.size()) {
          const NodePtr& element = listNode->Content[i];
          node = rules::KeyNodeOrRoot(element, name, element);
        }
        out.push_back(Finding(SeverityWarning,
                              support::Sprintf("security scheme `%s` not found, assuming `type: apiKey`, `in: header`, `name: Authorization`", name),
                              node));
        return true;
      });
    }
  };
  if (!doc.Security.empty()) {
    const NodePtr v = rules::ValueOf(doc.GetRootNode(), "security");
    checkRefs(doc.Security, v ? v : doc.GetRootNode());
  }
  if (info.Index) {
    for (const auto* e : info.Index->Operations) {
      // An operation without requirements of its own adds nothing here, since the document's list
      // was checked once above.
      if (!e || !e->Node || !e->Node->Security || e->Node->Security->empty()) continue;
      const NodePtr v = rules::ValueOf(e->Node->GetRootNode(), "security");
      checkRefs(*e->Node->Security, v ? v : e->Node->GetRootNode());
    }
  }
  return out;
}

}  // namespace generator::validation
