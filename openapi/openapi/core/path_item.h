// The node-level twin of a path item (model name "pathItem"): the keys that are no field and
// no extension (the methods, as written) map to operations.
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

struct PathItem : marshaller::CoreModel {
  std::shared_ptr<OperationMap> Map;
  marshaller::Node<std::shared_ptr<std::string>> Summary;
  marshaller::Node<std::shared_ptr<std::string>> Description;
  marshaller::Node<std::vector<std::shared_ptr<core::Server>>> Servers;
  marshaller::Node<ParameterList> Parameters;
  marshaller::Node<std::shared_ptr<AdditionalOperationMap>> AdditionalOperations;
  std::shared_ptr<extensions::CoreMap> Extensions;

  VANTOREL_CORE_MAP_TWIN_(std::string, std::shared_ptr<Operation>);
};
VANTOREL_DECLARE(PathItem);

}  // namespace openapi::openapi::core
