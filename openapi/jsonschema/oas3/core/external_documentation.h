// The node-level twin of an external-documentation object (model name
// "externalDocumentation"), shared by schemas, tags, operations and the document root.
#pragma once

#include <memory>
#include <string>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"

namespace openapi::jsonschema::oas3::core {

struct ExternalDocumentation : marshaller::CoreModel {
  marshaller::Node<std::shared_ptr<std::string>> Description;
  marshaller::Node<std::string> URL;
  std::shared_ptr<extensions::CoreMap> Extensions;
};
VANTOREL_DECLARE(ExternalDocumentation);

}  // namespace openapi::jsonschema::oas3::core
