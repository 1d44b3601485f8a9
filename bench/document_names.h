// The names of a loaded OpenAPI 3.x document that the generator sanitises: path keys, operation
// ids, tags (of operations and of the document), component names (schemas, parameters,
// responses, request bodies, headers, security schemes), property names, parameter names and
// the scalar enum values of every schema, in walk order, repeats included (the generator meets
// them so). Shared by `make corpus` and the name benchmark.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/tag.h"
#include "openapi/openapi/walk.h"
#include "support/context.h"
#include "support/yaml/node.h"

namespace bench {

inline std::vector<std::string> DocumentNames(openapi::openapi::OpenAPI& doc) {
  namespace oa = openapi::openapi;
  std::vector<std::string> names;
  auto keys = [&](const auto& map) {
    if (!map) return;
    map->Keys()([&](const auto& key) {
      names.emplace_back(key);
      return true;
    });
  };
  oa::Matcher m;
  m.Paths = [&](oa::Paths* paths) -> support::Error {
    if (paths) paths->Keys()([&](const std::string& key) {
        names.push_back(key);
        return true;
      });
    return {};
  };
  m.Operation = [&](oa::Operation* op) -> support::Error {
    if (!op) return {};
    if (op->OperationID) names.push_back(*op->OperationID);
    for (const std::string& t : op->Tags) names.push_back(t);
    return {};
  };
  m.Tag = [&](oa::Tag* tag) -> support::Error {
    if (tag) names.push_back(tag->Name);
    return {};
  };
  m.Components = [&](oa::Components* c) -> support::Error {
    if (!c) return {};
    keys(c->Schemas);
    keys(c->Parameters);
    keys(c->Responses);
    keys(c->RequestBodies);
    keys(c->Headers);
    keys(c->SecuritySchemes);
    return {};
  };
  m.ReferencedParameter = [&](oa::ReferencedParameter* p) -> support::Error {
    if (p && p->Object) names.push_back(p->Object->Name);
    return {};
  };
  m.Schema = [&](oa::WalkSchema* s) -> support::Error {
    const auto* schema = s ? s->GetSchema().get() : nullptr;
    if (!schema) return {};
    keys(schema->Properties);
    if (schema->Enum)
      for (const support::yaml::NodePtr& v : *schema->Enum)
        if (v && v->Kind == support::yaml::Kind::Scalar) names.push_back(v->Value);
    return {};
  };
  oa::WalkObjects(support::Context(), &doc, [&](const oa::WalkItem& item) {
    (void)item.Match(m);
    return true;
  });
  return names;
}

}  // namespace bench
