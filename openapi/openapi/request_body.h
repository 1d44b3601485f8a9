// The body an operation accepts (`RequestBody`): one media type per entry of `content`.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/model.h"
#include "openapi/openapi/core/request_body.h"
#include "openapi/openapi/fwd.h"
#include "openapi/validation/options.h"
#include "support/context.h"
#include "support/errors.h"

namespace openapi::openapi {

// The high-level form of a request body; the core twin it is filled from keeps the nodes that
// findings point at.
struct RequestBody : marshaller::Model<core::RequestBody> {
  std::optional<std::string> Description;
  std::shared_ptr<MediaTypeMap> Content;
  // Unset and an explicit `false` stay distinct here, though GetRequired answers false for both.
  std::optional<bool> Required;
  std::shared_ptr<extensions::Extensions> Extensions;

  std::string GetDescription() const { return Description.value_or(""); }
  // May be null, so test it before use.
  const std::shared_ptr<MediaTypeMap>& GetContent() const { return Content; }
  bool GetRequired() const { return Required.value_or(false); }

  // Not const, because it also updates Valid.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(RequestBody);

}  // namespace openapi::openapi
