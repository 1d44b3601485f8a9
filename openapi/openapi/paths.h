// The paths of a document (`Paths`): path template to path item (or a `$ref` to one), in
// document order. The map's operations apply to the object itself; iteration visits paths only.
#pragma once

#include <cstdint>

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
#include "openapi/openapi/core/map_twin.h"
#include "openapi/openapi/core/paths.h"
#include "openapi/openapi/reference.h"

namespace openapi::openapi {

struct Paths : marshaller::Model<core::Paths> {
  std::shared_ptr<PathItemMap> Map;
  std::shared_ptr<extensions::Extensions> Extensions;

  VANTOREL_MAP_FORWARDS_(std::string, std::shared_ptr<ReferencedPathItem>);

  std::shared_ptr<extensions::Extensions> GetExtensions() const;

  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(Paths);

}  // namespace openapi::openapi
