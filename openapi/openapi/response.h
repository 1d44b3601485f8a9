// One response of an operation (`Response`): its description, headers, body content by media
// type and links to further operations.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/model.h"
#include "openapi/openapi/core/response.h"
#include "openapi/openapi/fwd.h"
#include "openapi/validation/options.h"
#include "support/context.h"
#include "support/errors.h"

namespace openapi::openapi {

// The high-level form of a response. The three maps start out null, and their getters hand them
// out as they are, so callers must test them before use.
struct Response : marshaller::Model<core::Response> {
  // A plain string, so a missing description and an empty one look the same here; only the core
  // twin can tell them apart.
  std::string Description;
  std::shared_ptr<HeaderMap> Headers;
  std::shared_ptr<MediaTypeMap> Content;
  std::shared_ptr<LinkMap> Links;
  std::shared_ptr<extensions::Extensions> Extensions;

  const std::string& GetDescription() const { return Description; }
  const std::shared_ptr<HeaderMap>& GetHeaders() const { return Headers; }
  const std::shared_ptr<MediaTypeMap>& GetContent() const { return Content; }
  const std::shared_ptr<LinkMap>& GetLinks() const { return Links; }
  // Returns by value, unlike the other getters, because the result may be a new set that no member
  // holds.
  std::shared_ptr<extensions::Extensions> GetExtensions() const;

  // Not const, because it also updates Valid.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(Response);

}  // namespace openapi::openapi
