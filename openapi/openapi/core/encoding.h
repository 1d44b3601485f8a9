// The node-level twin of an encoding (model name "encoding"); no key is required.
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

struct Encoding : marshaller::CoreModel {
  marshaller::Node<std::shared_ptr<std::string>> ContentType;
  marshaller::Node<std::shared_ptr<HeaderMap>> Headers;
  marshaller::Node<std::shared_ptr<std::string>> Style;
  marshaller::Node<std::shared_ptr<bool>> Explode;
  marshaller::Node<std::shared_ptr<bool>> AllowReserved;
  std::shared_ptr<extensions::CoreMap> Extensions;
};
VANTOREL_DECLARE(Encoding);

}  // namespace openapi::openapi::core
