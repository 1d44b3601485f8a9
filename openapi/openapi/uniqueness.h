// The document-wide uniqueness checks of `OpenAPI::Validate`: operation ids across the
// operations under `paths`, and parameters (name and location) within each parameter list.
// Both walk the document and do not follow a `$ref`; a reference's parameter takes part once it
// is resolved.
#pragma once

#include <vector>

#include "openapi/openapi/fwd.h"
#include "support/context.h"
#include "support/errors.h"

namespace openapi::openapi::detail {

std::vector<support::Error> CheckOperationIDsUnique(const support::Context& ctx, OpenAPI& doc);
std::vector<support::Error> CheckParametersUnique(const support::Context& ctx, OpenAPI& doc);

}  // namespace openapi::openapi::detail
