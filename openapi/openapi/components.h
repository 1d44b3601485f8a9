// The reusable definitions of a document (`Components`): ten maps from name to schema,
// response, parameter, example, request body, header, security scheme, link, callback and
// path item. `Validate` validates every entry, map by map in that order.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/model.h"
#include "openapi/openapi/fwd.h"
#include "openapi/validation/options.h"
#include "support/context.h"
#include "support/errors.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/openapi/core/components.h"

namespace openapi::openapi {

// A null map and an empty map are different states, so code that reads a field has to check the
// pointer before iterating. The field order is also the order of `kComponentKinds`, which
// identifies a kind by its position; keep the two in step.
struct Components : marshaller::Model<core::Components> {
  std::shared_ptr<jsonschema::oas3::JSONSchemaMap> Schemas;
  std::shared_ptr<ResponseMap> Responses;
  std::shared_ptr<ParameterMap> Parameters;
  std::shared_ptr<ExampleMap> Examples;
  std::shared_ptr<RequestBodyMap> RequestBodies;
  std::shared_ptr<HeaderMap> Headers;
  std::shared_ptr<SecuritySchemeMap> SecuritySchemes;
  std::shared_ptr<LinkMap> Links;
  std::shared_ptr<CallbackMap> Callbacks;
  std::shared_ptr<PathItemMap> PathItems;
  // May be null; `GetExtensions` hides that from callers.
  std::shared_ptr<extensions::Extensions> Extensions;

  // These getters return a reference to the field, not a copy of the pointer. The result may be
  // null, shows later assignments to the field, and must not outlive the object; copy it to keep
  // the map alive.
  const std::shared_ptr<jsonschema::oas3::JSONSchemaMap>& GetSchemas() const { return Schemas; }
  const std::shared_ptr<ResponseMap>& GetResponses() const { return Responses; }
  const std::shared_ptr<ParameterMap>& GetParameters() const { return Parameters; }
  const std::shared_ptr<ExampleMap>& GetExamples() const { return Examples; }
  const std::shared_ptr<RequestBodyMap>& GetRequestBodies() const { return RequestBodies; }
  const std::shared_ptr<HeaderMap>& GetHeaders() const { return Headers; }
  const std::shared_ptr<SecuritySchemeMap>& GetSecuritySchemes() const { return SecuritySchemes; }
  const std::shared_ptr<LinkMap>& GetLinks() const { return Links; }
  const std::shared_ptr<CallbackMap>& GetCallbacks() const { return Callbacks; }
  const std::shared_ptr<PathItemMap>& GetPathItems() const { return PathItems; }
  // Returned by value, unlike the maps, because the result may be a substitute that no field
  // holds.
  std::shared_ptr<extensions::Extensions> GetExtensions() const;

  // Not const, since it also records the resulting validity in the object.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(Components);

}  // namespace openapi::openapi
