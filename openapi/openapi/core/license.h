// The node-level twin of the license object (model name "license"); `name` is required.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/openapi/core/fwd.h"

namespace openapi::openapi::core {

struct License : marshaller::CoreModel {
  marshaller::Node<std::string> Name;
  marshaller::Node<std::shared_ptr<std::string>> Identifier;
  marshaller::Node<std::shared_ptr<std::string>> URL;
  std::shared_ptr<extensions::CoreMap> Extensions;
};
VANTOREL_DECLARE(License);

}  // namespace openapi::openapi::core
