// A callback (`Callback`): runtime expression (the URL the API calls) to the path item that
// describes the out-of-band requests. The map's operations apply to the object itself.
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
#include "openapi/expression/expression.h"
#include "openapi/openapi/core/callback.h"
#include "openapi/openapi/core/map_twin.h"
#include "openapi/openapi/reference.h"

namespace openapi::openapi {

using ExpressionPathItemMap = sequencedmap::Map<expression::Expression, std::shared_ptr<ReferencedPathItem>>;

struct Callback : marshaller::Model<core::Callback> {
  std::shared_ptr<ExpressionPathItemMap> Map;
  std::shared_ptr<extensions::Extensions> Extensions;

  VANTOREL_MAP_FORWARDS_(expression::Expression, std::shared_ptr<ReferencedPathItem>);

  std::shared_ptr<extensions::Extensions> GetExtensions() const;

  // Each key as a runtime expression (a warning when it is none), then each path item.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(Callback);

}  // namespace openapi::openapi

namespace openapi::sequencedmap {
extern template class Map<::openapi::expression::Expression, std::shared_ptr<::openapi::openapi::ReferencedPathItem>>;
}  // namespace openapi::sequencedmap
