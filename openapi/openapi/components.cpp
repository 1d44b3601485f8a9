/*
 * Implements the high-level components object: its field record, its extensions accessor and its
 * validation. Validation passes the maps one after another to a shared entry check that gathers
 * into a single list, and from that list the object's validity is set before the list is returned.
 */
#include "openapi/openapi/components.h"

#include "openapi/openapi/callback.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/openapi/validation_helpers.h"

namespace openapi::openapi {

namespace v = validation;

// The key strings match those in the record of `core::Components` field for field, so a new map
// has to be added to both records.
VANTOREL_RECORD(Components, "openapi.Components", VANTOREL_BASE(marshaller::Model<core::Components>, ""),
                VANTOREL_FIELD(Schemas, "key:schemas"), VANTOREL_FIELD(Responses, "key:responses"),
                VANTOREL_FIELD(Parameters, "key:parameters"), VANTOREL_FIELD(Examples, "key:examples"),
                VANTOREL_FIELD(RequestBodies, "key:requestBodies"), VANTOREL_FIELD(Headers, "key:headers"),
                VANTOREL_FIELD(SecuritySchemes, "key:securitySchemes"), VANTOREL_FIELD(Links, "key:links"),
                VANTOREL_FIELD(Callbacks, "key:callbacks"), VANTOREL_FIELD(PathItems, "key:pathItems"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

// Never returns the null field itself. The substitute isn't stored in the object, so anything
// added to it doesn't become part of the components.
std::shared_ptr<extensions::Extensions> Components::GetExtensions() const {
  return Extensions ? Extensions : extensions::New();
}

std::vector<support::Error> Components::Validate(const support::Context& ctx, std::span<const v::Option> opts) {
  detail::Findings findings;
  // A map may be absent, in which case a null pointer is passed on.
  ValidateEntries(Schemas.get(), ctx, opts, findings);
  ValidateEntries(Responses.get(), ctx, opts, findings);
  ValidateEntries(Parameters.get(), ctx, opts, findings);
  ValidateEntries(Examples.get(), ctx, opts, findings);
  ValidateEntries(RequestBodies.get(), ctx, opts, findings);
  ValidateEntries(Headers.get(), ctx, opts, findings);
  ValidateEntries(SecuritySchemes.get(), ctx, opts, findings);
  ValidateEntries(Links.get(), ctx, opts, findings);
  ValidateEntries(Callbacks.get(), ctx, opts, findings);
  ValidateEntries(PathItems.get(), ctx, opts, findings);
  // Has to come after the last map, since the validity is derived from all findings together.
  detail::SetValidity(Valid, detail::CoreOf(*this), findings);
  return findings;
}

}  // namespace openapi::openapi
