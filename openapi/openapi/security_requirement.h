// A security requirement (`SecurityRequirement`): scheme name to the scopes it needs, all of
// which must be satisfied together. The map's operations apply to the object itself.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/model.h"
#include "openapi/openapi/fwd.h"
#include "openapi/validation/options.h"
#include "support/context.h"
#include "support/errors.h"
#include "openapi/marshaller/populator.h"
#include "openapi/openapi/core/map_twin.h"
#include "openapi/openapi/core/security_requirement.h"
#include "openapi/sequencedmap/sequencedmap.h"

namespace openapi::openapi {

using ScopeNameMap = sequencedmap::Map<std::string, std::vector<std::string>>;

struct SecurityRequirement : marshaller::Model<core::SecurityRequirement> {
  using VantorelCapabilities =
      support::reflect::Capabilities<marshaller::CoreAccessor, marshaller::CoreSetter, marshaller::RootNodeAccessor,
                                     interfaces::ModelAccessor, marshaller::ResolutionTarget, marshaller::Populator>;

  std::shared_ptr<ScopeNameMap> Map;

  VANTOREL_MAP_FORWARDS_(std::string, std::vector<std::string>);

  // Fills the map from the core twin (by value or reference), keys and scopes in core order.
  support::Error Populate(support::reflect::AnyRef source);

  // Needs the document (an `OpenAPI` context object) for its components' security schemes;
  // without one the list holds the one plain error "OpenAPI is required".
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(SecurityRequirement);

}  // namespace openapi::openapi
