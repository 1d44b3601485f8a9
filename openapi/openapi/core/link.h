// The node-level twin of a link (model name "link"); parameter values and the request body
// are kept as their nodes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/openapi/core/fwd.h"

namespace openapi::openapi::core {

struct Link : marshaller::CoreModel {
  marshaller::Node<std::shared_ptr<std::string>> OperationID;
  marshaller::Node<std::shared_ptr<std::string>> OperationRef;
  marshaller::Node<std::shared_ptr<sequencedmap::Map<std::string, marshaller::Node<support::yaml::NodePtr>>>> Parameters;
  marshaller::Node<support::yaml::NodePtr> RequestBody;
  marshaller::Node<std::shared_ptr<std::string>> Description;
  marshaller::Node<std::shared_ptr<core::Server>> Server;
  std::shared_ptr<extensions::CoreMap> Extensions;
};
VANTOREL_DECLARE(Link);

}  // namespace openapi::openapi::core
