// The node-level twin of the contact object (model name "contact").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/openapi/core/fwd.h"

namespace openapi::openapi::core {

struct Contact : marshaller::CoreModel {
  marshaller::Node<std::shared_ptr<std::string>> Name;
  marshaller::Node<std::shared_ptr<std::string>> URL;
  marshaller::Node<std::shared_ptr<std::string>> Email;
  std::shared_ptr<extensions::CoreMap> Extensions;
};
VANTOREL_DECLARE(Contact);

}  // namespace openapi::openapi::core
