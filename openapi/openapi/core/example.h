// The node-level twin of an example (model name "example"); values are kept as their nodes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/openapi/core/fwd.h"

namespace openapi::openapi::core {

struct Example : marshaller::CoreModel {
  marshaller::Node<std::shared_ptr<std::string>> Summary;
  marshaller::Node<std::shared_ptr<std::string>> Description;
  marshaller::Node<support::yaml::NodePtr> Value;
  marshaller::Node<std::shared_ptr<std::string>> ExternalValue;
  marshaller::Node<support::yaml::NodePtr> DataValue;
  marshaller::Node<std::shared_ptr<std::string>> SerializedValue;
  std::shared_ptr<extensions::CoreMap> Extensions;
};
VANTOREL_DECLARE(Example);

}  // namespace openapi::openapi::core
