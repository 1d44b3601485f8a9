// The node-level twin of an operation's responses (model name "responses"): every key that is
// neither `default` nor an extension (status codes and ranges, as written) maps to a response.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/openapi/core/fwd.h"
#include "openapi/openapi/core/reference.h"
#include "openapi/openapi/core/map_twin.h"
namespace openapi::openapi::core {

struct Responses : marshaller::CoreModel {
  std::shared_ptr<ResponseMap> Map;
  marshaller::Node<RefPtr<Response>> Default;
  std::shared_ptr<extensions::CoreMap> Extensions;

  VANTOREL_CORE_MAP_TWIN_(std::string, RefPtr<Response>);
};
VANTOREL_DECLARE(Responses);

}  // namespace openapi::openapi::core
