// The node-level twin of a schema's XML object (model name "xml").
#pragma once

#include <memory>
#include <string>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"

namespace openapi::jsonschema::oas3::core {

struct XML : marshaller::CoreModel {
  marshaller::Node<std::shared_ptr<std::string>> Name;
  marshaller::Node<std::shared_ptr<std::string>> Namespace;
  marshaller::Node<std::shared_ptr<std::string>> Prefix;
  marshaller::Node<std::shared_ptr<bool>> Attribute;
  marshaller::Node<std::shared_ptr<bool>> Wrapped;
  std::shared_ptr<extensions::CoreMap> Extensions;
};
VANTOREL_DECLARE(XML);

}  // namespace openapi::jsonschema::oas3::core
