// The node-level twin of a response (model name "response"); `description` is required.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/openapi/core/fwd.h"
#include "openapi/openapi/core/reference.h"
namespace openapi::openapi::core {

struct Response : marshaller::CoreModel {
  marshaller::Node<std::string> Description;
  marshaller::Node<std::shared_ptr<HeaderMap>> Headers;
  marshaller::Node<std::shared_ptr<MediaTypeMap>> Content;
  marshaller::Node<std::shared_ptr<LinkMap>> Links;
  std::shared_ptr<extensions::CoreMap> Extensions;
};
VANTOREL_DECLARE(Response);

}  // namespace openapi::openapi::core
