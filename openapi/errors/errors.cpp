/*
 * Builds plain errors by handing the text to support::New.
 */
#include "openapi/errors/errors.h"

#include <utility>

namespace openapi::errors {

support::Error New(std::string text) { return support::New(std::move(text)); }

}  // namespace openapi::errors
