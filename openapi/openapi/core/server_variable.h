// The node-level twin of a server variable (model name "serverVariable"); `default` is
// required, and every enumerated value keeps its own value node.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/openapi/core/fwd.h"

namespace openapi::openapi::core {

struct ServerVariable : marshaller::CoreModel {
  marshaller::Node<std::string> Default;
  marshaller::Node<std::vector<marshaller::Node<std::string>>> Enum;
  marshaller::Node<std::shared_ptr<std::string>> Description;
  std::shared_ptr<extensions::CoreMap> Extensions;
};
VANTOREL_DECLARE(ServerVariable);

}  // namespace openapi::openapi::core
