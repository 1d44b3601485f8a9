/*
 * Ties the request body's fields to their document keys and validates a loaded body, adding its
 * own check on `content` to the findings of the media types inside.
 */
#include "openapi/openapi/request_body.h"

#include "openapi/openapi/media_type.h"
#include "openapi/openapi/validation_helpers.h"
#include "openapi/validation/validation.h"

namespace openapi::openapi {

namespace v = validation;

VANTOREL_RECORD(RequestBody, "openapi.RequestBody", VANTOREL_BASE(marshaller::Model<core::RequestBody>, ""),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(Content, "key:content"),
                VANTOREL_FIELD(Required, "key:required"), VANTOREL_FIELD(Extensions, "key:extensions"));

std::vector<support::Error> RequestBody::Validate(const support::Context& ctx, std::span<const v::Option> opts) {
  detail::Findings findings;
  const core::RequestBody* c = detail::CoreOf(*this);
  // Only a `content` that is present but empty, as in `content: {}`, is reported here. A missing
  // key was already reported while loading and would otherwise appear twice.
  if (detail::Present(c, &core::RequestBody::Content) && (!Content || Content->Len() == 0))
    detail::AddFinding(findings, v::RuleValidationRequiredField, support::New("`requestBody.content` is required"), c,
                       &core::RequestBody::Content);
  ValidateContent(Content.get(), ctx, opts, findings);
  detail::SetValidity(Valid, c, findings);
  return findings;
}

}  // namespace openapi::openapi
