/*
 * Reports reusable components whose description is empty and attaches a fix that can add one. A
 * small factory in Run makes one reporting callback per component kind, with the kind's map and
 * key lookup already bound. Schemas are walked by hand and the other visited kinds through a
 * shared template, and both feed the same callbacks. The finding is placed by component name,
 * while the fix works on the node of the object that lacks the text.
 */
#include <string>

#include "openapi/openapi/components.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/linter/rules/fixes.h"
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/linter/rules/rules.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/security_scheme.h"

namespace openapi::openapi::linter::rules {

namespace {

constexpr RuleTexts kComponentDescriptionRuleTexts{
    "style-component-description", "style", validation::SeverityHint,
    "Reusable components (schemas, parameters, responses, etc.) should include descriptions to explain their purpose "
    "and usage.",
    "Reusable components (schemas, parameters, responses, etc.) should include descriptions to explain their purpose "
    "and usage. Clear component descriptions improve API documentation quality and help developers understand how to "
    "properly use shared definitions across the specification.",
    "Add a description to each reusable component (schemas, parameters, responses, requestBodies, headers, examples, "
    "links, callbacks, securitySchemes)."};

// The wrappers of one kind: the resolved object's description and node.
template <class Map, class Emit>
void componentDescriptionWalk(const std::shared_ptr<Map>& map, Emit emit) {
  // A kind the document does not declare has a null map and is skipped.
  if (!map) return;
  map->All()([&](const std::string& name, const auto& ref) {
    // A null entry, or a reference with no object behind it, is passed over, since there is no
    // description to judge. For a reference that does resolve, the description tested is that of
    // the object it leads to.
    auto obj = ref ? ref->GetObject() : nullptr;
    if (obj && obj->GetDescription().empty()) emit(name, obj->GetRootNode());
    return true;
  });
}

}  // namespace

ComponentDescriptionRule::ComponentDescriptionRule() : FixingRule(kComponentDescriptionRuleTexts) {}

std::vector<support::Error> ComponentDescriptionRule::Run(const support::Context&, const DocumentInfo& info,
                                                          const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  // The dereference below relies on this check: a document without components has nothing to
  // report.
  if (!info.Document || !info.Document->Components) return out;
  const Components& c = *info.Document->Components;
  const NodePtr root = c.GetRootNode();
  // The inner lambda outlives this call, so it copies kindMap, root and the two string views and
  // refers only to out and cfg, which last until Run returns. The views are built from string
  // literals, so they stay valid as well.
  auto emitter = [&](std::string_view kind, std::string_view label) {
    const NodePtr kindMap = ValueOf(root, kind);
    // The key lookup is built once per kind and held by a shared pointer, because the callback is
    // passed by value and its copies should use the same lookup.
    return [&out, &cfg, this, kind, label, kindMap, root, keys = std::make_shared<KeyNodes>(kindMap)](
               const std::string& name, const NodePtr& target) {
      // The second argument is the kind's map, or the components node when that map is null.
      const NodePtr node = keys->Find(name, kindMap ? kindMap : root);
      // The label carries the opening quote and the closing one is added here: "schema '" and Pet
      // give "schema 'Pet'".
      out.push_back(Finding(cfg, "`" + std::string(kind) + "` component `" + name + "` is missing a description", node,
                            std::make_shared<addDescriptionFix>(target, std::string(label) + name + "'")));
    };
  };
  // Schemas need their own loop because their values are read through SchemaObject and the oas3
  // accessors rather than GetObject and GetDescription.
  if (c.Schemas) {
    auto emit = emitter("schemas", "schema '");
    c.Schemas->All()([&](const std::string& name, const oas3::JSONSchemaRef& value) {
      const oas3::Schema* s = SchemaObject(value.get());
      // A null schema object is skipped, not counted as undescribed.
      if (s && oas3::GetDescription(s).empty()) emit(name, SchemaNode(s));
      return true;
    });
  }
  componentDescriptionWalk(c.Parameters, emitter("parameters", "parameter '"));
  componentDescriptionWalk(c.RequestBodies, emitter("requestBodies", "requestBody '"));
  componentDescriptionWalk(c.Responses, emitter("responses", "response '"));
  componentDescriptionWalk(c.Examples, emitter("examples", "example '"));
  componentDescriptionWalk(c.Headers, emitter("headers", "header '"));
  componentDescriptionWalk(c.Links, emitter("links", "link '"));
  componentDescriptionWalk(c.SecuritySchemes, emitter("securitySchemes", "securityScheme '"));
  return out;
}

}  // namespace openapi::openapi::linter::rules
