/*
 * Ties the response's fields to their document keys and validates a loaded response by gathering
 * the findings of its headers, media types and links, then setting its validity from them.
 */
#include "openapi/openapi/response.h"

#include "openapi/openapi/header.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/media_type.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/validation_helpers.h"
#include "openapi/validation/validation.h"

namespace openapi::openapi {

namespace v = validation;

VANTOREL_RECORD(Response, "openapi.Response", VANTOREL_BASE(marshaller::Model<core::Response>, ""),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(Headers, "key:headers"),
                VANTOREL_FIELD(Content, "key:content"), VANTOREL_FIELD(Links, "key:links"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

std::shared_ptr<extensions::Extensions> Response::GetExtensions() const {
  // Callers get a set to read even when the response has none. That new set is not stored in the
  // response, so anything added to it is lost unless the caller assigns it to Extensions.
  return Extensions ? Extensions : extensions::New();
}

std::vector<support::Error> Response::Validate(const support::Context& ctx, std::span<const v::Option> opts) {
  detail::Findings findings;
  const core::Response* c = detail::CoreOf(*this);
  // A required key is satisfied by its presence: an empty description is a description (the
  // model layer reports a missing one).
  ValidateEntries(Headers.get(), ctx, opts, findings);
  ValidateContent(Content.get(), ctx, opts, findings);
  ValidateEntries(Links.get(), ctx, opts, findings);
  // Comes last because validity depends on the complete list of findings.
  detail::SetValidity(Valid, c, findings);
  return findings;
}

}  // namespace openapi::openapi
