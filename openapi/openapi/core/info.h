// The node-level twin of the info object (model name "info"); `title` and `version` are required.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/openapi/core/fwd.h"

namespace openapi::openapi::core {

struct Info : marshaller::CoreModel {
  marshaller::Node<std::string> Title;
  marshaller::Node<std::string> Version;
  marshaller::Node<std::shared_ptr<std::string>> Summary;
  marshaller::Node<std::shared_ptr<std::string>> Description;
  marshaller::Node<std::shared_ptr<std::string>> TermsOfService;
  marshaller::Node<std::shared_ptr<core::Contact>> Contact;
  marshaller::Node<std::shared_ptr<core::License>> License;
  std::shared_ptr<extensions::CoreMap> Extensions;
};
VANTOREL_DECLARE(Info);

}  // namespace openapi::openapi::core
