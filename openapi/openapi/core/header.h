// The node-level twin of a header (model name "header"); no key is required.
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

// Optional values sit in a shared_ptr inside their Node, so a null pointer stays distinct from a
// written `false` or an empty string.
struct Header : marshaller::CoreModel {
  marshaller::Node<std::shared_ptr<std::string>> Description;
  marshaller::Node<std::shared_ptr<bool>> Required;
  marshaller::Node<std::shared_ptr<bool>> Deprecated;
  marshaller::Node<std::shared_ptr<std::string>> Style;
  marshaller::Node<std::shared_ptr<bool>> Explode;
  marshaller::Node<jsonschema::oas3::core::SchemaRef> Schema;
  // fwd.h gives only a forward declaration of MediaType, which is enough to name a shared pointer
  // to it here.
  marshaller::Node<std::shared_ptr<MediaTypeMap>> Content;
  // Kept as a YAML node, not converted to a typed value.
  marshaller::Node<support::yaml::NodePtr> Example;
  marshaller::Node<std::shared_ptr<ExampleMap>> Examples;
  std::shared_ptr<extensions::CoreMap> Extensions;
};
VANTOREL_DECLARE(Header);

}  // namespace openapi::openapi::core
