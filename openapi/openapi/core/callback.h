// The node-level twin of a callback (model name "callback"): every key that is no extension
// is a runtime expression mapped to its path item.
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

struct Callback : marshaller::CoreModel {
  std::shared_ptr<PathItemMap> Map;
  std::shared_ptr<extensions::CoreMap> Extensions;

  VANTOREL_CORE_MAP_TWIN_(std::string, RefPtr<PathItem>);
};
VANTOREL_DECLARE(Callback);

}  // namespace openapi::openapi::core
