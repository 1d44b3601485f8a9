// The node-level twin of a security requirement (model name "securityRequirement"): every
// key, `x-` keys included, is a scheme name mapped to its scope list; it has no extensions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/openapi/core/fwd.h"
#include "openapi/openapi/core/map_twin.h"
namespace openapi::openapi::core {

struct SecurityRequirement : marshaller::CoreModel {
  std::shared_ptr<ScopeListMap> Map;

  VANTOREL_CORE_MAP_TWIN_(std::string, marshaller::Node<ScopeList>);
};
VANTOREL_DECLARE(SecurityRequirement);

}  // namespace openapi::openapi::core
