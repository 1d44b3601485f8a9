// The node-level twin of a request body (model name "requestBody"); `content` is required.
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

struct RequestBody : marshaller::CoreModel {
  marshaller::Node<std::shared_ptr<std::string>> Description;
  marshaller::Node<std::shared_ptr<MediaTypeMap>> Content;
  marshaller::Node<std::shared_ptr<bool>> Required;
  std::shared_ptr<extensions::CoreMap> Extensions;
};
VANTOREL_DECLARE(RequestBody);

}  // namespace openapi::openapi::core
