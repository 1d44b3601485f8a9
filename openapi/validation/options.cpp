/*
 * Applies options in order to a fresh record, skipping empty ones, which would throw when called.
 */
#include "openapi/validation/options.h"

namespace openapi::validation {

Options MakeOptions(std::span<const Option> opts) {
  Options o;
  for (const Option& opt : opts) {
    if (opt) opt(o);
  }
  return o;
}

}  // namespace openapi::validation
