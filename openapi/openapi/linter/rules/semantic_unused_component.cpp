#include <string>
#include <unordered_set>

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

using PointerSet = std::unordered_set<std::string>;

std::string extractComponentPointer(const std::string& ref, const std::string& location, const std::string& self) {
  if (ref.empty()) return {};
  const references::Reference r(ref);
  const std::string uri = references::GetURI(r);
  if (!uri.empty() && uri != location && uri != self) return {};
  const std::string pointer = references::GetJSONPointer(r);
  constexpr std::string_view prefix = "/components/";
  if (pointer.size() < 12 || !pointer.starts_with(prefix)) return {};
  const std::string_view rest = std::string_view(pointer).substr(prefix.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos || slash == 0) return {};
  std::string_view name = rest.substr(slash + 1);
  name = name.substr(0, name.find('/'));
  if (name.empty()) return {};
  return std::string(prefix) + std::string(rest.substr(0, slash)) + "/" + std::string(name);
}

PointerSet collectReferencedComponentPointers(const Index& index, const OpenAPI& doc, const std::string& location) {
  PointerSet set;
  const std::string self = doc.GetSelf();
  for (const auto& ref : index.GetAllReferences()) {
    if (!ref.Node) continue;
    std::string p = extractComponentPointer(ref.Node.GetReference(), location, self);
    if (!p.empty()) set.insert(std::move(p));
  }
  for (const auto* req : index.SecurityRequirements) {
    if (!req || !req->Node || !req->Node->Map) continue;
    req->Node->Map->Keys()([&](const std::string& name) {
      set.insert("/components/securitySchemes/" + EscapePointerSegment(name));
      return true;
    });
  }
  return set;
}

bool hasUsageMarkingExtension(const extensions::Extensions* ext) {
  for (std::string_view key : {"x-vantorel-include", "x-include", "x-used"}) {
    auto v = extensions::GetExtensionValue<bool>(ext, key);
    if (v && *v) return true;
  }
  return false;
}

}  // namespace

UnusedComponentRule::UnusedComponentRule() : FixingRule(kUnusedComponentRuleTexts) {}

std::vector<support::Error> UnusedComponentRule::Run(const support::Context&, const DocumentInfo& info,
                                                     const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  const Index& index = *info.Index;
  const PointerSet used = collectReferencedComponentPointers(index, *info.Document, info.Location);
  const NodePtr componentsNode = info.Document->Components ? info.Document->Components->GetRootNode() : nullptr;
  const NodePtr docRoot = info.Document->GetRootNode();

  // The components are read from the document's own maps, in document order: the index lists
  // a component that is itself a `$ref` only among the references, yet it is a component too.
  auto check = [&](std::string_view kind, const auto& map, auto marked) {
    if (!map) return;
    const NodePtr kindMap = ValueOf(componentsNode, kind);
    const KeyNodes keys(kindMap);
    map->All()([&](const std::string& name, const auto& value) {
      const std::string pointer = "/components/" + std::string(kind) + "/" + EscapePointerSegment(name);
      if (used.contains(pointer) || (value && marked(value.get()))) return true;
      const NodePtr node = componentsNode ? keys.Find(name, kindMap ? kindMap : componentsNode) : docRoot;
      std::shared_ptr<validation::Fix> fix;
      if (kindMap) fix = std::make_shared<removeUnusedComponentFix>(kindMap, name, "#" + pointer);
      out.push_back(Finding(cfg, "`#" + pointer + "` is potentially unused or has been orphaned", node, std::move(fix)));
      return true;
    });
  };
  auto wrapperMarked = [](const auto* ref) {
    auto obj = ref->GetObject();
    return obj && hasUsageMarkingExtension(obj->Extensions.get());
  };
  const Components* c = info.Document->Components.get();
  if (!c) return out;
  check("schemas", c->Schemas, [](const WalkSchema* s) { return hasUsageMarkingExtension(s->GetExtensions().get()); });
  check("parameters", c->Parameters, wrapperMarked);
  check("responses", c->Responses, wrapperMarked);
  check("requestBodies", c->RequestBodies, wrapperMarked);
  check("headers", c->Headers, wrapperMarked);
  check("examples", c->Examples, wrapperMarked);
  check("links", c->Links, wrapperMarked);
  check("callbacks", c->Callbacks, wrapperMarked);
  check("pathItems", c->PathItems, wrapperMarked);
  check("securitySchemes", c->SecuritySchemes, wrapperMarked);
  return out;
}

}  // namespace openapi::openapi::linter::rules
