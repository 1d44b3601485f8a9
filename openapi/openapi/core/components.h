// The node-level twin of the components object (model name "components"): ten maps of
// named components, none required.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/openapi/core/fwd.h"
#include "openapi/jsonschema/oas3/core/schema.h"
#include "openapi/openapi/core/reference.h"
namespace openapi::openapi::core {

// Field names and order follow the high-level `Components`, which names this type as its model's
// core. A map added to one has to be added to the other.
struct Components : marshaller::CoreModel {
  // Each map sits inside a `Node`, so there are two layers to pass: the node, then a shared
  // pointer that can be null.
  marshaller::Node<std::shared_ptr<jsonschema::oas3::core::SchemaMap>> Schemas;
  marshaller::Node<std::shared_ptr<ResponseMap>> Responses;
  marshaller::Node<std::shared_ptr<ParameterMap>> Parameters;
  marshaller::Node<std::shared_ptr<ExampleMap>> Examples;
  marshaller::Node<std::shared_ptr<RequestBodyMap>> RequestBodies;
  marshaller::Node<std::shared_ptr<HeaderMap>> Headers;
  marshaller::Node<std::shared_ptr<SecuritySchemeMap>> SecuritySchemes;
  marshaller::Node<std::shared_ptr<LinkMap>> Links;
  marshaller::Node<std::shared_ptr<CallbackMap>> Callbacks;
  marshaller::Node<std::shared_ptr<PathItemMap>> PathItems;
  // Held directly and not in a `Node`, unlike the ten maps above.
  std::shared_ptr<extensions::CoreMap> Extensions;
};
VANTOREL_DECLARE(Components);

}  // namespace openapi::openapi::core
