/*
 * Validates the entries of a document's paths through ValidateEntries and keeps the outcome in
 * Valid.
 */
#include "openapi/openapi/paths.h"

#include "openapi/openapi/path_item.h"
#include "openapi/openapi/validation_helpers.h"

namespace openapi::openapi {

namespace v = validation;

VANTOREL_RECORD(Paths, "openapi.Paths", VANTOREL_BASE(marshaller::Model<core::Paths>, ""), VANTOREL_EMBED(Map, ""),
                VANTOREL_FIELD(Extensions, "key:extensions"));

// Hands out a new, unattached object when none is stored.
std::shared_ptr<extensions::Extensions> Paths::GetExtensions() const {
  return Extensions ? Extensions : extensions::New();
}

std::vector<support::Error> Paths::Validate(const support::Context& ctx, std::span<const v::Option> opts) {
  detail::Findings findings;
  // A missing map adds nothing; a null entry adds the error "reference is nil".
  ValidateEntries(Map.get(), ctx, opts, findings);
  // Only the entries count here, not how the object itself was read.
  Valid = findings.empty();
  return findings;
}

}  // namespace openapi::openapi
