// The responses of an operation (`Responses`): an ordered map from status code (any key that
// is neither "default" nor an extension, in document order) to a response reference, beside
// the `Default` response. The map's operations apply to the object itself.
//
//   responses.Len();                       // status-code entries; "default" never counts
//   responses.GetOrZero("200")->GetObject();
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/model.h"
#include "openapi/marshaller/populator.h"
#include "openapi/openapi/core/map_twin.h"
#include "openapi/openapi/core/responses.h"
#include "openapi/openapi/fwd.h"
#include "openapi/openapi/reference.h"
#include "openapi/validation/options.h"
#include "support/context.h"
#include "support/errors.h"

namespace openapi::openapi {

struct Responses : marshaller::Model<core::Responses> {
  using VantorelCapabilities =
      support::reflect::Capabilities<marshaller::CoreAccessor, marshaller::CoreSetter, marshaller::RootNodeAccessor,
                                     interfaces::ModelAccessor, marshaller::ResolutionTarget, marshaller::Populator>;

  std::shared_ptr<ResponseMap> Map;
  std::shared_ptr<ReferencedResponse> Default;
  std::shared_ptr<extensions::Extensions> Extensions;

  VANTOREL_MAP_FORWARDS_(std::string, std::shared_ptr<ReferencedResponse>);

  const std::shared_ptr<ReferencedResponse>& GetDefault() const { return Default; }
  std::shared_ptr<extensions::Extensions> GetExtensions() const;

  // Fills the object from its core twin (a `core::Responses` by value or reference): each
  // status-code entry in core order, then `Default`, the extensions and the core itself.
  support::Error Populate(support::reflect::AnyRef source);

  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(Responses);

}  // namespace openapi::openapi
