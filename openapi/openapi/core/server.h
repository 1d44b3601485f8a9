// The node-level twin of a server (model name "server"); `url` is required.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/openapi/core/fwd.h"

namespace openapi::openapi::core {

struct Server : marshaller::CoreModel {
  marshaller::Node<std::string> URL;
  marshaller::Node<std::shared_ptr<std::string>> Description;
  marshaller::Node<std::shared_ptr<std::string>> Name;
  marshaller::Node<std::shared_ptr<ServerVariableMap>> Variables;
  std::shared_ptr<extensions::CoreMap> Extensions;
};
VANTOREL_DECLARE(Server);

}  // namespace openapi::openapi::core
